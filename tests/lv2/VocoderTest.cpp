// The vocoder as a host hears it: an input signal plays the carrier at its own (or a held key's)
// pitch, a silent input stays silent, and the text voice's vowels shape the vocoded spectrum.

#include "BundleFixture.h"
#include "Listening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace morvanta::lv2test
{
namespace
{

constexpr double rate = 48000.0;
constexpr uint32_t block = 256;
constexpr double pi = 3.14159265358979323846;

// No room, echo, autotune or vibrato: nothing but the vocoder shapes the output.
std::unique_ptr<Instance> dryVocoder (int input)
{
    auto instance = newInstance (rate, block);

    for (const auto& [id, value] : std::vector<std::pair<std::string, float>> {
             { "input", (float) input }, { "route", 1.0f }, { "rummix", 0.0f }, { "ekomix", 0.0f },
             { "shimmer", 0.0f }, { "autotune", 0.0f }, { "vibrato", 0.0f }, { "melody", 0.0f } })
        instance->setParameter (0, id, value);

    return instance;
}

// Left output of `frames` samples, with `amplitude`·sin at `hz` on both inputs.
std::vector<float> play (Instance& instance, int frames, double hz = 0.0, float amplitude = 0.0f)
{
    std::vector<float> out;
    double phase = 0.0;

    for (int done = 0; done < frames; done += (int) block)
    {
        for (uint32_t i = 0; i < block; ++i)
        {
            const float x = amplitude * (float) std::sin (phase);
            phase += 2.0 * pi * hz / rate;
            instance.input (0)[i] = x;
            instance.input (1)[i] = x;
        }

        instance.run (block);
        out.insert (out.end(), instance.output (0), instance.output (0) + block);
    }

    return out;
}

double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

TEST (Vocoder, InputSineSetsThePitch)
{
    // The input is tracked on whole decimated lags: 220 Hz reads as 12000 / 55 Hz.
    auto instance = dryVocoder (1);
    const auto out = play (*instance, 48000, 220.0, 0.5f);
    const double hz = estimateHz (out, 24000, 9600, rate);
    EXPECT_NEAR (cents (hz, 12000.0 / 55.0), 0.0, 5.0) << hz << " Hz";
}

TEST (Vocoder, HeldKeyOverridesTheInputPitch)
{
    auto instance = dryVocoder (1);
    instance->noteOn (0, 64, 100);
    const auto out = play (*instance, 48000, 220.0, 0.5f);
    const double hz = estimateHz (out, 24000, 9600, rate);
    EXPECT_NEAR (cents (hz, 440.0 * std::pow (2.0, -5.0 / 12.0)), 0.0, 10.0) << hz << " Hz";
}

TEST (Vocoder, SilentInputGivesExactSilence)
{
    // A silent input keeps the carriers off even when keys and the running transport would make
    // the text voice speak.
    for (const bool busy : { false, true })
    {
        auto instance = dryVocoder (1);
        instance->setParameter (0, "rummix", 0.5f);   // a reverb of silence is silence too

        if (busy)
        {
            instance->transport().setTempo (120.0);
            instance->transport().start();
            instance->noteOn (0, 60, 100);
        }

        const auto out = play (*instance, 48000);
        size_t nonZero = 0;

        for (const float v : out)
            nonZero += v != 0.0f ? 1 : 0;

        EXPECT_EQ (nonZero, 0u) << (busy ? "playing, key held" : "stopped");
    }
}

struct BandShares
{
    double total, low, around300, around700, high;
};

// Hann-windowed power of the output in 4096-sample frames, summed per band.
BandShares bandShares (const std::vector<float>& x, size_t from, size_t to)
{
    constexpr size_t frame = 4096;
    BandShares s {};
    double lowE = 0.0, f1iE = 0.0, midE = 0.0, highE = 0.0;

    for (size_t start = from; start + frame <= to; start += frame)
    {
        for (size_t bin = 1; bin < frame / 2; ++bin)
        {
            const double hz = (double) bin * rate / frame;

            if (hz > 5000.0)
                break;

            double re = 0.0, im = 0.0;

            for (size_t i = 0; i < frame; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / frame);
                const double v = w * x[start + i];
                const double ph = 2.0 * pi * (double) (bin * i % frame) / frame;
                re += v * std::cos (ph);
                im -= v * std::sin (ph);
            }

            const double power = re * re + im * im;
            s.total += power;
            lowE += hz >= 100.0 && hz < 1000.0 ? power : 0.0;
            f1iE += hz >= 200.0 && hz < 360.0 ? power : 0.0;
            midE += hz >= 550.0 && hz < 900.0 ? power : 0.0;
            highE += hz >= 1800.0 && hz < 3000.0 ? power : 0.0;
        }
    }

    s.low = lowE / s.total;
    s.around300 = f1iE / s.total;
    s.around700 = midE / s.total;
    s.high = highE / s.total;
    return s;
}

TEST (Vocoder, TextVowelsShapeTheSpectrum)
{
    // /a/ has its first formant at about 760 Hz, /i/ at about 280 Hz: the vocoded vowels must put
    // their weight where their own first formant lies. (The second formants, 1300 against 2250 Hz,
    // sit among weak high harmonics of a low carrier in narrow bands, too close to tell apart.)
    BandShares shares[2] {};
    const char* texts[2] { "a a a a a a a a", "i i i i i i i i" };

    for (int v = 0; v < 2; ++v)
    {
        auto instance = dryVocoder (0);
        setText (*instance, texts[v]);
        instance->setParameter (0, "bands", 40.0f);
        instance->setParameter (0, "gate", 1.0f);
        instance->setParameter (0, "sibilans", 0.0f);
        instance->transport().setTempo (120.0);
        instance->transport().start();

        const auto out = play (*instance, 48000 + 8 * 4096);
        float peak = 0.0f;

        for (const float s : out)
            peak = std::max (peak, std::abs (s));

        EXPECT_GT (peak, 0.05f) << texts[v];
        shares[v] = bandShares (out, 24000, out.size());
    }

    const auto& a = shares[0];
    const auto& i = shares[1];
    std::ostringstream shown;
    shown << "shares of the power at 200-360 Hz, 550-900 Hz, 1.8-3 kHz: a " << a.around300 << " " << a.around700
          << " " << a.high << ", i " << i.around300 << " " << i.around700 << " " << i.high;

    EXPECT_GT (a.around700, 10.0 * i.around700) << shown.str();
    EXPECT_GT (i.around300, 2.0 * a.around300) << shown.str();
    EXPECT_GT (a.around700, a.around300) << shown.str();
    EXPECT_GT (i.around300, i.around700) << shown.str();
}

} // namespace
} // namespace morvanta::lv2test
