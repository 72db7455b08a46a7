#include "Transport.h"

#include <cmath>

namespace morvanta::lv2host
{

void Transport::changed()
{
    enabled = true;
    dirty = true;
}

void Transport::start()
{
    current.playing = true;
    changed();
}

void Transport::stop()
{
    current.playing = false;
    changed();
}

void Transport::setTempo (double bpm)
{
    current.bpm = bpm;
    changed();
}

void Transport::setMeter (float beatsPerBar, int beatUnit)
{
    current.beatsPerBar = beatsPerBar;
    current.beatUnit = beatUnit;
    changed();
}

void Transport::locate (double beat)
{
    current.beat = beat;
    current.frame = std::llround (beat * 60.0 / current.bpm * sampleRate);
    changed();
}

void Transport::setStyle (bool withBeat, int barBeatTicks)
{
    current.withBeat = withBeat;
    current.barBeatTicks = barBeatTicks;
}

void Transport::setSampleRate (double rate)
{
    sampleRate = rate;
}

bool Transport::takeChange()
{
    const bool due = enabled && (dirty || everyBlock);
    dirty = false;
    return due;
}

void Transport::advance (uint32_t frames)
{
    if (! current.playing)
        return;

    current.beat += frames / sampleRate * current.bpm / 60.0;
    current.frame += frames;
}

} // namespace morvanta::lv2host
