#include "effects/Noise.h"
#include "effects/RoomReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

// JUCE's reverb as JUCE builds it where it does not round against denormals (off Intel): the
// same header again, in a namespace of its own so that it cannot be mistaken for juce::Reverb.
#pragma push_macro ("JUCE_UNDENORMALISE")
#undef JUCE_UNDENORMALISE
#define JUCE_UNDENORMALISE(x)

namespace unrounded
{
namespace juce
{
using namespace ::juce;
}
#include <juce_audio_basics/utilities/juce_Reverb.h>
} // namespace unrounded

#pragma pop_macro ("JUCE_UNDENORMALISE")

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace morvanta;

namespace
{

struct Stereo
{
    std::vector<float> l, r;
};

// Full-scale impulses on both channels, one every `every` samples.
Stereo impulses (int n, int every)
{
    Stereo s { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) };

    for (int i = 0; i < n; i += every)
    {
        s.l[(size_t) i] = 1.0f;
        s.r[(size_t) i] = -0.5f;
    }

    return s;
}

// Full-scale noise for `burst` samples, then silence for the tail.
Stereo noiseBurst (int n, int burst)
{
    Stereo s { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) };
    std::uint32_t seed = 17u;

    for (int i = 0; i < burst; ++i)
    {
        s.l[(size_t) i] = bipolarNoise (seed);
        s.r[(size_t) i] = bipolarNoise (seed);
    }

    return s;
}

float peakDifference (const Stereo& a, const Stereo& b)
{
    float peak = 0.0f;

    for (size_t i = 0; i < a.l.size(); ++i)
        peak = std::max ({ peak, std::abs (a.l[i] - b.l[i]), std::abs (a.r[i] - b.r[i]) });

    return peak;
}

} // namespace

template <typename Reverb>
void runReference (Reverb& reverb, Stereo& x, double rate, float size, float damping, float newSize, int changeAt,
                   int block)
{
    const auto params = [&] (float roomSize)
    {
        typename Reverb::Parameters p;
        p.roomSize = roomSize;
        p.damping = damping;
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        return p;
    };

    reverb.setParameters (params (size));
    reverb.setSampleRate (rate);
    const int n = (int) x.l.size();

    for (int i = 0; i < n;)
    {
        const int m = std::min (block, (i < changeAt ? changeAt : n) - i);
        reverb.setParameters (params (i >= changeAt ? newSize : size));
        reverb.processStereo (x.l.data() + i, x.r.data() + i, m);
        i += m;
    }
}

// The network is juce::Reverb's, fully wet at full width, without its rounding against denormals:
// with denormals flushed on both sides, at several rates, on impulses and noise, through
// room-size glides and in blocks the network must cut, it gives JUCE's samples as JUCE computes
// them off Intel to -120 dB of full scale, and those of juce::Reverb here to within its rounding.
TEST (RoomReverb, MatchesJuceReverb)
{
    struct Case
    {
        double rate;
        bool noise;
        float size, damping;
        float newSize;   // from changeAt on; the glide takes 10 ms
        int changeAt, block;
    };

    const Case cases[] {
        { 44100.0, false, 0.5f, 0.5f, 0.5f, 0, 256 },
        { 48000.0, false, 0.98f, 0.35f, 0.98f, 0, 512 },
        { 96000.0, false, 0.45f, 0.35f, 0.98f, 30000, 1000 },
        { 44100.0, true, 0.98f, 0.35f, 0.45f, 20000, 64 },
        { 48000.0, true, 0.6f, 0.0f, 0.9f, 12345, 4096 },
        { 96000.0, true, 0.98f, 1.0f, 0.2f, 70001, 333 },
        { 22050.0, true, 0.7f, 0.35f, 1.0f, 9000, 300 },
    };

    const juce::ScopedNoDenormals noDenormals;
    float worstExact = 0.0f, worstRounded = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << (c.noise ? "noise" : "impulses") << ", size "
                                         << c.size << " -> " << c.newSize << " at " << c.changeAt);
        const int n = (int) (3.0 * c.rate);
        const auto dry = c.noise ? noiseBurst (n, n / 2) : impulses (n, (int) c.rate);
        auto ours = dry, exact = dry, rounded = dry;

        auto unroundedReverb = std::make_unique<unrounded::juce::Reverb>();
        runReference (*unroundedReverb, exact, c.rate, c.size, c.damping, c.newSize, c.changeAt, c.block);
        auto juceReverb = std::make_unique<juce::Reverb>();
        runReference (*juceReverb, rounded, c.rate, c.size, c.damping, c.newSize, c.changeAt, c.block);

        auto reverb = std::make_unique<RoomReverb>();
        reverb->setParameters (c.size, c.damping);
        reverb->prepare (c.rate);

        for (int i = 0; i < n;)
        {
            const int m = std::min (c.block, (i < c.changeAt ? c.changeAt : n) - i);
            reverb->setParameters (i >= c.changeAt ? c.newSize : c.size, c.damping);
            reverb->process (ours.l.data() + i, ours.r.data() + i, m);
            i += m;
        }

        const float e = peakDifference (ours, exact), r = peakDifference (ours, rounded);
        worstExact = std::max (worstExact, e);
        worstRounded = std::max (worstRounded, r);
        EXPECT_LT (e, 1.0e-6f);
        EXPECT_LT (r, 1.0e-5f);
        EXPECT_GT (peakDifference (ours, dry), 0.05f);
    }

    // In dB of full scale, for the record (--gtest_output=xml); -1000 for no difference at all.
    const auto db = [] (float x) { return x > 0.0f ? (int) std::ceil (20.0 * std::log10 (x)) : -1000; };
    RecordProperty ("worstDbAgainstUnrounded", db (worstExact));
    RecordProperty ("worstDbAgainstJuceReverb", db (worstRounded));
}

// With denormals flushed a tail falls to exact zero by itself and stays there, even in the
// largest room ShimmerVerb asks for: no limit cycle at the bottom. Zero arrives only at the
// bottom of the float range, though, some 750 dB down.
TEST (RoomReverb, TailFallsToExactZero)
{
    struct Case { double rate; float size, damping; };
    const Case cases[] { { 48000.0, 0.98f, 0.35f }, { 44100.0, 0.45f, 0.35f }, { 96000.0, 1.0f, 0.0f } };
    const juce::ScopedNoDenormals noDenormals;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, size " << c.size << ", damping " << c.damping);
        auto reverb = std::make_unique<RoomReverb>();
        reverb->setParameters (c.size, c.damping);
        reverb->prepare (c.rate);

        const int second = (int) c.rate;
        auto x = noiseBurst (second, second / 2);
        reverb->process (x.l.data(), x.r.data(), second);

        int silentFor = 0, seconds = 1;

        for (; seconds < 400 && silentFor < 2; ++seconds)
        {
            std::fill (x.l.begin(), x.l.end(), 0.0f);
            std::fill (x.r.begin(), x.r.end(), 0.0f);
            reverb->process (x.l.data(), x.r.data(), second);
            const bool silent = std::all_of (x.l.begin(), x.l.end(), [] (float v) { return v == 0.0f; })
                             && std::all_of (x.r.begin(), x.r.end(), [] (float v) { return v == 0.0f; });
            silentFor = silent ? silentFor + 1 : 0;
        }

        EXPECT_EQ (silentFor, 2);
    }
}
