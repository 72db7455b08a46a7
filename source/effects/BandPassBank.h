#pragma once

namespace morvanta
{

// BandPass::set for many centres at once, with one q: the same double-precision formulas, the
// sine and cosine from polynomials the compiler can vectorise instead of library calls, so a bank
// retuned every control chunk costs little. The results match BandPass::set to the last bit but
// for a rare rounding tie.
void setBandPasses (const float* freqs, float q, float sampleRate, float* b0, float* a1, float* a2,
                    int count) noexcept;

} // namespace morvanta
