#include "OfflineRender.h"

#include "params/ParamTable.h"
#include "processor/MorvantaProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace morvanta;
using namespace morvanta::render;

namespace
{

using Args = std::vector<std::string>;

struct Wav
{
    double sampleRate = 0.0;
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> audio;
};

std::optional<Wav> readWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return std::nullopt;

    Wav wav;
    wav.sampleRate = reader->sampleRate;
    wav.channels = (int) reader->numChannels;
    wav.bits = (int) reader->bitsPerSample;
    wav.isFloat = reader->usesFloatingPointData;
    wav.audio.setSize (wav.channels, (int) reader->lengthInSamples);
    reader->read (&wav.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return wav;
}

// One sine per channel, at hz times the channel number.
void writeSine (const juce::File& file, double rate, int channels, double seconds, float hz = 220.0f, float level = 0.5f)
{
    juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, level * std::sin (2.0f * juce::MathConstants<float>::pi * hz * (float) (ch + 1) * (float) i / (float) rate));

    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), rate,
                                                                             (unsigned) channels, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

std::string joined (const Args& args)
{
    std::string out;

    for (const auto& a : args)
        out += (out.empty() ? "" : " ") + a;

    return out;
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));

    return peak;
}

// The first sample of any channel that is not exactly zero, or -1.
int firstSound (const juce::AudioBuffer<float>& audio)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (audio.getSample (ch, i) != 0.0f)
                return i;

    return -1;
}

class OfflineRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile ("morvanta-render-test");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const char* name) const { return dir.getChildFile (name); }

    // Parses as the tool does, writing to out.wav in the test's folder.
    RenderOutcome render (Args args, const char* outName = "out.wav")
    {
        args.insert (args.end(), { "-o", file (outName).getFullPathName().toStdString() });
        const auto parsed = parseArguments (args);
        EXPECT_TRUE (parsed.ok()) << parsed.error;
        return renderToFile (parsed.options);
    }

    // Renders and reads the result back; fails the test on any error.
    juce::AudioBuffer<float> renderAudio (const Args& args)
    {
        const auto outcome = render (args);
        EXPECT_TRUE (outcome.ok()) << outcome.error;
        const auto wav = readWav (file ("out.wav"));
        EXPECT_TRUE (wav.has_value());
        return wav ? wav->audio : juce::AudioBuffer<float>();
    }

    juce::Array<juce::File> filesInDir() const
    {
        auto files = dir.findChildFiles (juce::File::findFilesAndDirectories, false);
        files.sort();
        return files;
    }

    juce::File dir;
};

} // namespace

TEST_F (OfflineRenderTest, FirstPresetForOneBarIsAFloatStereoWavOfTwoSeconds)
{
    const auto outcome = render ({ "--bars", "1" });
    ASSERT_TRUE (outcome.ok()) << outcome.error;
    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.numSamples, 96000);
    EXPECT_DOUBLE_EQ (outcome.seconds, 2.0);
    EXPECT_EQ (outcome.file, file ("out.wav"));

    const auto wav = readWav (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->sampleRate, 48000.0);
    EXPECT_EQ (wav->channels, 2);
    EXPECT_EQ (wav->bits, 32);
    EXPECT_TRUE (wav->isFloat);
    ASSERT_EQ (wav->audio.getNumSamples(), 96000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < wav->audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (wav->audio.getSample (ch, i))) << "channel " << ch << " sample " << i;

    EXPECT_GT (peakOf (wav->audio), 0.01f);
    EXPECT_EQ (outcome.peak, peakOf (wav->audio));
    EXPECT_EQ (filesInDir().size(), 1);

    EXPECT_TRUE (summaryLine (outcome, 48000).startsWith (file ("out.wav").getFullPathName() + ": 2.000 s, 48000 Hz, peak "));
}

TEST_F (OfflineRenderTest, StoppedTransportSoundsOnlyWithNotes)
{
    const struct { Args args; bool audible; } cases[] {
        { { "--stopped", "--bars", "1" }, false },
        { { "--stopped", "--note", "60:0:2", "--bars", "1" }, true },
        { { "--stopped", "--note", "60:0:2", "--bars", "1", "--rate", "44100", "--block", "1000" }, true },
        { { "--bpm", "90", "--bars", "1" }, true },
    };

    for (const auto& c : cases)
    {
        const auto audio = renderAudio (c.args);
        const float peak = peakOf (audio);

        if (c.audible)
            EXPECT_GT (peak, 0.01f) << joined (c.args);
        else
            EXPECT_EQ (peak, 0.0f) << joined (c.args);
    }
}

// The first sample that is not zero is the note's own: the voice starts at its event, and the
// limiter's lookahead is removed as a host compensating the reported latency would.
TEST_F (OfflineRenderTest, NotesStartAtTheirSampleWhateverTheBlockSize)
{
    const auto onset = [this] (const char* bpm, const char* note, const char* block)
    {
        const auto audio = renderAudio ({ "--stopped", "--bpm", bpm, "--note", note, "--block", block, "--seconds", "1.2" });
        return firstSound (audio);
    };

    const int reference = onset ("120", "60:1:1", "256");
    ASSERT_EQ (reference, 24000);

    const struct { const char* bpm; const char* note; const char* block; int samplesLater; } cases[] {
        { "120", "60:1:1", "1000", 0 },
        { "120", "60:1:1", "37", 0 },
        { "120", "60:1:1", "8192", 0 },
        { "120", "60:1.3:1", "256", 7200 },   // 0.3 beats of 24000 samples
        { "120", "60:1.3:1", "1", 7200 },
        { "90", "60:1:1", "256", 8000 },      // a beat of 32000 samples
    };

    for (const auto& c : cases)
        EXPECT_EQ (onset (c.bpm, c.note, c.block), reference + c.samplesLater)
            << "--bpm " << c.bpm << " --note " << c.note << " --block " << c.block;
}

TEST_F (OfflineRenderTest, MicInputChosenByItsTextFeedsTheVoice)
{
    writeSine (file ("sine.wav"), 48000.0, 1, 1.0);
    const Args input { "--input", file ("sine.wav").getFullPathName().toStdString() };

    const auto withInput = [&] (Args args)
    {
        args.insert (args.end(), input.begin(), input.end());
        args.insert (args.end(), { "--stopped", "--seconds", "1.5", "--set", "route=Direkt" });
        return renderAudio (args);
    };

    // Stopped and without notes the text voice is silent; the input alone makes it sound.
    EXPECT_EQ (peakOf (withInput ({ "--set", "input=Text" })), 0.0f);

    const auto mic = withInput ({ "--set", "input=Mik / sp\xc3\xa5r" });
    const int during = 24000, after = 60000;
    EXPECT_GT (mic.getMagnitude (0, during, 4800), 0.01f);

    // The input file ends at 1 s and silence follows: what remains is the voice's tail, well below
    // the level while the input played.
    EXPECT_LT (mic.getMagnitude (0, after, mic.getNumSamples() - after), 0.5f * mic.getMagnitude (0, during, 4800));
}

TEST_F (OfflineRenderTest, PresetTextAndParametersReachTheProcessorInOrder)
{
    const auto parsed = parseArguments ({ "--preset", "K\xc3\x96R - Katedral av Betong", "--text", "h\xc3\xa4r \xc3\xa4r vi",
                                          "--set", "route=Vocoder", "--set", "input=Mik / sp\xc3\xa5r", "--set", "div=1/8 T",
                                          "--set", "vol=-6.5", "--set", "frys=on", "--set", "hits=3", "--bars", "1",
                                          "-o", "unused.wav" });
    ASSERT_TRUE (parsed.ok()) << parsed.error;

    MorvantaProcessor processor;
    applyOptions (processor, parsed.options);

    EXPECT_EQ (processor.currentPreset.load(), 69);
    EXPECT_EQ (processor.getText(), juce::String::fromUTF8 ("h\xc3\xa4r \xc3\xa4r vi"));

    const auto value = [&] (P p)
    {
        auto* param = processor.apvts.getParameter (paramDef (p).id);
        return param->convertFrom0to1 (param->getValue());
    };

    EXPECT_EQ (value (P::route), 1.0f);
    EXPECT_EQ (value (P::input), 1.0f);
    EXPECT_EQ (value (P::div), 2.0f);
    EXPECT_NEAR (value (P::vol), -6.5f, 1.0e-4f);
    EXPECT_EQ (value (P::frys), 1.0f);
    EXPECT_EQ (value (P::hits), 3.0f);
    EXPECT_EQ (value (P::kor), 3.0f);   // the preset's, untouched
}

TEST_F (OfflineRenderTest, LanguageSetAfterTheTextReadsTheTextInThatLanguage)
{
    const char* text = "the weather is nice";

    const auto phonemes = [] (const MorvantaProcessor& p)
    {
        juce::StringArray out;
        const auto& phrase = p.getScratchPhrase();

        for (int s = 0; s < phrase.numSyllables; ++s)
            for (int k = 0; k < phrase.syllables[s].count; ++k)
                out.add (juce::String (phrase.syllables[s].ph[k]));

        return out.joinIntoString (" ");
    };

    MorvantaProcessor viaTool;
    applyOptions (viaTool, parseArguments ({ "--text", text, "--set", "lang=English", "--bars", "1", "-o", "x.wav" }).options);

    MorvantaProcessor englishFirst;
    auto* lang = englishFirst.apvts.getParameter ("lang");
    lang->setValueNotifyingHost (lang->convertTo0to1 (1.0f));
    englishFirst.setText (text, false);

    MorvantaProcessor swedish;
    swedish.setText (text, false);

    EXPECT_EQ (phonemes (viaTool), phonemes (englishFirst));
    EXPECT_NE (phonemes (viaTool), phonemes (swedish));
}

TEST_F (OfflineRenderTest, FailedRenderLeavesNoFileAndKeepsAnOlderOne)
{
    writeSine (file ("sine44.wav"), 44100.0, 1, 0.2);
    writeSine (file ("three.wav"), 48000.0, 3, 0.2);
    ASSERT_TRUE (file ("text.wav").replaceWithText ("not audio"));

    const auto path = [this] (const char* name) { return file (name).getFullPathName().toStdString(); };

    const struct { Args args; const char* out; int exitCode; juce::String error; } cases[] {
        { { "--input", path ("sine44.wav") }, "out.wav", 2,
          "input \"" + file ("sine44.wav").getFullPathName() + "\" is 44100 Hz but the render runs at 48000 Hz (use --rate 44100 or resample it)" },
        { { "--input", path ("three.wav") }, "out.wav", 2,
          "input \"" + file ("three.wav").getFullPathName() + "\" has 3 channels; the input takes mono or stereo" },
        { { "--input", path ("missing.wav") }, "out.wav", 1,
          "cannot read \"" + file ("missing.wav").getFullPathName() + "\": no such file" },
        { { "--input", path ("text.wav") }, "out.wav", 1,
          "cannot read \"" + file ("text.wav").getFullPathName() + "\": not a WAV file" },
        { { "--input", dir.getFullPathName().toStdString() }, "out.wav", 1,
          "cannot read \"" + dir.getFullPathName() + "\": it is a folder" },
        { {}, "no-such-folder/out.wav", 1,
          "cannot write \"" + file ("no-such-folder/out.wav").getFullPathName() + "\": folder \""
              + file ("no-such-folder").getFullPathName() + "\" does not exist" },
    };

    ASSERT_TRUE (file ("out.wav").replaceWithText ("an earlier render"));
    const auto before = filesInDir();

    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.end(), { "--bars", "1" });
        const auto outcome = render (args, c.out);

        EXPECT_FALSE (outcome.ok());
        EXPECT_EQ (outcome.exitCode, c.exitCode) << c.error;
        EXPECT_EQ (outcome.error, c.error);
        EXPECT_EQ (file ("out.wav").loadFileAsString(), "an earlier render") << c.error;
        EXPECT_EQ (filesInDir(), before) << c.error;
    }

    // A render at the input's rate takes it, and replaces the older file.
    const auto outcome = render ({ "--input", path ("sine44.wav"), "--rate", "44100", "--bars", "1" });
    ASSERT_TRUE (outcome.ok()) << outcome.error;
    const auto wav = readWav (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->sampleRate, 44100.0);
    EXPECT_EQ (wav->audio.getNumSamples(), 88200);
}

TEST_F (OfflineRenderTest, InputFeedsBothChannelsThenSilence)
{
    const struct { int channels; } cases[] { { 1 }, { 2 } };

    for (const auto& c : cases)
    {
        writeSine (file ("in.wav"), 48000.0, c.channels, 300.0 / 48000.0);
        const auto source = readWav (file ("in.wav"));
        ASSERT_TRUE (source.has_value());
        ASSERT_EQ (source->audio.getNumSamples(), 300);

        juce::WavAudioFormat format;
        InputFeed feed (std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file ("in.wav").createInputStream().release(), true)));
        juce::AudioBuffer<float> block (2, 256);

        for (const int position : { 0, 256, 512 })
        {
            block.applyGain (0.0f);
            block.setSample (1, 255, 9.0f);   // stale samples must not survive
            feed.read (block, position);

            for (int ch = 0; ch < 2; ++ch)
            {
                const int sourceChannel = std::min (ch, c.channels - 1);

                for (int i = 0; i < 256; ++i)
                {
                    const int at = position + i;
                    const float expected = at < 300 ? source->audio.getSample (sourceChannel, at) : 0.0f;
                    ASSERT_EQ (block.getSample (ch, i), expected) << c.channels << " channels, channel " << ch << ", sample " << at;
                }
            }
        }
    }
}

TEST_F (OfflineRenderTest, PhraseSwitchAtBarThreeByAutomationAndByKeyswitch)
{
    // 120 BPM: bar 3 (beat 8) is 4 s in. Blocks of 333 samples do not meet it, so the renderer
    // must cut one there. No echo or room: nothing of phrase 1 may ring on. The words sound equally
    // long, so the voices' noise stands at the same place when phrase 2 takes over.
    const Args common { "--phrase", "1=vi sus", "--phrase", "2=vi ses",
                        "--set", "ekomix=0", "--set", "rummix=0", "--block", "333", "--bars", "4" };
    const auto with = [&] (Args extra)
    {
        Args args = common;
        args.insert (args.end(), extra.begin(), extra.end());
        return renderAudio (args);
    };

    const auto first = with ({});
    const auto second = with ({ "--set", "fras=2" });
    const auto automated = with ({ "--at", "8:fras=2" });
    const auto keyswitched = with ({ "--note", "1:8:0.25" });
    constexpr int bar3 = 4 * 48000;

    const auto firstDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
    {
        for (int i = from; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;

        return -1;
    };

    ASSERT_EQ (second.getNumSamples(), 8 * 48000);
    ASSERT_GT (second.getMagnitude (bar3, 4 * 48000), 0.01f);

    for (const auto* switched : { &automated, &keyswitched })
    {
        SCOPED_TRACE (switched == &automated ? "--at" : "keyswitch");
        const int change = firstDifference (*switched, first, 0);
        EXPECT_GE (change, bar3) << "phrase 1 up to bar 3";
        EXPECT_LT (change, bar3 + 2 * 6000) << "phrase 2 from the first steps of bar 3";
        EXPECT_EQ (firstDifference (*switched, second, bar3), -1) << "phrase 2 from bar 3 on, as if from the start";
    }
}

TEST (AutomationSchedule, SettingsLandOnTheirSampleInOrder)
{
    const ParamSetting two { (int) P::fras, 2.0f }, three { (int) P::fras, 3.0f }, loud { (int) P::vol, 6.0f };
    const AutomationSchedule schedule ({ { 8.0, three }, { 1.0, loud }, { 8.0, two } }, 120.0, 48000.0);

    ASSERT_EQ (schedule.events().size(), 3u);
    EXPECT_EQ (schedule.events()[0].sample, 24000);
    EXPECT_EQ (schedule.events()[1].sample, 192000);
    EXPECT_EQ (schedule.events()[1].setting.value, 3.0f);
    EXPECT_EQ (schedule.events()[2].setting.value, 2.0f) << "given later, applied later";
    EXPECT_EQ (schedule.nextAfter (0), 24000);
    EXPECT_EQ (schedule.nextAfter (24000), 192000);
    EXPECT_EQ (schedule.nextAfter (192000), std::numeric_limits<juce::int64>::max());

    MorvantaProcessor processor;
    AutomationSchedule live ({ { 8.0, three }, { 8.0, two } }, 120.0, 48000.0);
    live.applyDue (processor, 191999);
    EXPECT_EQ (processor.selectedPhrase(), 0);
    live.applyDue (processor, 192000);
    EXPECT_EQ (processor.selectedPhrase(), 1);
}

TEST (NoteSchedule, EventsLandAtTheirSampleInTheirBlock)
{
    // Given out of order: the later note first.
    const NoteSchedule schedule ({ { 60, 2.0, 1.0 }, { 64, 0.0, 1.0e-6 }, { 60, 1.0, 1.0 } }, 120.0, 48000.0);

    const auto& events = schedule.events();
    ASSERT_EQ (events.size(), 6u);

    const struct { juce::int64 sample; bool on; int key; } expected[] {
        { 0, true, 64 }, { 1, false, 64 },                       // however short, off after on
        { 24000, true, 60 }, { 48000, false, 60 }, { 48000, true, 60 }, { 72000, false, 60 },
    };

    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].sample, expected[i].sample) << i;
        EXPECT_EQ (events[i].message.isNoteOn(), expected[i].on) << i;
        EXPECT_EQ (events[i].message.getNoteNumber(), expected[i].key) << i;
    }

    const auto blockEvents = [&] (juce::int64 start, int n)
    {
        juce::MidiBuffer midi;
        schedule.fillBlock (start, n, midi);
        std::vector<std::pair<int, bool>> out;

        for (const auto meta : midi)
            out.emplace_back (meta.samplePosition, meta.getMessage().isNoteOn());

        return out;
    };

    using Got = std::vector<std::pair<int, bool>>;
    EXPECT_EQ (blockEvents (93 * 256, 256), (Got { { 192, true } }));
    EXPECT_EQ (blockEvents (23744, 256), Got {});                         // ends one sample short
    EXPECT_EQ (blockEvents (24000, 1), (Got { { 0, true } }));
    EXPECT_EQ (blockEvents (187 * 256, 256), (Got { { 128, false }, { 128, true } }));
}

TEST (OfflinePlayHead, ReportsTheTransportInTheFirstBlockOnly)
{
    for (const bool playing : { true, false })
    {
        OfflinePlayHead head (95.0, playing);
        head.beginBlock (0);
        const auto first = head.getPosition();
        ASSERT_TRUE (first.hasValue());
        EXPECT_EQ (first->getBpm().orFallback (0.0), 95.0);
        EXPECT_EQ (first->getPpqPosition().orFallback (-1.0), 0.0);
        EXPECT_EQ (first->getIsPlaying(), playing);

        head.beginBlock (1);
        EXPECT_FALSE (head.getPosition().hasValue());
    }
}
