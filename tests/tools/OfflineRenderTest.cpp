#include "MidiFileBytes.h"
#include "OfflineRender.h"

#include "params/ParamTable.h"
#include "processor/MorvantaProcessor.h"
#include "text/PhraseParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace morvanta;
using namespace morvanta::render;
using namespace morvanta::render::test;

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

// A format 1 song at 120 BPM that slows to 60 at beat 2: key 60 from beat 1 (0.5 s), key 62 from
// beat 3 (2 s), each for half a beat; the tempo track ends at beat 4 (3 s).
Bytes twoNoteSong (bool secondNote)
{
    Track tempo;
    tempo.tempo (0, 500000).tempo (960, 1000000).end (960);

    Track voice;
    voice.at (480, { 0x90, 60, 100 }).at (240, { 0x80, 60, 0 });

    if (secondNote)
        voice.at (720, { 0x90, 62, 100 }).at (240, { 0x80, 62, 0 });

    voice.end (0);
    return midiFile (1, 480, { tempo, voice });
}

// Where the song's notes sound: the first at its sample, and the second where the render with it
// first departs from the render without it.
TEST_F (OfflineRenderTest, SongNotesSoundAtTheirTimesOnTheSongsTempoMap)
{
    const auto write = [this] (const char* name, const Bytes& bytes)
    {
        EXPECT_TRUE (file (name).replaceWithData (bytes.data(), bytes.size()));
        return file (name).getFullPathName().toStdString();
    };

    const auto both = write ("both.mid", twoNoteSong (true));
    const auto first = write ("first.mid", twoNoteSong (false));

    const struct { Args extra; int firstOnset; int secondOnset; int length; } cases[] {
        { { "--block", "256" }, 24000, 96000, 240000 },     // to the song's end at 3 s, and 2 s more
        { { "--block", "37" }, 24000, 96000, 240000 },
        { { "--block", "8192", "--rate", "44100" }, 22050, 88200, 220500 },
        { { "--bpm", "60" }, 48000, 144000, 288000 },       // ticks at 60 BPM: the song ends at 4 s
        { { "--seconds", "2.5" }, 24000, 96000, 120000 },
        { { "--bars", "1" }, 24000, 96000, 144000 },        // 4 beats on the song's map: 3 s
    };

    for (const auto& c : cases)
    {
        auto args = c.extra;
        args.insert (args.end(), { "--stopped" });

        auto withBoth = args;
        withBoth.insert (withBoth.end(), { "--midi", both });
        const auto a = renderAudio (withBoth);

        auto withFirst = args;
        withFirst.insert (withFirst.end(), { "--midi", first });
        const auto b = renderAudio (withFirst);

        ASSERT_EQ (a.getNumSamples(), c.length) << joined (c.extra);
        ASSERT_EQ (b.getNumSamples(), c.length) << joined (c.extra);
        EXPECT_EQ (firstSound (a), c.firstOnset) << joined (c.extra);

        int departs = -1;

        for (int i = 0; i < a.getNumSamples() && departs < 0; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    departs = i;

        EXPECT_EQ (departs, c.secondOnset) << joined (c.extra);
        EXPECT_GT (a.getMagnitude (0, c.secondOnset, std::min (4800, c.length - c.secondOnset)), 0.01f) << joined (c.extra);
    }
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

// --set uttal=Regler reads the text with the rules, whatever the preset's pronunciation was.
TEST_F (OfflineRenderTest, PronunciationSetByNameRereadsTheText)
{
    const char* text = "you give me one night";
    const auto phrase = [] (const MorvantaProcessor& p)
    {
        return std::string ((const char*) &p.getScratchPhrase(), sizeof (Phrase));
    };

    MorvantaProcessor rulesViaTool, dictionaryViaTool;
    applyOptions (rulesViaTool, parseArguments ({ "--text", text, "--set", "lang=English", "--set", "uttal=Regler",
                                                  "--bars", "1", "-o", "x.wav" }).options);
    applyOptions (dictionaryViaTool, parseArguments ({ "--text", text, "--set", "lang=English", "--bars", "1", "-o", "x.wav" }).options);

    auto rules = std::make_unique<Phrase>(), dictionary = std::make_unique<Phrase>();
    parsePhrase (text, true, Pronunciation::rules, *rules, nullptr);
    parsePhrase (text, true, Pronunciation::dictionary, *dictionary, nullptr);

    EXPECT_EQ (phrase (rulesViaTool), std::string ((const char*) rules.get(), sizeof (Phrase)));
    EXPECT_EQ (phrase (dictionaryViaTool), std::string ((const char*) dictionary.get(), sizeof (Phrase)));
    EXPECT_NE (phrase (rulesViaTool), phrase (dictionaryViaTool));
}

TEST_F (OfflineRenderTest, FailedRenderLeavesNoFileAndKeepsAnOlderOne)
{
    writeSine (file ("sine44.wav"), 44100.0, 1, 0.2);
    writeSine (file ("three.wav"), 48000.0, 3, 0.2);
    ASSERT_TRUE (file ("text.wav").replaceWithText ("not audio"));

    const auto song = twoNoteSong (true);
    ASSERT_TRUE (file ("cut.mid").replaceWithData (song.data(), song.size() - 3));
    // An hour and 102 s at 60 BPM; the render adds its tail.
    const auto long_ = midiFile (0, 480, { Track().tempo (0, 1000000).at (0, { 0x90, 60, 100 }).end (3702 * 480) });
    ASSERT_TRUE (file ("long.mid").replaceWithData (long_.data(), long_.size()));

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
        { { "--midi", path ("missing.mid") }, "out.wav", 1,
          "cannot read \"" + file ("missing.mid").getFullPathName() + "\": no such file" },
        { { "--midi", path ("text.wav") }, "out.wav", 1,
          "cannot read \"" + file ("text.wav").getFullPathName() + "\": not a Standard MIDI File" },
        { { "--midi", path ("cut.mid") }, "out.wav", 1,
          "cannot read \"" + file ("cut.mid").getFullPathName() + "\": truncated: track 2 ends after the file" },
        { { "--midi", path ("long.mid") }, "out.wav", 2,
          "the render of \"" + file ("long.mid").getFullPathName()
              + "\" would last 3704.0 s, longer than the 3600 s limit; give --seconds or --bars to render its beginning" },
        { {}, "no-such-folder/out.wav", 1,
          "cannot write \"" + file ("no-such-folder/out.wav").getFullPathName() + "\": folder \""
              + file ("no-such-folder").getFullPathName() + "\" does not exist" },
    };

    ASSERT_TRUE (file ("out.wav").replaceWithText ("an earlier render"));
    const auto before = filesInDir();

    for (const auto& c : cases)
    {
        // A song's length is its own.
        auto args = c.args;

        if (std::find (args.begin(), args.end(), "--midi") == args.end())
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
    const AutomationSchedule schedule ({ { 8.0, three }, { 1.0, loud }, { 8.0, two } }, TempoMap (120.0), 48000.0);

    ASSERT_EQ (schedule.events().size(), 3u);
    EXPECT_EQ (schedule.events()[0].sample, 24000);
    EXPECT_EQ (schedule.events()[1].sample, 192000);
    EXPECT_EQ (schedule.events()[1].setting.value, 3.0f);
    EXPECT_EQ (schedule.events()[2].setting.value, 2.0f) << "given later, applied later";
    EXPECT_EQ (schedule.nextAfter (0), 24000);
    EXPECT_EQ (schedule.nextAfter (24000), 192000);
    EXPECT_EQ (schedule.nextAfter (192000), std::numeric_limits<juce::int64>::max());

    MorvantaProcessor processor;
    // A song's tempo change moves the beat as it moves the song's notes: 4 beats at 120, then 60.
    TempoMap song (120.0);
    song.addAtBeat (4.0, 60.0);
    EXPECT_EQ (AutomationSchedule ({ { 8.0, two } }, song, 48000.0).events()[0].sample, 96000 + 192000);

    AutomationSchedule live ({ { 8.0, three }, { 8.0, two } }, TempoMap (120.0), 48000.0);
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
