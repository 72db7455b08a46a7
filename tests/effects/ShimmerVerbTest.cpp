#include "../support/AllocationCounter.h"

#include "effects/Noise.h"
#include "effects/ShimmerVerb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace morvanta;

namespace
{

constexpr int block = 256;

std::vector<float> noise (int n, std::uint32_t seed, float amp = 0.5f)
{
    std::vector<float> v ((size_t) n);

    for (auto& x : v)
        x = amp * bipolarNoise (seed);

    return v;
}

// A stereo signal: a silent lead-in long enough for the reverb's parameter smoothing to settle,
// then a burst of noise, then silence for the tail.
struct Stereo
{
    std::vector<float> l, r;

    static Stereo burst (int leadIn, int burstLength, int tail, std::uint32_t seed = 1u)
    {
        Stereo s;
        s.l.assign ((size_t) leadIn, 0.0f);
        s.r.assign ((size_t) leadIn, 0.0f);
        const auto a = noise (burstLength, seed), b = noise (burstLength, seed + 7u);
        s.l.insert (s.l.end(), a.begin(), a.end());
        s.r.insert (s.r.end(), b.begin(), b.end());
        s.l.resize (s.l.size() + (size_t) tail, 0.0f);
        s.r.resize (s.r.size() + (size_t) tail, 0.0f);
        return s;
    }

    void run (ShimmerVerb& v, float mix, float size, float shimmer, int from = 0, int to = -1)
    {
        to = to < 0 ? (int) l.size() : to;

        for (int i = from; i < to; i += block)
            v.process (l.data() + i, r.data() + i, std::min (block, to - i), mix, size, shimmer);
    }
};

std::unique_ptr<ShimmerVerb> preparedVerb (double sr = 48000.0, int maxBlock = block)
{
    auto v = std::make_unique<ShimmerVerb>();
    v->prepare (sr, maxBlock);
    return v;
}

bool anyNonZero (const float* x, int n)
{
    return std::any_of (x, x + n, [] (float v) { return v != 0.0f; });
}

// Amplitude of the component at freq Hz.
double level (const std::vector<float>& x, size_t start, double freq, double sr)
{
    double re = 0.0, im = 0.0;

    for (size_t i = start; i < x.size(); ++i)
    {
        re += x[i] * std::cos (twoPiDouble * freq * (double) i / sr);
        im += x[i] * std::sin (twoPiDouble * freq * (double) i / sr);
    }

    return 2.0 * std::hypot (re, im) / (double) (x.size() - start);
}

} // namespace

TEST (OctaveShifter, WindowLength)
{
    struct Case { double sr; float window; };
    const Case cases[] { { 48000.0, 2048.0f }, { 44100.0, 2048.0f }, { 32000.0, 1600.0f }, { 22050.0, 1102.5f } };

    for (const auto& c : cases)
    {
        auto v = preparedVerb (c.sr);
        EXPECT_EQ (v->shifter (0).window, c.window) << c.sr;
        EXPECT_EQ (v->shifter (1).window, c.window) << c.sr;
    }
}

TEST (OctaveShifter, RaisesASineByAnOctave)
{
    struct Case { double sr; double freq; };
    const Case cases[] { { 48000.0, 440.0 }, { 32000.0, 300.0 }, { 44100.0, 1234.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.freq);
        auto shifter = std::make_unique<OctaveShifter>();
        shifter->prepare (c.sr);

        std::vector<float> out ((size_t) c.sr);

        for (size_t i = 0; i < out.size(); ++i)
            out[i] = shifter->process ((float) std::sin (twoPiDouble * c.freq * (double) i / c.sr));

        // Each grain carries exactly twice the frequency; the jumps between grains spread the
        // long-term spectrum into lines around it, so the pitch is read from the zero crossings.
        const size_t start = 4096;
        int crossings = 0;
        double energy = 0.0;

        for (size_t i = start + 1; i < out.size(); ++i)
        {
            crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
            energy += (double) out[i] * out[i];
        }

        const double seconds = (double) (out.size() - start - 1) / c.sr;
        EXPECT_NEAR (crossings / 2.0 / seconds, 2.0 * c.freq, 0.05 * c.freq * 2.0);
        const double rms = std::sqrt (energy / (double) (out.size() - start - 1));
        EXPECT_GT (rms, 0.4);
        EXPECT_LT (level (out, start, c.freq, c.sr), 0.02 * rms);   // nothing left at the input pitch
    }
}

TEST (ShimmerVerb, ShimmerZeroIsAPlainReverbOfHalfTheInput)
{
    constexpr float mix = 0.7f, size = 0.6f;
    auto v = preparedVerb();
    auto sig = Stereo::burst (4 * block, 8 * block, 8 * block);
    const auto dry = sig;
    sig.run (*v, mix, size, 0.0f);

    RoomReverb ref;
    ref.setParameters (ShimmerVerb::roomSizeFor (size), ShimmerVerb::kDamping);
    ref.prepare (48000.0);
    auto half = dry;

    for (auto* ch : { &half.l, &half.r })
        for (auto& x : *ch)
            x *= 0.5f;

    ref.process (half.l.data(), half.r.data(), (int) half.l.size());

    for (size_t i = 0; i < dry.l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (sig.l[i], dry.l[i] + 0.8f * mix * half.l[i]) << i;
        ASSERT_FLOAT_EQ (sig.r[i], dry.r[i] + 0.8f * mix * half.r[i]) << i;
    }

    EXPECT_TRUE (anyNonZero (sig.l.data() + 18 * block, block));   // the tail outlasts the burst
    EXPECT_FALSE (anyNonZero (v->feedback (0), v->loopLength()));  // unheard, so not computed
    EXPECT_FALSE (anyNonZero (v->feedback (1), v->loopLength()));
}

TEST (ShimmerVerb, ShimmerFeedsBackOneLoopLater)
{
    auto plain = preparedVerb(), shimmer = preparedVerb();
    ASSERT_EQ (shimmer->loopLength(), 240);   // 5 ms at 48 kHz
    EXPECT_EQ (preparedVerb (44100.0)->loopLength(), 221);

    const auto dry = Stereo::burst (4 * block, block, 16 * block);
    auto a = dry, b = dry;
    int feedbackAt = -1;

    // Sample by sample, to catch the loop's first non-zero sample as it is written.
    for (int i = 0; i < (int) dry.l.size(); ++i)
    {
        a.run (*plain, 1.0f, 0.5f, 0.0f, i, i + 1);
        b.run (*shimmer, 1.0f, 0.5f, 1.0f, i, i + 1);
        const int newest = (shimmer->loopPosition() + shimmer->loopLength() - 1) % shimmer->loopLength();

        if (feedbackAt < 0 && (shimmer->feedback (0)[newest] != 0.0f || shimmer->feedback (1)[newest] != 0.0f))
            feedbackAt = i;
    }

    ASSERT_GE (feedbackAt, 0);

    // How long the reverb takes to answer: its first wet sample after the burst began.
    int latency = 0;

    while (a.l[(size_t) (4 * block + latency)] == dry.l[(size_t) (4 * block + latency)])
        ++latency;

    // The shimmer of sample t enters the reverb at t + loopLength(), and is heard one reverb
    // latency after that.
    const auto firstDiff = std::mismatch (a.l.begin(), a.l.end(), b.l.begin()).first - a.l.begin();
    EXPECT_EQ (firstDiff, feedbackAt + shimmer->loopLength() + latency);
}

// A bounce renders in other blocks than the track played in: loop, tail gate, sleep and waking
// must fall on the same samples whatever the blocks, down to one sample per block.
TEST (ShimmerVerb, EveryBlockSizeGivesTheSameSamples)
{
    constexpr double sr = 48000.0;
    const int second = (int) sr;

    // A burst whose tail the gate ends and puts to sleep, then a second burst, off any block
    // boundary, that wakes it.
    auto sig = Stereo::burst (second / 10, second / 5, 7 * second, 3u);
    const auto again = Stereo::burst (123, second / 5, second, 4u);
    sig.l.insert (sig.l.end(), again.l.begin(), again.l.end());
    sig.r.insert (sig.r.end(), again.r.begin(), again.r.end());
    const int total = (int) sig.l.size();

    const auto render = [&] (const std::vector<int>& sizes, int maxBlock, bool& sleptAfterTail)
    {
        auto v = preparedVerb (sr, maxBlock);
        auto out = sig;
        sleptAfterTail = false;

        int i = 0;

        for (size_t k = 0; i < total; ++k)
        {
            const int n = std::min (sizes[k % sizes.size()], total - i);
            v->process (out.l.data() + i, out.r.data() + i, n, 0.7f, 0.3f, 0.6f);
            sleptAfterTail |= i >= 3 * second && v->isAsleep();
            i += n;
        }

        return out;
    };

    bool slept = false;
    const auto reference = render ({ block }, block, slept);
    ASSERT_TRUE (slept) << "the gate never closed: this proves less than it should";
    EXPECT_FALSE (std::equal (reference.l.begin(), reference.l.end(), sig.l.begin()));

    std::vector<int> varying;
    juce::Random random (99);

    for (int i = 0; i < 400; ++i)
        varying.push_back (i % 7 == 3 ? 0 : 1 + random.nextInt (4096));

    const std::vector<int> blockings[] { { 1 }, { 999 }, { 4096 }, varying };

    for (const auto& sizes : blockings)
    {
        SCOPED_TRACE (sizes.size() > 1 ? std::string ("varying") : std::to_string (sizes[0]));
        bool sleptToo = false;
        const auto out = render (sizes, 4096, sleptToo);
        EXPECT_TRUE (sleptToo);
        EXPECT_TRUE (out.l == reference.l);
        EXPECT_TRUE (out.r == reference.r);
    }
}

TEST (ShimmerVerb, RoomZeroIsDryButTheTailKeepsBuilding)
{
    auto hidden = preparedVerb(), heard = preparedVerb();
    const auto dry = Stereo::burst (2 * block, 8 * block, 8 * block);
    auto a = dry, b = dry;
    const int revealAt = 10 * block;

    a.run (*hidden, 0.0f, 0.8f, 0.5f, 0, revealAt);
    b.run (*heard, 1.0f, 0.8f, 0.5f, 0, revealAt);

    EXPECT_TRUE (std::equal (a.l.begin(), a.l.begin() + revealAt, dry.l.begin()));
    EXPECT_TRUE (std::equal (a.r.begin(), a.r.begin() + revealAt, dry.r.begin()));

    // Raising RUM reveals exactly the tail a verb that was audible all along has.
    a.run (*hidden, 1.0f, 0.8f, 0.5f, revealAt);
    b.run (*heard, 1.0f, 0.8f, 0.5f, revealAt);

    EXPECT_TRUE (anyNonZero (a.l.data() + revealAt, block));
    EXPECT_TRUE (std::equal (a.l.begin() + revealAt, a.l.end(), b.l.begin() + revealAt));
    EXPECT_TRUE (std::equal (a.r.begin() + revealAt, a.r.end(), b.r.begin() + revealAt));
}

TEST (ShimmerVerb, BlockLengthsOtherThanPrepared)
{
    auto v = preparedVerb (48000.0, 64);
    ASSERT_EQ (v->capacity(), 80);

    auto warm = Stereo::burst (0, 64 * 40, 0);
    for (int i = 0; i < (int) warm.l.size(); i += 64)
        v->process (warm.l.data() + i, warm.r.data() + i, 64, 1.0f, 0.7f, 1.0f);

    // Too long: the first 80 samples get the tail, the rest are left as they came.
    const auto longIn = noise (200, 99u);
    auto l = longIn, r = longIn;
    v->process (l.data(), r.data(), 200, 1.0f, 0.7f, 1.0f);

    EXPECT_FALSE (std::equal (l.begin(), l.begin() + 80, longIn.begin()));
    EXPECT_TRUE (std::equal (l.begin() + 80, l.end(), longIn.begin() + 80));
    EXPECT_TRUE (std::equal (r.begin() + 80, r.end(), longIn.begin() + 80));
    EXPECT_TRUE (anyNonZero (v->feedback (0), v->loopLength()));

    // Empty or negative: nothing is read or written, and the loop stands still.
    for (int n : { 0, -5 })
    {
        const std::vector<float> loop (v->feedback (0), v->feedback (0) + v->loopLength());
        const int at = v->loopPosition();
        float x[4] { 0.3f, 0.3f, 0.3f, 0.3f }, y[4] { 0.3f, 0.3f, 0.3f, 0.3f };
        v->process (x, y, n, 1.0f, 0.7f, 1.0f);
        EXPECT_EQ (x[0], 0.3f);
        EXPECT_EQ (v->loopPosition(), at);
        EXPECT_TRUE (std::equal (loop.begin(), loop.end(), v->feedback (0)));
    }

    // Never prepared: nothing to hold a block in, so nothing happens.
    auto unprepared = std::make_unique<ShimmerVerb>();
    float x[4] { 0.3f, 0.3f, 0.3f, 0.3f }, y[4] { 0.3f, 0.3f, 0.3f, 0.3f };
    unprepared->process (x, y, 4, 1.0f, 0.7f, 1.0f);
    EXPECT_EQ (x[3], 0.3f);
}

TEST (ShimmerVerb, ClearTailsLeavesSilence)
{
    auto cleared = preparedVerb(), kept = preparedVerb();
    auto a = Stereo::burst (0, 16 * block, 0), b = a;
    a.run (*cleared, 1.0f, 1.0f, 1.0f);
    b.run (*kept, 1.0f, 1.0f, 1.0f);

    cleared->clearTails();

    auto quietA = Stereo::burst (0, 0, 32 * block), quietB = quietA;
    quietA.run (*cleared, 1.0f, 1.0f, 1.0f);
    quietB.run (*kept, 1.0f, 1.0f, 1.0f);

    EXPECT_FALSE (anyNonZero (quietA.l.data(), (int) quietA.l.size()));
    EXPECT_FALSE (anyNonZero (quietA.r.data(), (int) quietA.r.size()));
    EXPECT_TRUE (anyNonZero (quietB.l.data() + 24 * block, block));
}

TEST (ShimmerVerb, ParametersAreHeldToTheirRange)
{
    // Out-of-range values act like the nearest limit; NaN acts like 0. Above 1, STORLEK would
    // drive the reverb's combs past unity gain and the tail would grow without bound.
    struct Case { float mix, size, shimmer, limitMix, limitSize, limitShimmer; };
    const float nan = std::nanf ("");
    const Case cases[] {
        { 2.0f, 5.0f, 3.0f, 1.0f, 1.0f, 1.0f },
        { -1.0f, -2.0f, -0.5f, 0.0f, 0.0f, 0.0f },
        { nan, nan, nan, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        auto v = preparedVerb(), limit = preparedVerb();
        auto a = Stereo::burst (0, 4 * 48000, 0, 5u), b = a;
        a.run (*v, c.mix, c.size, c.shimmer);
        b.run (*limit, c.limitMix, c.limitSize, c.limitShimmer);

        ASSERT_TRUE (std::equal (a.l.begin(), a.l.end(), b.l.begin()));
        ASSERT_TRUE (std::equal (a.r.begin(), a.r.end(), b.r.begin()));

        for (float x : a.l)
            ASSERT_LT (std::abs (x), 8.0f);
    }
}

TEST (ShimmerVerb, ProcessAndClearTailsAllocateNothing)
{
    auto v = preparedVerb (44100.0, 512);
    auto sig = Stereo::burst (0, 8192, 0);
    alloccount::ScopedAllocationCount scope;

    for (int i = 0; i < 8192; i += 512)
        v->process (sig.l.data() + i, sig.r.data() + i, i == 4096 ? 700 : 512, 0.6f, 0.3f + 0.05f * (float) (i / 512), 0.8f);

    v->clearTails();
    v->process (sig.l.data(), sig.r.data(), 512, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (scope.counts().allocations, 0);
}

// The reverb alone reaches zero only minutes later, at the bottom of the float range; the tail
// gate must end every tail in exact silence sooner, and only once a whole window has fallen below
// kQuietLevel.
TEST (ShimmerVerb, EveryTailEndsInExactSilence)
{
    struct Case { double sr; float size, shimmer; };
    const Case cases[] { { 48000.0, 0.5f, 0.0f }, { 48000.0, 1.0f, 0.0f }, { 96000.0, 1.0f, 0.5f },
                         { 44100.0, 0.2f, 1.0f }, { 22050.0, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sr << " Hz, size " << c.size << ", shimmer " << c.shimmer);
        auto v = preparedVerb (c.sr);
        const int second = (int) c.sr;
        auto sig = Stereo::burst (0, second / 2, 60 * second);
        sig.run (*v, 1.0f, c.size, c.shimmer);

        // The last non-zero sample, and the loudest output in the gate's window that ends with it.
        auto last = (int) sig.l.size() - 1;

        while (last > 0 && sig.l[(size_t) last] == 0.0f && sig.r[(size_t) last] == 0.0f)
            --last;

        ASSERT_LT (last, 50 * second) << "still sounding after 50 s";
        float peak = 0.0f;

        for (int i = std::max (0, last - (int) std::ceil (0.5 * c.sr) + 1); i <= last; ++i)
            peak = std::max ({ peak, std::abs (sig.l[(size_t) i]), std::abs (sig.r[(size_t) i]) });

        EXPECT_GT (peak, 0.0f);
        EXPECT_LT (peak, 0.8f * ShimmerVerb::kQuietLevel);
        EXPECT_TRUE (v->isAsleep());
    }
}

// Sleeping skips the reverb, yet the shifters' phase must move on exactly as if it had run: a verb
// that slept through a silence answers the next sound with the very samples of one that never
// slept. At 32 kHz the shifter's phase step is inexact and is walked sample by sample; at 48 kHz
// it is a power of two and jumps.
TEST (ShimmerVerb, SleepingChangesNoSample)
{
    for (const double sr : { 32000.0, 48000.0 })
    {
        SCOPED_TRACE (sr);
        const int silence = (int) (1.7 * sr);
        auto napper = preparedVerb (sr, block), wakeful = preparedVerb (sr, silence);

        std::vector<float> zl ((size_t) silence, 0.0f), zr ((size_t) silence, 0.0f);

        for (int i = 0; i + block <= silence; i += block)
            napper->process (zl.data() + i, zr.data() + i, block, 0.6f, 0.9f, 0.7f);

        napper->process (zl.data(), zr.data(), silence % block, 0.6f, 0.9f, 0.7f);
        ASSERT_TRUE (napper->isAsleep());

        // The gate closes only at the end of a half-second window with the room size settled: a
        // moment of another size just before each window ends keeps this one awake. Fed silence,
        // the reverb's lines stay empty, and its size has long glided back when the sound comes.
        const int window = (int) std::ceil (0.5 * sr);

        for (int i = 0; i < silence;)
        {
            const int windowEnd = (i / window + 1) * window;
            const int n = std::min (windowEnd - 40 > i ? windowEnd - 40 - i : windowEnd - i, silence - i);
            const bool nudge = windowEnd - i <= 40;
            wakeful->process (zl.data() + i, zr.data() + i, n, 0.6f, nudge ? 0.85f : 0.9f, 0.7f);
            i += n;
        }

        ASSERT_FALSE (wakeful->isAsleep());

        auto a = Stereo::burst (0, 4 * block, 40 * block, 5u), b = a;
        a.run (*napper, 0.6f, 0.9f, 0.7f);
        b.run (*wakeful, 0.6f, 0.9f, 0.7f);

        EXPECT_TRUE (anyNonZero (a.l.data() + 30 * block, block));
        EXPECT_TRUE (a.l == b.l);
        EXPECT_TRUE (a.r == b.r);
    }
}

// Asleep, a new room size wakes the stage long enough for the reverb to glide to it; a non-zero
// input wakes it at once.
TEST (ShimmerVerb, WakesForInputAndForANewRoomSize)
{
    auto v = preparedVerb();
    std::vector<float> zl (block, 0.0f), zr (block, 0.0f);
    const auto quiet = [&] (float size) { v->process (zl.data(), zr.data(), block, 1.0f, size, 0.5f); };

    for (int i = 0; i < 48000 / block * 2; ++i)
        quiet (0.5f);

    ASSERT_TRUE (v->isAsleep());
    quiet (0.9f);
    EXPECT_FALSE (v->isAsleep());

    for (int i = 0; i < 48000 / block * 2; ++i)
        quiet (0.9f);

    ASSERT_TRUE (v->isAsleep());
    auto sig = Stereo::burst (0, block, 0);
    v->process (sig.l.data(), sig.r.data(), block, 1.0f, 0.9f, 0.5f);
    EXPECT_FALSE (v->isAsleep());
}

// While SHIMMER is 0 the loop is not computed; raising it must give the very samples of a stage
// whose loop ran all along. That stage is SHIMMER at 1e-30: its loop runs, and adds 1e-30 of
// itself to a reverb input of noise, which no float can hold. Stretches shorter and longer than
// the replay, rates whose shifter history is longer than its ring (192 kHz) or whose phase step is
// inexact (32 kHz), odd blocks, and a stretch the stage sleeps through.
TEST (ShimmerVerb, ShimmerComesBackAsIfItHadRunAllAlong)
{
    struct Case
    {
        double rate;
        double offSeconds;
        float shimmer;
        int block;
        bool sleepsBetween;   // silence long enough for the gate, then sound again, all at SHIMMER 0
    };

    const Case cases[] {
        { 48000.0, 3.0, 0.7f, 256, false },
        { 48000.0, 0.004, 1.0f, 64, false },
        { 44100.0, 2.0, 0.4f, 1000, false },
        { 32000.0, 1.5, 0.9f, 333, false },
        { 96000.0, 2.0, 0.6f, 512, false },
        { 192000.0, 1.0, 0.8f, 4096, false },
        { 48000.0, 16.0, 0.5f, 480, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.offSeconds << " s off, block " << c.block);
        const int before = (int) (0.25 * c.rate), off = (int) (c.offSeconds * c.rate), after = (int) c.rate;
        const int total = before + off + after;
        Stereo sig { noise (total, 3u), noise (total, 4u) };

        if (c.sleepsBetween)
        {
            // Quiet from a quarter into the stretch until a quarter second before it ends.
            std::fill (sig.l.begin() + before + off / 4, sig.l.begin() + before + off - (int) (0.25 * c.rate), 0.0f);
            std::fill (sig.r.begin() + before + off / 4, sig.r.begin() + before + off - (int) (0.25 * c.rate), 0.0f);
        }

        auto unheard = preparedVerb (c.rate, c.block), heard = preparedVerb (c.rate, c.block);
        auto a = sig, b = sig;
        bool slept = false;

        for (int i = 0; i < total; i += c.block)
        {
            const int n = std::min (c.block, total - i);
            const bool isOff = i + n > before && i < before + off;
            unheard->process (a.l.data() + i, a.r.data() + i, n, 1.0f, 0.8f, isOff ? 0.0f : c.shimmer);
            heard->process (b.l.data() + i, b.r.data() + i, n, 1.0f, 0.8f, isOff ? 1.0e-30f : c.shimmer);
            slept |= unheard->isAsleep();
        }

        EXPECT_EQ (slept, c.sleepsBetween);
        EXPECT_FALSE (std::equal (a.l.begin(), a.l.end(), sig.l.begin()));

        float worst = 0.0f;

        for (int i = 0; i < total; ++i)
            worst = std::max ({ worst, std::abs (a.l[(size_t) i] - b.l[(size_t) i]),
                                std::abs (a.r[(size_t) i] - b.r[(size_t) i]) });

        EXPECT_EQ (worst, 0.0f);
    }
}
