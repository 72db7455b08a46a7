/*
 * Tests SourceBank, which has kSlots oscillator slots of kCores phases each plus one shared noise
 * state, and the BandPass filter. The render helper drives a single slot into a zeroed buffer, so
 * its output is that slot alone. ScalarSupersaw computes the supersaw one slot and one saw at a
 * time, and the bank must match it bit for bit, in both samples and phases, across uneven block
 * sizes. The noise test replays the xorshift steps to check that the state moves even when no
 * sound comes out.
 */
#include "effects/BandPass.h"
#include "engine/SourceBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace morvanta;

namespace
{

constexpr float sr = 48000.0f;

// Passes a count of 1, so only slot 0 sounds. The buffer starts at zero, so the result is that
// slot's own contribution.
std::vector<float> render (SourceBank& bank, int type, float freq, float amp, int n, float spread = 0.0f)
{
    std::vector<float> out ((size_t) n, 0.0f);
    const float freqs[] { freq }, amps[] { amp };
    bank.render (type, freqs, amps, 1, spread, out.data(), n, sr);
    return out;
}

// Wraps to [0, 1) in double precision, the same way a phase wraps.
float frac (double v) { return (float) (v - std::floor (v)); }

} // namespace

TEST (SourceBank, StartingPhasesAndSeed)
{
    SourceBank bank;
    bank.reset (0.37f, 124076833u);

    // Start phase is frac(start + 0.23k + 0.137j²). For example, k = 1 and j = 2 with start 0.37
    // gives 0.37 + 0.23 + 0.548 = 1.148, which wraps to 0.148.
    for (int k = 0; k < SourceBank::kSlots; ++k)
        for (int j = 0; j < SourceBank::kCores; ++j)
            EXPECT_NEAR (bank.phase (k, j), frac (0.37 + 0.23 * k + 0.137 * j * j), 1e-6f) << k << "," << j;

    // reset stores the seed unchanged as the noise state.
    EXPECT_EQ (bank.noiseState(), 124076833u);
}

TEST (SourceBank, QuietSlotKeepsItsPhase)
{
    SourceBank bank;
    bank.reset (0.0f, 1u);
    render (bank, SourceBank::buzz, 440.0f, 1.0f, 100);
    const float p = bank.phase (0);

    // An amplitude of 0.0004 is below the 0.0005 cut-off, so the slot is skipped: it adds nothing
    // and its phase does not move.
    const auto silent = render (bank, SourceBank::buzz, 440.0f, 0.0004f, 1000);
    EXPECT_EQ (bank.phase (0), p);

    for (float v : silent)
        EXPECT_EQ (v, 0.0f);

    render (bank, SourceBank::buzz, 440.0f, 1.0f, 10);
    // Once loud again, the phase resumes from where it stopped and advances by 10 * 440 / 48000.
    EXPECT_NEAR (bank.phase (0), frac (p + 10 * 440.0 / sr), 1e-5f);
}

TEST (SourceBank, FrequencyLimits)
{
    SourceBank bank;
    bank.reset (0.0f, 1u);
    render (bank, SourceBank::buzz, 100.0f, 1.0f, 7);
    const float p = bank.phase (0);

    // Zero, negative or NaN frequency freezes the phase: a constant 2p - 1.
    for (float f : { 0.0f, -50.0f, std::nanf ("") })
    {
        // The step becomes 0, which also makes the blep term 0, so every sample is the plain saw
        // value at the frozen phase.
        const auto out = render (bank, SourceBank::buzz, f, 0.5f, 16);

        for (float v : out)
            EXPECT_FLOAT_EQ (v, 0.5f * (2.0f * p - 1.0f));

        EXPECT_EQ (bank.phase (0), p);
    }

    // Above 0.45 of the rate the step is held at 0.45.
    render (bank, SourceBank::buzz, 40000.0f, 1.0f, 1);
    // 40000 / 48000 is about 0.83, which is clamped to a step of 0.45.
    EXPECT_NEAR (bank.phase (0), frac (p + 0.45), 1e-6f);
}

TEST (SourceBank, WaveformLevels)
{
    // The peaks are 1.0 for buzz, 0.7 for square and 0.9 for pulse. The out-of-range types 17 and
    // -3 fall back to the buzz level, and every waveform has a mean near 0.
    const struct { int type; float expectedMax; } cases[] {
        { SourceBank::buzz, 1.0f }, { SourceBank::square, 0.7f }, { SourceBank::pulse, 0.9f }, { 17, 1.0f }, { -3, 1.0f },
    };

    for (const auto& c : cases)
    {
        SourceBank bank;
        bank.reset (0.0f, 1u);
        const auto out = render (bank, c.type, 110.0f, 1.0f, 4800);
        float peak = 0.0f;
        double mean = 0.0;

        for (float v : out)
        {
            peak = std::max (peak, std::abs (v));
            mean += v;
        }

        EXPECT_NEAR (peak, c.expectedMax, 0.05f) << c.type;
        EXPECT_NEAR (mean / (double) out.size(), 0.0, 0.02) << c.type;
    }

    // Unknown types are the buzz, sample for sample.
    SourceBank a, b;
    a.reset (0.2f, 1u);
    b.reset (0.2f, 1u);
    // Two banks reset alike must render identical samples for type 9 and for buzz.
    EXPECT_EQ (render (a, 9, 300.0f, 0.8f, 256), render (b, SourceBank::buzz, 300.0f, 0.8f, 256));
}

TEST (SourceBank, SupersawDetuneFloor)
{
    // The outer saws sit at 1.2 times the spread, with the spread floored at 8 cents: -20, 0 and 8
    // all give 9.6 cents, while 20 gives 24 cents.
    const struct { float spread; float outerCents; } cases[] { { -20.0f, 9.6f }, { 0.0f, 9.6f }, { 8.0f, 9.6f }, { 20.0f, 24.0f } };

    for (const auto& c : cases)
    {
        SourceBank bank;
        bank.reset (0.0f, 1u);
        const float start0 = bank.phase (0, 0), start4 = bank.phase (0, 4);
        const float dt = 100.0f / sr;
        render (bank, SourceBank::supersaw, 100.0f, 1.0f, 100, c.spread);

        // Saw 0 is detuned down by the outer cents and saw 4 up by the same amount. After 100
        // samples each has moved by 100 steps scaled by its own detune.
        EXPECT_NEAR (bank.phase (0, 0), frac (start0 + 100.0 * dt * std::exp2 (-c.outerCents / 1200.0)), 2e-5f) << c.spread;
        EXPECT_NEAR (bank.phase (0, 4), frac (start4 + 100.0 * dt * std::exp2 (c.outerCents / 1200.0)), 2e-5f) << c.spread;
    }
}

// The supersaw as one slot at a time, each saw in turn: the bank may run its slots side by side
// but must make the same samples and leave the same phases.
struct ScalarSupersaw
{
    // Starts at zero, and the test copies the bank's phases in before the first render.
    float phases[SourceBank::kSlots][SourceBank::kCores] {};

    // Returns the correction that is subtracted from the plain saw 2p - 1 near its wrap. At p = 0
    // it gives -1, and just below p = 1 it gives 1, so both sides of the wrap come out as 0
    // instead of jumping from 1 to -1.
    static float blep (float p, float dt)
    {
        if (p < dt)
        {
            const float t = p / dt;
            return 2.0f * t - t * t - 1.0f;
        }

        if (p > 1.0f - dt)
        {
            const float t = (p - 1.0f) / dt;
            return t * t + 2.0f * t + 1.0f;
        }

        return 0.0f;
    }

    // NaN > 0 is false, so NaN, zero and negative steps all become 0 and freeze the phase.
    static float clampStep (float dt) { return dt > 0.0f ? std::min (dt, 0.45f) : 0.0f; }

    void render (const float* freqs, const float* amps, int count, float spreadCents, float* out, int n)
    {
        // The five saws are spread from -1 to +1 times the outer detune, with the middle saw
        // undetuned.
        static constexpr float det[] { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };
        // A NaN spread fails the > 8 test and so becomes 8, which gives 9.6 cents.
        const float cents = 1.2f * (spreadCents > 8.0f ? spreadCents : 8.0f);

        for (int k = 0; k < count; ++k)
        {
            // Skips a quiet slot completely, so its phases stay where they were.
            if (amps[k] < 0.0005f)
                continue;

            const float dt = clampStep (freqs[k] / sr);
            float steps[SourceBank::kCores];

            for (int j = 0; j < SourceBank::kCores; ++j)
                steps[j] = clampStep (dt * std::exp2 (cents * det[j] / 1200.0f));

            for (int i = 0; i < n; ++i)
            {
                float sum = 0.0f;

                for (int j = 0; j < SourceBank::kCores; ++j)
                {
                    float& p = phases[k][j];
                    // Each sample is taken from the phase before it advances.
                    sum += (2.0f * p - 1.0f) - blep (p, steps[j]);
                    // Since every step is at most 0.45, subtracting 1 once is always enough to
                    // wrap.
                    p = p + steps[j] >= 1.0f ? p + steps[j] - 1.0f : p + steps[j];
                }

                // Adds into out rather than overwriting it, scaled by 0.38 and by the slot's
                // amplitude.
                out[i] += 0.38f * amps[k] * sum;
            }
        }
    }
};

TEST (SourceBank, SupersawSlotsSideBySideMatchOneAtATime)
{
    const float nan = std::nanf ("");
    const struct
    {
        const char* name;
        int count;
        float freqs[4], amps[4], spread;
    } cases[] {
        { "one slot", 1, { 220.0f }, { 1.0f }, 10.0f },
        { "four slots", 4, { 110.0f, 164.8f, 261.6f, 329.6f }, { 0.5f, 0.3f, 0.3f, 0.3f }, 25.0f },
        { "quiet slots between", 4, { 110.0f, 150.0f, 300.0f, 450.0f }, { 0.5f, 0.0004f, 0.6f, 0.0f }, 0.0f },
        { "only the last slot", 4, { 0.0f, 0.0f, 0.0f, 5000.0f }, { 0.0f, 0.0f, 0.0f, 1.0f }, 50.0f },
        { "frozen and clamped steps", 3, { 0.0f, nan, 30000.0f }, { 1.0f, 1.0f, 1.0f }, 8.0f },
        { "spread not a number", 2, { 440.0f, 660.0f }, { 0.7f, 0.7f }, nan },
        { "three of four", 3, { 97.0f, 1234.5f, 60.0f, 800.0f }, { 0.2f, 0.9f, 0.4f, 1.0f }, 12.5f },
    };

    for (const auto& c : cases)
    {
        SourceBank bank;
        bank.reset (0.37f, 1u);
        ScalarSupersaw reference;

        for (int k = 0; k < SourceBank::kSlots; ++k)
            for (int j = 0; j < SourceBank::kCores; ++j)
                reference.phases[k][j] = bank.phase (k, j);

        // Both buffers start at 0.25, so the bank has to add to the buffer just as the reference
        // does.
        std::vector<float> got (4096, 0.25f), expected (4096, 0.25f);

        // Uneven pieces, and the spread moving between them.
        for (int start = 0, piece = 1; start < (int) got.size(); start += piece, piece = piece * 3 % 97 + 1)
        {
            // The piece sizes run 1, 4, 13, 40, 24, 73, 26 and so on, each one piece * 3 mod 97 +
            // 1. The last piece is cut to what remains of the buffer.
            const int n = std::min (piece, (int) got.size() - start);
            // After sample 2000 the spread rises by 3 cents, so a change of detune between calls
            // must give the same result as the reference.
            const float spread = start > 2000 ? c.spread + 3.0f : c.spread;
            bank.render (SourceBank::supersaw, c.freqs, c.amps, c.count, spread, got.data() + start, n, sr);
            reference.render (c.freqs, c.amps, c.count, spread, expected.data() + start, n);
        }

        // Exact equality: any change in the order of float operations would show up here.
        EXPECT_EQ (got, expected) << c.name;

        for (int k = 0; k < SourceBank::kSlots; ++k)
            for (int j = 0; j < SourceBank::kCores; ++j)
                EXPECT_EQ (bank.phase (k, j), reference.phases[k][j]) << c.name << " slot " << k << " saw " << j;
    }
}

TEST (SourceBank, NoiseAdvancesEvenWhenSilent)
{
    SourceBank bank;
    bank.reset (0.0f, 19088743u);
    std::vector<float> out (64, 0.0f);
    const float freqs[] { 0, 0 }, zero[] { 0, 0 };
    // With every amplitude at 0 the output stays zero, but the noise state still takes one
    // xorshift step per sample.
    bank.render (SourceBank::noise, freqs, zero, 2, 0.0f, out.data(), 64, sr);

    for (float v : out)
        EXPECT_EQ (v, 0.0f);

    std::uint32_t x = 19088743u;

    for (int i = 0; i < 64; ++i)
    {
        // The 13, 17, 5 xorshift is repeated 64 times, once per sample.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
    }

    EXPECT_EQ (bank.noiseState(), x);

    // Level 2.6 * sqrt (sum of amplitudes), values uniform in [-level, level).
    const float amps[] { 0.25f, 0.75f };
    std::vector<float> loud (20000, 0.0f);
    // The level is 2.6 * sqrt(0.25 + 0.75) = 2.6. Twenty thousand uniform samples should bring the
    // peak to within 0.05 of that.
    bank.render (SourceBank::noise, freqs, amps, 2, 0.0f, loud.data(), (int) loud.size(), sr);
    float peak = 0.0f;

    for (float v : loud)
        peak = std::max (peak, std::abs (v));

    EXPECT_LE (peak, 2.6f);
    EXPECT_GT (peak, 2.55f);
    // Stays at the 0 it was reset to, because noise does not move the phases.
    EXPECT_EQ (bank.phase (0), 0.0f);   // phases untouched by noise
}

TEST (BandPass, ClampsAndUnityPeak)
{
    // Builds a fresh filter for each pair of settings, so two coefficient sets can be compared
    // directly.
    const auto coeffs = [] (float f, float q)
    {
        BandPass bp;
        bp.set (f, q, sr);
        return std::vector<float> { bp.b0, bp.b2, bp.a1, bp.a2 };
    };

    // The frequency is clamped to at least 30 Hz, with NaN taken as 30, and to at most 0.45 of the
    // rate. Q is clamped to the range 0.3 to 40, and b2 is always -b0.
    EXPECT_EQ (coeffs (10.0f, 2.0f), coeffs (30.0f, 2.0f));
    EXPECT_EQ (coeffs (std::nanf (""), 2.0f), coeffs (30.0f, 2.0f));
    EXPECT_EQ (coeffs (1000.0f, 0.1f), coeffs (1000.0f, 0.3f));
    EXPECT_EQ (coeffs (1000.0f, 100.0f), coeffs (1000.0f, 40.0f));
    EXPECT_EQ (coeffs (30000.0f, 4.0f), coeffs (0.45f * sr, 4.0f));
    EXPECT_EQ (coeffs (500.0f, 3.0f)[1], -coeffs (500.0f, 3.0f)[0]);

    // Unit gain at the centre, well below it elsewhere; retuning keeps the state.
    for (float f : { 200.0f, 1000.0f, 5000.0f })
    {
        BandPass bp;
        bp.set (f, 5.0f, sr);
        float peak = 0.0f, off = 0.0f;

        for (int i = 0; i < 48000; ++i)
        {
            // The filter runs for one second at its centre frequency, and only the second half is
            // measured, after it has settled.
            const float y = bp.process (std::sin (6.2831853f * f * (float) i / sr));

            if (i > 24000)
                peak = std::max (peak, std::abs (y));
        }

        BandPass other;
        other.set (f, 5.0f, sr);

        for (int i = 0; i < 48000; ++i)
        {
            const float y = other.process (std::sin (6.2831853f * f * 3.0f * (float) i / sr));

            if (i > 24000)
                off = std::max (off, std::abs (y));
        }

        EXPECT_NEAR (peak, 1.0f, 0.01f) << f;
        EXPECT_LT (off, 0.2f) << f;

        // set changes only the coefficients, so the state s1 and s2 carries over when the filter
        // is retuned.
        const float s1 = other.s1, s2 = other.s2;
        other.set (f * 1.1f, 5.0f, sr);
        EXPECT_EQ (other.s1, s1);
        EXPECT_EQ (other.s2, s2);
    }
}
