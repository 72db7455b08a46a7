#include "processor/StepClock.h"

#include "params/ParamTable.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

// What a MIDI event means to the clock, read from its bytes: building a juce::MidiMessage would
// copy a long system exclusive message to the heap. Anything else, and anything malformed (a data
// byte above 127, a byte missing), is ignored without a trace: it does not even cut the block.
struct KeyEvent
{
    enum What { none, press, release, panic } what = none;
    int note = 0;
};

KeyEvent readEvent (const juce::uint8* data, int size) noexcept
{
    if (size < 3 || (data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
        return {};

    switch (data[0] & 0xf0)
    {
        case 0x90: return { data[2] > 0 ? KeyEvent::press : KeyEvent::release, data[1] };
        case 0x80: return { KeyEvent::release, data[1] };
        case 0xb0: return { data[1] == 120 || data[1] == 123 ? KeyEvent::panic : KeyEvent::none, 0 };
        default:   return {};
    }
}

struct Clock
{
    Engine& e;
    const Params& p;
    float* left;
    float* right;
    const float* in;
    double bpm;
    double beatsPerSample;
    double stepBeats;
    double position;   // the block's beat position p

    void render (int from, int to) noexcept { e.renderSpan (left, right, in, from, to, p); }

    void triggerStep (int k) noexcept
    {
        if (e.phrase == nullptr || e.phrase->numEvents < 1 || k < 0)
            return;

        if (e.groupLength < 1 || e.groupIndex < 0)
        {
            e.buildGroup (0, p);
            e.groupIndex = 0;
        }

        const int d = std::max (e.groupLength, 1);
        const int g = k / d;
        const int slot = k % d;

        if (g != e.groupIndex)
        {
            e.buildGroup (g, p);
            e.groupIndex = g;
        }

        if (slot >= Engine::kMaxSteps || e.steps[slot].syllable < 0)
            return;

        const StepSlot& s = e.steps[slot];
        const auto stepSeconds = (float) (stepBeats * s.length * 60.0 / bpm) * std::clamp (p.gate, 0.1f, 1.0f);
        const float offset = p.rytm == rytm::fragaSvar && (g % 2) != 0 ? 5.0f : 0.0f;
        e.triggerSyllable (s.syllable, stepSeconds, p, -1.0f, offset, s.reverse != 0, g);
    }

    void stepLoop (int from, int to) noexcept
    {
        // Guards a pathological host position: no block holds more steps than this.
        for (int guard = 0; guard < 4096; ++guard)
        {
            const int k = e.stepIndex + 1;
            double time = k * stepBeats;

            if ((k & 1) != 0)
                time += p.swing * stepBeats * 0.5;

            // A step due exactly on a sample can compute a hair early in beats; the nudge keeps
            // it on its own sample instead of the one before.
            const double at = (time - position) / beatsPerSample + 1.0e-6;

            if (! (at < to))
                break;

            const int s = at > from ? (int) at : from;
            render (from, s);
            e.cutChunk();
            e.stepIndex = k;
            from = s;
            triggerStep (k);
        }

        render (from, to);
    }

    void triggerTangent (int key) noexcept
    {
        const int events = e.phrase != nullptr ? e.phrase->numEvents : 0;

        for (int tries = 0; tries < events; ++tries)
        {
            const PhraseEvent& ev = e.phrase->events[e.tangentCursor % events];
            e.tangentCursor = (e.tangentCursor + 1) % events;

            if (ev.syllable >= 0)
            {
                e.triggerSyllable (ev.syllable, -1.0f, p, (float) key, 0.0f, false, 0);
                return;
            }
        }
    }

    void handle (const KeyEvent& m) noexcept
    {
        if (m.what == KeyEvent::press)
        {
            e.pressKey (m.note);

            if (p.play == play::tangent)
            {
                triggerTangent (m.note);
            }
            else
            {
                if (! e.running)
                {
                    e.running = true;
                    e.restartPending = true;
                }

                if (p.play == play::fras)
                {
                    e.restartPending = true;
                    e.tangentCursor = 0;
                }
            }
        }
        else if (m.what == KeyEvent::release)   // includes note on with velocity 0
        {
            if (! e.releaseKey (m.note))
                return;

            if (e.heldCount > 0)
                return;

            if (p.play == play::tangent)
            {
                e.releaseVoices();
            }
            else if (e.running)
            {
                e.running = false;

                if (! e.hostSynced)
                    e.releaseVoices();
            }
        }
        else if (m.what == KeyEvent::panic)
        {
            e.clearKeys();
            e.running = false;
            e.stopVoices();
        }
    }
};

} // namespace

void runStepClock (Engine& e, float* left, float* right, const float* in, int n,
                   const juce::MidiBuffer& midi, const Params& p, const TransportState& transport) noexcept
{
    const double bpm = std::clamp (std::isfinite (transport.bpm) ? transport.bpm : 120.0, 30.0, 300.0);
    Clock c { e, p, left, right, in, bpm, bpm / 60.0 / e.sampleRate, (double) p.stepBeats, 0.0 };
    e.setTempo (bpm);

    const int numEvents = e.phrase != nullptr ? e.phrase->numEvents : 0;

    if (numEvents != e.seenEventCount)
    {
        e.seenEventCount = numEvents;
        e.groupIndex = -1;
    }

    // Steps are counted in an int: a host position beyond a hundred million beats (years of
    // music, or garbage) cannot be followed, so the clock runs on its own, as it does when the
    // position is not a number at all.
    constexpr double maxHostBeat = 1.0e8;

    if (p.play == play::takt && transport.playing && std::abs (transport.beat) < maxHostBeat)
    {
        e.hostSynced = true;
        c.position = transport.beat;

        if (std::abs (c.position - e.expectedHostBeat) > 0.05)
        {
            e.stepIndex = (int) std::floor (c.position / c.stepBeats) - 1;
            e.groupIndex = -1;
        }
    }
    else
    {
        e.hostSynced = false;
        c.position = e.beatPos;
    }

    int spanStart = 0;

    const auto runSpan = [&] (int spanEnd)
    {
        if (e.hostSynced || (p.play != play::tangent && e.running))
            c.stepLoop (spanStart, spanEnd);
        else
            c.render (spanStart, spanEnd);
    };

    for (const auto meta : midi)
    {
        if (meta.samplePosition >= n)
            break;

        const auto event = readEvent (meta.data, meta.numBytes);

        if (event.what == KeyEvent::none)
            continue;

        const int spanEnd = std::clamp (meta.samplePosition, spanStart, n);
        runSpan (spanEnd);
        e.cutChunk();
        c.handle (event);

        if (! e.hostSynced && p.play != play::tangent && e.running && e.restartPending)
        {
            // Beat 0, and so step 0, falls exactly on this event's sample.
            e.restartPending = false;
            e.stepIndex = -1;
            e.groupIndex = -1;
            c.position = -spanEnd * c.beatsPerSample;
        }

        spanStart = spanEnd;
    }

    runSpan (n);

    // Events past the block's end (or in a block without samples) still count, without a restart.
    // They lie where the next block begins, and cut the chunk there as they would in that block.
    for (const auto meta : midi)
    {
        if (meta.samplePosition >= n)
        {
            const auto event = readEvent (meta.data, meta.numBytes);

            if (event.what != KeyEvent::none)
            {
                e.cutChunk();
                c.handle (event);
            }
        }
    }

    if (e.hostSynced)
        e.expectedHostBeat = c.position + n * c.beatsPerSample;
    else if (e.running)
        e.beatPos = c.position + n * c.beatsPerSample;
    else
        e.beatPos = 0.0;
}

} // namespace morvanta
