#include "../support/ProcessorHarness.h"

#include "params/ParamTable.h"
#include "params/Presets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace morvanta;

// A host bouncing a track renders at whatever block size it likes, and the bounce must be what
// the user heard: the same notes, transport, parameters and input give the same samples at every
// block size, fixed or changing from block to block.
namespace
{

constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr int kReferenceBlock = 256;
constexpr float kTolerance = 1.0e-6f;   // -120 dBFS

struct Note
{
    int key;
    double startBeats, lengthBeats;
};

// Presses off the chunk grid, overlapping keys, a key struck again, a gap with no key held.
const Note notes[] {
    { 57, 0.0, 1.4 }, { 60, 1.3, 0.9 }, { 64, 1.71, 1.2 }, { 60, 2.33, 0.31 }, { 55, 3.9, 0.77 }, { 62, 4.83, 1.5 },
};

struct MidiAt
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// With `playing`, a player's hands too: velocities from soft to hard, the pitch wheel swept and
// flicked off the chunk grid, the mod wheel, the sustain pedal down and up, a reset of them all.
std::vector<MidiAt> noteEvents (bool playing)
{
    std::vector<MidiAt> list;
    const double samplesPerBeat = 60.0 / kBpm * kRate;
    int velocity = 20;

    for (const auto& n : notes)
    {
        list.push_back ({ std::llround (n.startBeats * samplesPerBeat),
                          juce::MidiMessage::noteOn (1, n.key, (juce::uint8) (playing ? velocity : 100)) });
        list.push_back ({ std::llround ((n.startBeats + n.lengthBeats) * samplesPerBeat), juce::MidiMessage::noteOff (1, n.key) });
        velocity += 21;
    }

    if (playing)
    {
        for (int i = 0; i < 300; ++i)
            list.push_back ({ 1001 + i * 397, juce::MidiMessage::pitchWheel (1, 8192 + (int) (8000.0 * std::sin (i * 0.05))) });

        list.push_back ({ 40013, juce::MidiMessage::pitchWheel (1, 0) });
        list.push_back ({ 20011, juce::MidiMessage::controllerEvent (1, 1, 127) });
        list.push_back ({ 70003, juce::MidiMessage::controllerEvent (1, 1, 40) });
        list.push_back ({ 30007, juce::MidiMessage::controllerEvent (1, 64, 127) });
        list.push_back ({ 90001, juce::MidiMessage::controllerEvent (1, 64, 0) });
        list.push_back ({ 110017, juce::MidiMessage::controllerEvent (1, 121, 0) });
    }

    std::stable_sort (list.begin(), list.end(), [] (const MidiAt& a, const MidiAt& b) { return a.sample < b.sample; });
    return list;
}

// A voice-like test signal: a glottal buzz gliding between 110 and 190 Hz through three formant
// resonators that move from vowel to vowel, spoken in syllables with short pauses and a breath of
// noise. Written to a WAV file and read back, as a user's recording arrives.
std::vector<float> voiceRecording (int numSamples)
{
    struct Vowel { float f1, f2, f3; };
    const Vowel vowels[] { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 440, 1020, 2240 }, { 300, 870, 2240 } };

    std::vector<float> x ((size_t) numSamples);
    double phase = 0.0;
    float y[3][2] {};
    juce::Random noise (17);

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / kRate;
        const double f0 = 150.0 + 40.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t) + 3.0 * std::sin (37.0 * t);
        phase += f0 / kRate;
        phase -= std::floor (phase);
        const auto pulse = (float) (phase < 0.4 ? std::sin (juce::MathConstants<double>::pi * phase / 0.4) : 0.0);

        const int syllable = (int) (t / 0.23);
        const double within = t - syllable * 0.23;
        const auto envelope = (float) (within < 0.17 ? std::sin (juce::MathConstants<double>::pi * within / 0.17) : 0.0);
        const Vowel& v = vowels[syllable % 5];
        float s = pulse + 0.05f * (noise.nextFloat() * 2.0f - 1.0f);
        float out = 0.0f;

        for (int k = 0; k < 3; ++k)
        {
            const float f = k == 0 ? v.f1 : k == 1 ? v.f2 : v.f3;
            const float r = std::exp (-juce::MathConstants<float>::pi * 90.0f / (float) kRate);
            const float b = 2.0f * r * std::cos (juce::MathConstants<float>::twoPi * f / (float) kRate);
            const float o = (1.0f - r) * s + b * y[k][0] - r * r * y[k][1];
            y[k][1] = y[k][0];
            y[k][0] = o;
            out += o / (float) (k + 1);
        }

        x[(size_t) i] = 0.3f * envelope * out;
    }

    juce::TemporaryFile file (".wav");

    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.getFile().createOutputStream().release(),
                                                                              kRate, 1, 32, {}, 0));
        const float* channels[] { x.data() };
        EXPECT_TRUE (writer != nullptr && writer->writeFromFloatArrays (channels, 1, numSamples));
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.getFile().createInputStream().release(), true));
    std::vector<float> back ((size_t) numSamples, 0.0f);

    if (reader == nullptr)
    {
        ADD_FAILURE() << "the recording did not read back";
        return back;
    }

    float* dest[] { back.data() };
    reader->read (dest, 1, 0, numSamples);
    return back;
}

struct Scene
{
    const char* label;
    const char* group;    // UTF-8
    int ofGroup;          // 0 the group's first preset, -1 its last
    std::vector<std::pair<P, float>> settings;
    bool input;
    bool sampleBySample;  // also rendered one sample per block (slow: only a few scenes)
    bool playing = false; // velocities, wheels and the sustain pedal besides the notes
};

int presetIndex (const Scene& s)
{
    const auto group = juce::String::fromUTF8 (s.group);
    const auto& presets = factoryPresets();
    int first = -1, last = -1;

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        if (presets[(size_t) i].group == group)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    }

    return s.ofGroup < 0 ? last : first;
}

const std::vector<std::pair<P, float>> everyEffect {
    { P::drive, 0.3f }, { P::ring, 0.35f }, { P::ringhz, 230.0f }, { P::crush, 0.25f }, { P::tone, 3.0f },
    { P::tonemix, 0.6f }, { P::korn, 0.45f }, { P::ekomix, 0.4f }, { P::ekofb, 0.55f }, { P::plat, 0.5f },
    { P::rummix, 0.5f }, { P::rumsize, 0.85f }, { P::shimmer, 0.8f }, { P::width, 0.6f }, { P::vol, 6.0f },
    { P::vibrato, 0.6f }, { P::flfo, 0.4f }, { P::kor, 4.0f }, { P::kormix, 0.7f },
};

std::vector<std::pair<P, float>> withVocoder (std::vector<std::pair<P, float>> values)
{
    values.insert (values.end(), { { P::route, 1.0f }, { P::tone, 4.0f }, { P::bandrytm, 0.7f }, { P::bandhits, 5.0f },
                                   { P::sibilans, 0.5f }, { P::bands, 24.0f } });
    return values;
}

const Scene scenes[] {
    { "RobotFirst", "ROBOT", 0, {}, false, true },
    { "RobotLast", "ROBOT", -1, {}, false, false },
    { "VocoderFirst", "VOCODER", 0, {}, false, false },
    { "VocoderLast", "VOCODER", -1, {}, false, false },
    { "TalkboxFirst", "TALKBOX", 0, {}, false, false },
    { "TalkboxLast", "TALKBOX", -1, {}, false, false },
    { "AutotuneFirst", "AUTOTUNE", 0, {}, false, false },
    { "AutotuneLast", "AUTOTUNE", -1, {}, false, true },
    { "KorFirst", "K\xc3\x96R", 0, {}, false, false },
    { "KorLast", "K\xc3\x96R", -1, {}, false, false },
    { "MegafonFirst", "MEGAFON", 0, {}, false, false },
    { "MegafonLast", "MEGAFON", -1, {}, false, false },
    { "SpokeFirst", "SP\xc3\x96KE", 0, {}, false, false },
    { "SpokeLast", "SP\xc3\x96KE", -1, {}, false, false },
    { "MonsterFirst", "MONSTER", 0, {}, false, false },
    { "MonsterLast", "MONSTER", -1, {}, false, false },
    { "ChipFirst", "CHIP", 0, {}, false, false },
    { "ChipLast", "CHIP", -1, {}, false, false },
    { "RaveFirst", "RAVE", 0, {}, false, false },
    { "RaveLast", "RAVE", -1, {}, false, false },
    { "AcidFirst", "ACID", 0, {}, false, false },
    { "AcidLast", "ACID", -1, {}, false, false },
    { "FrysFirst", "FRYS", 0, {}, false, true },
    { "FrysLast", "FRYS", -1, {}, false, false },
    { "FrasWithSwing", "RAVE", 0, { { P::play, 1.0f }, { P::swing, 0.45f } }, false, false },
    { "VocoderWithInput", "VOCODER", 0, { { P::input, 1.0f } }, true, true },
    { "EveryEffect", "ROBOT", 0, everyEffect, false, true },
    { "EveryEffectVocoder", "VOCODER", 0, withVocoder (everyEffect), false, false },
    { "KeyboardPlayer", "TALKBOX", 0, { { P::bend, 12.0f }, { P::anslag, 1.0f }, { P::vibrato, 0.3f } }, false, true, true },
    { "KeyboardPlayerTangent", "AUTOTUNE", -1, { { P::play, 2.0f }, { P::anslag, 0.6f }, { P::kor, 9.0f } }, false, false, true },
};

struct Blocks
{
    const char* label;
    int size;   // 0: a seeded sequence of sizes from 1 to 4096, with runs of tiny and empty blocks
};

const Blocks blockSizes[] { { "64", 64 }, { "999", 999 }, { "4096", 4096 }, { "varying", 0 } };

std::vector<int> sizesFor (int size, int total)
{
    std::vector<int> sizes;
    juce::Random random (20240611);

    for (int done = 0; done < total;)
    {
        int n = size;

        if (size == 0)
        {
            const auto k = sizes.size() % 9;
            n = k == 4 ? 0 : 1 + random.nextInt (k == 2 || k == 6 ? 40 : 4096);
        }

        n = std::min (n, total - done);
        sizes.push_back (n);
        done += n;
    }

    return sizes;
}

struct Stereo
{
    std::vector<float> l, r;
};

void set (MorvantaProcessor& p, P id, float value)
{
    auto* param = p.apvts.getParameter (paramDef (id).id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The host's side: a position for every block from its first sample, the notes at their samples,
// the recording on both input channels.
Stereo render (const Scene& scene, const std::vector<int>& sizes, const std::vector<float>& input)
{
    MorvantaProcessor p;
    p.loadPreset (presetIndex (scene));

    for (const auto& [id, value] : scene.settings)
        set (p, id, value);

    ScriptedPlayHead head;
    p.setPlayHead (&head);
    const int maxBlock = std::max (1, *std::max_element (sizes.begin(), sizes.end()));
    p.setRateAndBufferSizeDetails (kRate, maxBlock);
    p.prepareToPlay (kRate, maxBlock);

    const auto events = noteEvents (scene.playing);
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    Stereo out;
    juce::int64 pos = 0;

    for (const int n : sizes)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        block.clear();

        if (scene.input)
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (input.begin() + pos, n, block.getWritePointer (ch));

        midi.clear();

        for (const auto& e : events)
            if (e.sample >= pos && e.sample < pos + n)
                midi.addEvent (e.message, (int) (e.sample - pos));

        head.reportOnce (kBpm, (double) pos / kRate * kBpm / 60.0, true);
        p.processBlock (block, midi);

        out.l.insert (out.l.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        out.r.insert (out.r.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
        pos += n;
    }

    p.setPlayHead (nullptr);
    return out;
}

// The largest difference over both channels and where it is.
std::pair<float, size_t> largestDifference (const Stereo& a, const Stereo& b)
{
    float worst = 0.0f;
    size_t at = 0;

    for (size_t i = 0; i < a.l.size(); ++i)
    {
        const float d = std::max (std::abs (a.l[i] - b.l[i]), std::abs (a.r[i] - b.r[i]));

        if (! (d <= worst))   // NaN counts as the worst
        {
            worst = d;
            at = i;
        }
    }

    return { worst, at };
}

// Names the scene in test listings instead of dumping its bytes.
void PrintTo (const Scene& scene, std::ostream* os)
{
    *os << scene.label;
}

class BlockSize : public testing::TestWithParam<Scene>
{
};

} // namespace

TEST_P (BlockSize, EveryBlockSizeRendersTheSameSamples)
{
    const Scene& scene = GetParam();
    const int total = (int) (3.0 * kRate);
    const int shortTotal = (int) (2.0 * kRate);
    const auto input = scene.input ? voiceRecording (total) : std::vector<float>();

    const auto reference = render (scene, sizesFor (kReferenceBlock, total), input);
    const float peak = *std::max_element (reference.l.begin(), reference.l.end());
    ASSERT_GT (peak, 0.01f) << "a silent reference proves nothing";

    std::vector<Blocks> runs (std::begin (blockSizes), std::end (blockSizes));

    if (scene.sampleBySample)
        runs.push_back ({ "1", 1 });

    for (const auto& blocks : runs)
    {
        const int length = blocks.size == 1 ? shortTotal : total;
        const auto other = render (scene, sizesFor (blocks.size, length), input);
        ASSERT_EQ ((int) other.l.size(), length);

        Stereo head { { reference.l.begin(), reference.l.begin() + length }, { reference.r.begin(), reference.r.begin() + length } };
        const auto [worst, at] = largestDifference (head, other);
        EXPECT_LE (worst, kTolerance) << "blocks of " << blocks.label << ": " << juce::Decibels::gainToDecibels (worst, -400.0f)
                                      << " dBFS at sample " << at;
    }
}

INSTANTIATE_TEST_SUITE_P (Scenes, BlockSize, testing::ValuesIn (scenes),
                          [] (const testing::TestParamInfo<Scene>& scene) { return std::string (scene.param.label); });
