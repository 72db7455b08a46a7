#include "OfflineRender.h"

#include "params/ParamTable.h"
#include "processor/MorvantaProcessor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>

namespace morvanta::render
{

//==================================================================================================
OfflinePlayHead::OfflinePlayHead (const TempoMap& map, double sampleRate, bool playing) : tempo (map), rate (sampleRate)
{
    for (const auto& s : tempo.segments())
        starts.push_back (std::llround (s.seconds * rate));

    position.setTimeSignature (TimeSignature { 4, 4 });
    position.setIsPlaying (playing);
}

void OfflinePlayHead::beginBlock (juce::int64 startSample) noexcept
{
    const auto after = std::upper_bound (starts.begin(), starts.end(), startSample);
    const int now = std::max (0, (int) (after - starts.begin()) - 1);

    report = now != segment;
    segment = now;

    if (! report)
        return;

    const auto& s = tempo.segments()[(size_t) now];
    const double seconds = (double) startSample / rate;
    const double beat = s.beats + (seconds - s.seconds) * s.bpm / 60.0;
    const auto bar = (juce::int64) std::floor (beat / 4.0);

    position.setBpm (s.bpm);
    position.setPpqPosition (beat);
    position.setPpqPositionOfLastBarStart ((double) bar * 4.0);
    position.setBarCount (bar);
    position.setTimeInSamples (startSample);
    position.setTimeInSeconds (seconds);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> OfflinePlayHead::getPosition() const
{
    if (! report)
        return {};

    return position;
}

juce::int64 OfflinePlayHead::blockEnd (juce::int64 start, int blockSize, juce::int64 total) const noexcept
{
    const auto end = std::min (start + blockSize, total);
    const auto change = std::upper_bound (starts.begin(), starts.end(), start);
    return change == starts.end() ? end : std::min (end, *change);
}

//==================================================================================================
NoteSchedule::NoteSchedule (std::vector<Event> events) : list (std::move (events))
{
    const auto bySample = [] (const Event& a, const Event& b) { return a.sample < b.sample; };
    std::stable_sort (list.begin(), list.end(), bySample);

    // Each note-off ends the earliest sounding note of its channel and key; one that would fall
    // on or before that note's start moves to the sample after it.
    std::vector<std::deque<juce::int64>> sounding (16 * 128);

    for (auto& e : list)
    {
        const auto& m = e.message;

        if (! m.isNoteOnOrOff())
            continue;

        auto& open = sounding[(size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber())];

        if (m.isNoteOn())
        {
            open.push_back (e.sample);
        }
        else if (! open.empty())
        {
            e.sample = std::max (e.sample, open.front() + 1);
            open.pop_front();
        }
    }

    std::stable_sort (list.begin(), list.end(), [] (const Event& a, const Event& b)
    {
        if (a.sample != b.sample)
            return a.sample < b.sample;

        return a.message.isNoteOff() && ! b.message.isNoteOff();
    });
}

namespace
{

std::vector<NoteSchedule::Event> noteEvents (const std::vector<NoteSpec>& notes, double bpm, double sampleRate)
{
    const double samplesPerBeat = 60.0 / bpm * sampleRate;
    std::vector<NoteSchedule::Event> events;

    for (const auto& n : notes)
    {
        events.push_back ({ std::llround (n.startBeats * samplesPerBeat), juce::MidiMessage::noteOn (1, n.key, (juce::uint8) 100) });
        events.push_back ({ std::llround ((n.startBeats + n.lengthBeats) * samplesPerBeat), juce::MidiMessage::noteOff (1, n.key) });
    }

    return events;
}

std::vector<NoteSchedule::Event> songEvents (const MidiSong& song, double sampleRate)
{
    std::vector<NoteSchedule::Event> events;
    events.reserve (song.events.size());

    for (const auto& e : song.events)
        events.push_back ({ std::llround (e.seconds * sampleRate), e.message });

    return events;
}

} // namespace

NoteSchedule::NoteSchedule (const std::vector<NoteSpec>& notes, double bpm, double sampleRate)
    : NoteSchedule (noteEvents (notes, bpm, sampleRate))
{
}

NoteSchedule::NoteSchedule (const MidiSong& song, double sampleRate) : NoteSchedule (songEvents (song, sampleRate)) {}

void NoteSchedule::fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& midi) const
{
    const auto first = std::lower_bound (list.begin(), list.end(), blockStart,
                                         [] (const Event& e, juce::int64 s) { return e.sample < s; });

    for (auto it = first; it != list.end() && it->sample < blockStart + numSamples; ++it)
        midi.addEvent (it->message, (int) (it->sample - blockStart));
}

//==================================================================================================
InputFeed::InputFeed (std::unique_ptr<juce::AudioFormatReader> source) : reader (std::move (source)) {}

void InputFeed::read (juce::AudioBuffer<float>& block, juce::int64 position)
{
    block.clear();

    if (position < reader->lengthInSamples)
        reader->read (&block, 0, (int) std::min<juce::int64> (block.getNumSamples(), reader->lengthInSamples - position),
                      position, true, true);
}

//==================================================================================================
void applyOptions (MorvantaProcessor& processor, const RenderOptions& options)
{
    if (options.preset)
        processor.loadPreset (*options.preset);

    if (options.text)
        processor.setText (*options.text, false);

    for (const auto& phrase : options.phrases)
        processor.setPhraseText (phrase.slot - 1, phrase.text, false);

    for (const auto& setting : options.settings)
        applySetting (processor, setting);

    // The language decides how the text is read; the processor parses again only when asked.
    processor.followLanguage();
}

void applySetting (MorvantaProcessor& processor, const ParamSetting& setting)
{
    auto* param = processor.apvts.getParameter (paramDefs()[setting.index].id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (setting.value));
}

AutomationSchedule::AutomationSchedule (const std::vector<Automation>& automation, const TempoMap& tempo, double sampleRate)
{
    // Beats on the render's tempo map: a song's own tempo changes move them as they move its notes.
    for (const auto& a : automation)
        list.push_back ({ std::llround (tempo.secondsAtBeat (a.beat) * sampleRate), a.setting });

    // Stable: settings at one sample keep the order they were given in, so a later one wins.
    std::stable_sort (list.begin(), list.end(), [] (const Event& x, const Event& y) { return x.sample < y.sample; });
}

juce::int64 AutomationSchedule::nextAfter (juce::int64 position) const noexcept
{
    for (const auto& e : list)
        if (e.sample > position)
            return e.sample;

    return std::numeric_limits<juce::int64>::max();
}

void AutomationSchedule::applyDue (MorvantaProcessor& processor, juce::int64 position)
{
    for (; next < list.size() && list[next].sample <= position; ++next)
        applySetting (processor, list[next].setting);
}

//==================================================================================================
namespace
{

RenderOutcome failure (int exitCode, const juce::String& message)
{
    RenderOutcome outcome;
    outcome.exitCode = exitCode;
    outcome.error = message;
    return outcome;
}

juce::String inQuotes (const juce::String& s)
{
    return "\"" + s + "\"";
}

// Opens and checks the input; the error is empty when it is usable.
std::unique_ptr<InputFeed> openInput (const RenderOptions& options, const juce::File& file, RenderOutcome& error)
{
    const juce::String shown = inQuotes (options.inputPath);

    if (! file.existsAsFile())
    {
        error = failure (kExitIoFailure, "cannot read " + shown + ": " + (file.isDirectory() ? "it is a folder" : "no such file"));
        return {};
    }

    if (! file.hasReadAccess())
    {
        error = failure (kExitIoFailure, "cannot read " + shown + ": permission denied");
        return {};
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
    {
        error = failure (kExitIoFailure, "cannot read " + shown + ": not a WAV file");
        return {};
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = failure (kExitUsage, "input " + shown + " has " + juce::String (reader->numChannels)
                                         + " channels; the input takes mono or stereo");
        return {};
    }

    const auto fileRate = (int) std::lround (reader->sampleRate);

    if (fileRate != options.sampleRate)
    {
        auto message = "input " + shown + " is " + juce::String (fileRate) + " Hz but the render runs at "
                       + juce::String (options.sampleRate) + " Hz";

        if (fileRate >= kMinRate && fileRate <= kMaxRate)
            message << " (use --rate " << fileRate << " or resample it)";

        error = failure (kExitUsage, message);
        return {};
    }

    return std::make_unique<InputFeed> (std::move (reader));
}

} // namespace

RenderOutcome renderToFile (const RenderOptions& options)
{
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File target = cwd.getChildFile (options.outputPath);
    const juce::String shownTarget = inQuotes (options.outputPath);

    if (target.isDirectory())
        return failure (kExitIoFailure, "cannot write " + shownTarget + ": it is a folder");

    if (! target.getParentDirectory().isDirectory())
        return failure (kExitIoFailure, "cannot write " + shownTarget + ": folder "
                                            + inQuotes (target.getParentDirectory().getFullPathName()) + " does not exist");

    std::unique_ptr<InputFeed> input;

    if (options.inputPath.isNotEmpty())
    {
        RenderOutcome error;
        input = openInput (options, cwd.getChildFile (options.inputPath), error);

        if (input == nullptr)
            return error;
    }

    std::optional<MidiSong> song;

    if (options.midiPath.isNotEmpty())
    {
        auto read = readMidiSong (cwd.getChildFile (options.midiPath),
                                  options.bpmGiven ? std::optional<double> (options.bpm) : std::nullopt);

        if (! read.song)
            return failure (kExitIoFailure, "cannot read " + inQuotes (options.midiPath) + ": " + read.error);

        song = std::move (read.song);
    }

    const TempoMap tempo = song ? song->tempo : TempoMap (options.bpm);
    const double seconds = options.seconds ? *options.seconds
                         : options.bars   ? tempo.secondsAtBeat (*options.bars * 4.0)
                                          : song->endSeconds + kMidiTailSeconds;

    if (seconds > kMaxSeconds)
    {
        char numbers[64];
        std::snprintf (numbers, sizeof (numbers), "%.1f s, longer than the %g s limit", seconds, kMaxSeconds);
        return failure (kExitUsage, "the render of " + inQuotes (options.midiPath) + " would last " + juce::String (numbers)
                                        + (options.bars ? "" : "; give --seconds or --bars to render its beginning"));
    }

    // Declared before the writer, so the writer has let go of the file before it is removed.
    juce::TemporaryFile temp (target);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    {
        auto stream = temp.getFile().createOutputStream();

        if (stream == nullptr || stream->failedToOpen())
            return failure (kExitIoFailure, "cannot write " + shownTarget + ": "
                                                + (stream != nullptr ? stream->getStatus().getErrorMessage() : juce::String ("cannot create a file beside it")));

        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), options.sampleRate, 2, 32, {}, 0));

        if (writer == nullptr)
            return failure (kExitIoFailure, "cannot write " + shownTarget + ": no WAV writer for this format");

        stream.release();   // the writer owns it now
    }

    // The head outlives the processor's use of it.
    OfflinePlayHead head (tempo, options.sampleRate, ! options.stopped);
    MorvantaProcessor processor;
    applyOptions (processor, options);

    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;
    processor.setPlayHead (&head);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // As a host compensating the reported latency: render that much longer and drop it at the start.
    const juce::int64 latency = std::max (0, processor.getLatencySamples());
    const juce::int64 wanted = std::max<juce::int64> (1, std::llround (seconds * rate));
    const juce::int64 total = wanted + latency;

    const NoteSchedule notes = song ? NoteSchedule (*song, rate) : NoteSchedule (options.notes, options.bpm, rate);
    AutomationSchedule automation (options.automation, tempo, rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    float peak = 0.0f;

    for (juce::int64 pos = 0; pos < total;)
    {
        // A block ends where automation is due, so each change lands on its own sample.
        automation.applyDue (processor, pos);
        const int n = (int) (std::min (head.blockEnd (pos, blockSize, total), automation.nextAfter (pos)) - pos);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);

        if (input != nullptr)
            input->read (block, pos);
        else
            block.clear();

        midi.clear();
        notes.fillBlock (pos, n, midi);
        head.beginBlock (pos);
        processor.processBlock (block, midi);

        const int from = (int) std::clamp<juce::int64> (latency - pos, 0, n);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* data = block.getReadPointer (ch);

            for (int i = from; i < n; ++i)
            {
                if (! std::isfinite (data[i]))
                {
                    char at[32];
                    std::snprintf (at, sizeof (at), "%.3f", (double) (pos + i - latency) / rate);
                    return failure (kExitIoFailure, "the processor produced a non-finite sample at " + juce::String (at)
                                                        + " s; nothing was written");
                }

                peak = std::max (peak, std::abs (data[i]));
            }
        }

        if (from < n && ! writer->writeFromAudioSampleBuffer (block, from, n - from))
            return failure (kExitIoFailure, "cannot write " + shownTarget + ": writing failed (disk full?)");

        pos += n;
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);

    if (! writer->flush())
        return failure (kExitIoFailure, "cannot write " + shownTarget + ": writing failed (disk full?)");

    writer.reset();

    // The header is written as the writer closes, where no error is reported: read the file back.
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (temp.getFile().createInputStream().release(), true));

        if (check == nullptr || check->lengthInSamples != wanted || check->numChannels != 2)
            return failure (kExitIoFailure, "cannot write " + shownTarget + ": the file came out incomplete (disk full?)");
    }

    // rename() replaces the target in one step.
    if (std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failure (kExitIoFailure, "cannot write " + shownTarget + ": " + juce::String (std::strerror (errno)));

    RenderOutcome outcome;
    outcome.file = target;
    outcome.numSamples = wanted;
    outcome.seconds = (double) wanted / rate;
    outcome.peak = peak;
    return outcome;
}

juce::String summaryLine (const RenderOutcome& outcome, int sampleRate)
{
    char numbers[128];

    if (outcome.peak > 0.0f)
        std::snprintf (numbers, sizeof (numbers), "%.3f s, %d Hz, peak %.1f dBFS (%.4f)", outcome.seconds, sampleRate,
                       (double) juce::Decibels::gainToDecibels (outcome.peak, -400.0f), (double) outcome.peak);
    else
        std::snprintf (numbers, sizeof (numbers), "%.3f s, %d Hz, peak -inf dBFS (silent)", outcome.seconds, sampleRate);

    return outcome.file.getFullPathName() + ": " + juce::String (numbers);
}

} // namespace morvanta::render
