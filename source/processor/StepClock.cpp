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
    enum What { none, press, release, panic, pitchWheel, modWheel, pedal, resetControllers, keyswitch } what = none;
    int note = 0;
    int value = 0;   // velocity, pedal or mod wheel position 0..127, pitch wheel 0..16383

    // The wheels only change what the next control chunk reads, a keyswitch only what the next
    // step builds; everything else may start or end a voice on its own sample.
    bool cutsChunk() const noexcept { return what != pitchWheel && what != modWheel && what != keyswitch; }
};

KeyEvent readController (int controller, int value) noexcept
{
    switch (controller)
    {
        case 1:   return { KeyEvent::modWheel, 0, value };
        case 64:  return { KeyEvent::pedal, 0, value };
        case 120:
        case 123: return { KeyEvent::panic };
        case 121: return { KeyEvent::resetControllers };
        default:  return {};
    }
}

// The lowest keys, below anything the voice sings, choose a phrase instead of playing: they make no
// sound, are never held, and their release means nothing.
constexpr int kKeyswitchTop = StepClock::kPhraseSlots - 1;

KeyEvent keyswitchOf (const KeyEvent& e) noexcept
{
    if (e.note > kKeyswitchTop || (e.what != KeyEvent::press && e.what != KeyEvent::release))
        return e;

    return { e.what == KeyEvent::press ? KeyEvent::keyswitch : KeyEvent::none, e.note };
}

KeyEvent readKey (const juce::uint8* data, int size) noexcept
{
    if (size < 3 || (data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
        return {};

    switch (data[0] & 0xf0)
    {
        case 0x90: return { data[2] > 0 ? KeyEvent::press : KeyEvent::release, data[1], data[2] };
        case 0x80: return { KeyEvent::release, data[1] };
        case 0xb0: return readController (data[1], data[2]);
        case 0xe0: return { KeyEvent::pitchWheel, 0, data[1] | (data[2] << 7) };
        default:   return {};
    }
}

KeyEvent readEvent (const juce::uint8* data, int size) noexcept
{
    return keyswitchOf (readKey (data, size));
}

// The wheel's 14 bits as -1..+1, both ends reaching a whole range: 0 is -1, 8192 the centre,
// 16383 is +1.
float wheelPosition (int value) noexcept
{
    const int fromCentre = value - 8192;
    return (float) fromCentre / (fromCentre > 0 ? 8191.0f : 8192.0f);
}

} // namespace

// One block's view of the clock: the block's tempo and position with the clock's own state.
struct StepClock::Block
{
    StepClock& clock;
    Engine& e;
    const Params& p;
    float* left;
    float* right;
    const float* in;
    double bpm;
    double beatsPerSample;
    double stepBeats;
    double position;   // the beat at the block's first sample
    float levelCoefficient;

    void render (int from, int to) noexcept
    {
        e.renderSpan (left, right, in, from, to, p);
        clock.applyLevel (left, right, from, to, levelCoefficient);
    }

    void triggerStep (int k) noexcept
    {
        if (e.getPhrase() == nullptr || e.getPhrase()->numEvents < 1 || k < 0)
            return;

        if (e.getGroupLength() < 1 || clock.groupIndex < 0)
        {
            e.buildGroup (0, p);
            clock.groupIndex = 0;
        }

        const int d = std::max (e.getGroupLength(), 1);
        const int g = k / d;
        const int slot = k % d;

        if (g != clock.groupIndex)
        {
            e.buildGroup (g, p);
            clock.groupIndex = g;
        }

        if (slot >= Engine::kMaxSteps || e.getStep (slot).syllable < 0)
            return;

        const StepSlot& s = e.getStep (slot);
        const auto stepSeconds = (float) (stepBeats * s.length * 60.0 / bpm) * std::clamp (p.gate, 0.1f, 1.0f);
        const float offset = p.rytm == rytm::fragaSvar && (g % 2) != 0 ? 5.0f : 0.0f;
        e.triggerSyllable (s.syllable, stepSeconds, p, -1.0f, offset, s.reverse != 0, g);
    }

    void stepLoop (int from, int to) noexcept
    {
        // Guards a pathological host position: no block holds more steps than this.
        for (int guard = 0; guard < 4096; ++guard)
        {
            const int k = clock.stepIndex + 1;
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
            clock.stepIndex = k;
            from = s;
            triggerStep (k);
        }

        render (from, to);
    }

    void triggerTangent (int key) noexcept
    {
        const int events = e.getPhrase() != nullptr ? e.getPhrase()->numEvents : 0;

        for (int tries = 0; tries < events; ++tries)
        {
            const PhraseEvent& ev = e.getPhrase()->events[clock.tangentCursor % events];
            clock.tangentCursor = (clock.tangentCursor + 1) % events;

            if (ev.syllable >= 0)
            {
                e.triggerSyllable (ev.syllable, -1.0f, p, (float) key, 0.0f, false, 0);
                return;
            }
        }
    }

    bool isHeld (int key) const noexcept
    {
        for (int i = 0; i < e.getHeldCount(); ++i)
            if (e.getHeldKey (i) == key)
                return true;

        return false;
    }

    // The last key is gone (let go, or let go earlier and now freed by the pedal).
    void lastKeyReleased() noexcept
    {
        if (p.play == play::tangent)
        {
            e.releaseVoices();
        }
        else if (clock.running)
        {
            clock.running = false;

            if (! clock.hostSynced)
                e.releaseVoices();
        }
    }

    // Keys the pedal kept go; what no finger holds any more is released.
    void pedalUp() noexcept
    {
        clock.pedalDown = false;
        bool freed = false;

        for (int key = 0; key < 128; ++key)
            if (clock.sustained[(size_t) key])
                freed = e.releaseKey (key) || freed;

        clock.sustained.reset();

        if (freed && e.getHeldCount() == 0)
            lastKeyReleased();
    }

    void press (const KeyEvent& m) noexcept
    {
        clock.sustained[(size_t) m.note] = false;

        // Sixteen keys held, some only by the pedal: the oldest of those makes room, so a melody
        // played over the pedal keeps its pitch.
        if (e.getHeldCount() == Engine::kMaxHeldKeys && ! isHeld (m.note))
        {
            for (int i = 0; i < e.getHeldCount(); ++i)
            {
                const int key = e.getHeldKey (i);

                if (clock.sustained[(size_t) key])
                {
                    clock.sustained[(size_t) key] = false;
                    e.releaseKey (key);
                    break;
                }
            }
        }

        e.pressKey (m.note);
        clock.velocity = m.value;
        clock.levelTarget = levelForVelocity (m.value, p.anslag);
    }

    void handle (const KeyEvent& m) noexcept
    {
        if (m.what == KeyEvent::press)
        {
            press (m);

            if (p.play == play::tangent)
            {
                triggerTangent (m.note);
            }
            else
            {
                if (! clock.running)
                {
                    clock.running = true;
                    clock.restartPending = true;
                }

                if (p.play == play::fras)
                {
                    clock.restartPending = true;
                    clock.tangentCursor = 0;
                }
            }
        }
        else if (m.what == KeyEvent::release)   // includes note on with velocity 0
        {
            if (clock.pedalDown)
            {
                // The pedal holds it: it stays among the held keys until the pedal goes up.
                if (isHeld (m.note))
                    clock.sustained[(size_t) m.note] = true;

                return;
            }

            if (! e.releaseKey (m.note))
                return;

            if (e.getHeldCount() == 0)
                lastKeyReleased();
        }
        else if (m.what == KeyEvent::panic)
        {
            e.clearKeys();
            clock.sustained.reset();
            clock.running = false;
            e.stopVoices();
            e.setPitchWheel (0.0f);
        }
        else if (m.what == KeyEvent::pitchWheel)
        {
            e.setPitchWheel (wheelPosition (m.value));
        }
        else if (m.what == KeyEvent::modWheel)
        {
            e.setModWheel ((float) m.value / 127.0f);
        }
        else if (m.what == KeyEvent::pedal)
        {
            if (m.value >= 64)
                clock.pedalDown = true;
            else if (clock.pedalDown)
                pedalUp();
        }
        else if (m.what == KeyEvent::resetControllers)
        {
            e.setPitchWheel (0.0f);
            e.setModWheel (0.0f);

            if (clock.pedalDown)
                pedalUp();
        }
        else if (m.what == KeyEvent::keyswitch)
        {
            clock.selectSlot (e, m.note);
        }
    }
};

float StepClock::levelForVelocity (int velocity, float anslag) noexcept
{
    if (! (anslag > 0.0f))
        return 1.0f;

    // 40 log10 (v / 127) decibels at full ANSLAG: the level falls with the square of the
    // velocity, so velocity 64 is about 12 dB down and velocity 32 about 24 dB.
    const float v = (float) std::clamp (velocity, 1, 127) / 127.0f;
    return std::pow (v, 2.0f * std::min (anslag, 1.0f));
}

void StepClock::applyLevel (float* left, float* right, int from, int to, float coefficient) noexcept
{
    if (level == levelTarget && level == 1.0f)
        return;

    for (int i = from; i < to; ++i)
    {
        level += (levelTarget - level) * coefficient;
        left[i] *= level;
        right[i] *= level;
    }

    if (std::abs (levelTarget - level) < 1.0e-6f)
        level = levelTarget;
}

void StepClock::setPhrases (const Phrase* const* bank) noexcept
{
    haveSlots = bank != nullptr;

    for (int i = 0; i < kPhraseSlots; ++i)
        slots[i] = bank != nullptr ? bank[i] : nullptr;
}

void StepClock::selectSlot (Engine& e, int slot) noexcept
{
    if (! haveSlots || slot < 0 || slot >= kPhraseSlots || slot == activeSlot)
        return;

    activeSlot = slot;
    e.setPhrase (slots[slot]);
    // The clock keeps its place; only the group is rebuilt, from the new words, at the next step.
    // "Tangent" starts the new phrase from its first syllable.
    groupIndex = -1;
    tangentCursor = 0;
    seenEventCount = slots[slot] != nullptr ? slots[slot]->numEvents : 0;
}

void StepClock::reset() noexcept
{
    seenParamSlot = 0;
    stepIndex = -1;
    groupIndex = -1;
    tangentCursor = 0;
    running = false;
    beatPos = 0.0;
    expectedHostBeat = -1.0;
    pedalDown = false;
    sustained.reset();
    velocity = 127;
    level = levelTarget = 1.0f;
}

void StepClock::run (Engine& e, float* left, float* right, const float* in, int n,
                     const juce::MidiBuffer& midi, const Params& p, const TransportState& transport) noexcept
{
    const double bpm = std::clamp (std::isfinite (transport.bpm) ? transport.bpm : 120.0, 30.0, 300.0);
    // The level follows a new velocity over about 5 ms, without a click.
    const auto levelCoefficient = (float) (1.0 - std::exp (-1.0 / (0.005 * e.getSampleRate())));
    Block c { *this, e, p, left, right, in, bpm, bpm / 60.0 / e.getSampleRate(), (double) p.stepBeats, 0.0,
              levelCoefficient };
    e.setTempo (bpm);
    levelTarget = levelForVelocity (velocity, p.anslag);

    if (haveSlots)
    {
        e.setPhrase (slots[activeSlot]);

        // A new value of `fras` wins over an earlier keyswitch; an unchanged one leaves a
        // keyswitched phrase playing.
        if (p.phraseSlot != seenParamSlot)
        {
            seenParamSlot = p.phraseSlot;
            selectSlot (e, std::clamp (p.phraseSlot - 1, 0, kPhraseSlots - 1));
        }
    }

    const int numEvents = e.getPhrase() != nullptr ? e.getPhrase()->numEvents : 0;

    if (numEvents != seenEventCount)
    {
        seenEventCount = numEvents;
        groupIndex = -1;
    }

    // Steps are counted in an int: a host position beyond a hundred million beats (years of
    // music, or garbage) cannot be followed, so the clock runs on its own, as it does when the
    // position is not a number at all.
    constexpr double maxHostBeat = 1.0e8;

    if (p.play == play::takt && transport.playing && std::abs (transport.beat) < maxHostBeat)
    {
        hostSynced = true;
        c.position = transport.beat;

        if (std::abs (c.position - expectedHostBeat) > 0.05)
        {
            stepIndex = (int) std::floor (c.position / c.stepBeats) - 1;
            groupIndex = -1;
        }
    }
    else
    {
        hostSynced = false;
        c.position = beatPos;
    }

    int spanStart = 0;

    const auto runSpan = [&] (int spanEnd)
    {
        if (hostSynced || (p.play != play::tangent && running))
            c.stepLoop (spanStart, spanEnd);
        else
            c.render (spanStart, spanEnd);
    };

    // Keyswitches act before the keys that share their sample, so a key pressed together with one
    // already speaks the phrase it selects. They are applied once per sample position, in order.
    int keyswitchedAt = -1;

    const auto keyswitchesAt = [&] (int position)
    {
        if (position == keyswitchedAt)
            return;

        keyswitchedAt = position;

        for (auto it = midi.findNextSamplePosition (position); it != midi.cend(); ++it)
        {
            const auto meta = *it;

            if (meta.samplePosition != position)
                break;

            const auto event = readEvent (meta.data, meta.numBytes);

            if (event.what == KeyEvent::keyswitch)
                c.handle (event);
        }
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

        // A keyswitch only changes what the next step builds, like the wheels: the sound goes on.
        if (event.cutsChunk())
            e.cutChunk();

        keyswitchesAt (meta.samplePosition);

        if (event.what == KeyEvent::keyswitch)
        {
            spanStart = spanEnd;
            continue;
        }

        c.handle (event);

        if (! hostSynced && p.play != play::tangent && running && restartPending)
        {
            // Beat 0, and so step 0, falls exactly on this event's sample.
            restartPending = false;
            stepIndex = -1;
            groupIndex = -1;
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
                keyswitchesAt (meta.samplePosition);

                if (event.what != KeyEvent::keyswitch)
                {
                    if (event.cutsChunk())
                        e.cutChunk();

                    c.handle (event);
                }
            }
        }
    }

    if (hostSynced)
        expectedHostBeat = c.position + n * c.beatsPerSample;
    else if (running)
        beatPos = c.position + n * c.beatsPerSample;
    else
        beatPos = 0.0;
}

} // namespace morvanta
