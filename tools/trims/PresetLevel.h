#pragma once

namespace morvanta::trims
{

constexpr float kMinTrim = -14.0f;
constexpr float kMaxTrim = 7.9f;
constexpr float kTolerance = 1.5f;   // dB either side of the reference
constexpr int kKey = 57;

// RMS level in dBFS of four bars at 120 BPM of a factory preset, the host playing and reporting its
// position once, with `trimDb` standing in for the preset's own trim. Key mode gets a key pressed
// on every beat. Needs JUCE initialised. meanGainReduction, when given, receives the limiter's
// largest gain reduction per block averaged over the render.
double presetLevelDb (int preset, float trimDb, int sampleRate = 48000, double* meanGainReduction = nullptr);

} // namespace morvanta::trims
