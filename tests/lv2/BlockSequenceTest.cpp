// Every sample rate a host may run at, cut into every block size a host may choose, with empty
// run() calls in between, as hosts splitting their cycles at automation points and loop ends do.

#include "Validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace morvanta::lv2test
{
namespace
{

constexpr uint32_t maximumBlock = 4096;

struct Sequence
{
    std::string name;
    std::function<uint32_t (int block)> size;
};

std::vector<Sequence> sequences()
{
    std::vector<Sequence> all;

    for (const uint32_t n : { 1u, 17u, 64u, 333u, 512u, maximumBlock })
        all.push_back ({ "blocks of " + std::to_string (n), [n] (int) { return n; } });

    // Anything from one frame to the maximum, the ends more often than chance would give them.
    auto rng = std::make_shared<std::mt19937> (20240611);
    all.push_back ({ "varying blocks", [rng] (int)
    {
        const auto pick = (*rng)() % 10;
        return pick == 0 ? 1u : pick == 1 ? maximumBlock : 1u + (uint32_t) ((*rng)() % maximumBlock);
    } });

    return all;
}

// Notes, audio input and the host transport, scheduled in frames so every sequence plays the
// same music however it is cut.
class Score
{
public:
    explicit Score (double sampleRate) : rate (sampleRate), noise (7) {}

    // Queues what falls into [at, at + frames) and fills the input.
    void before (Instance& instance, uint64_t at, uint32_t frames)
    {
        const auto second = (uint64_t) rate;
        auto& transport = instance.transport();

        if (at == 0)
        {
            transport.setTempo (128.0);
            transport.start();
        }

        const auto crossed = [&] (uint64_t frame) { return frame >= at && frame < at + frames; };

        // A transport change goes with the block it happens in.
        if (crossed (second / 3))
            transport.setTempo (77.0);

        if (crossed (second / 2))
            transport.locate (31.5);

        if (crossed (second * 4 / 5))
            transport.stop();

        for (uint64_t k = 0; k < 12; ++k)
        {
            const uint64_t on = k * second / 12, off = on + second / 20;

            if (crossed (on))
                instance.noteOn ((uint32_t) (on - at), 45 + (int) (k * 5 % 24), 100);

            if (crossed (off))
                instance.noteOff ((uint32_t) (off - at), 45 + (int) (k * 5 % 24));
        }

        std::uniform_real_distribution<float> level (-0.3f, 0.3f);

        for (size_t ch = 0; ch < instance.numInputs(); ++ch)
            for (uint32_t i = 0; i < frames; ++i)
                instance.input (ch)[i] = level (noise);
    }

private:
    double rate;
    std::mt19937 noise;
};

class AtEveryRate : public ::testing::TestWithParam<double>
{
};

TEST_P (AtEveryRate, EveryBlockSequenceWithEmptyRunsBetween)
{
    const double rate = GetParam();
    const auto& presets = info().presets;
    ASSERT_FALSE (presets.empty());
    int p = 0;

    for (const auto& sequence : sequences())
    {
        // A different preset for each sequence, so the rates meet many effect settings.
        const auto& preset = presets[(size_t) (p++ * 29 + (int) rate / 1000) % presets.size()];
        SCOPED_TRACE (sequence.name + " with " + preset.label);

        Rig rig (rate, maximumBlock);
        rig->restoreState (State::fromPreset (world(), preset.uri));
        Score score (rate);

        const auto length = std::max ((uint64_t) rate, (uint64_t) maximumBlock * 6);
        uint64_t done = 0;

        for (int b = 0; done < length; ++b)
        {
            const auto n = (uint32_t) std::min<uint64_t> (sequence.size (b), length - done);
            score.before (*rig, done, n);
            rig.run (n);
            done += n;

            if (b == 0)
            {
                EXPECT_EQ (rig->latency(), expectedLatency (rate)) << "after the first run()";
            }

            // An empty run between every two blocks, now and then carrying an event.
            if (b % 5 == 2)
                rig->setParameter (0, "formant", (float) (b % 7) - 3.0f);

            rig.run (0);
        }

        EXPECT_EQ (rig->latency(), expectedLatency (rate));
        EXPECT_GT (rig.signal.peak, 0.01f) << "nothing was heard";
        expectClean (rig);
    }
}

INSTANTIATE_TEST_SUITE_P (Lv2, AtEveryRate, ::testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                          [] (const auto& p) { return "Hz" + std::to_string ((int) p.param); });

} // namespace
} // namespace morvanta::lv2test
