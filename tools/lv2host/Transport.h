#pragma once

// The host's transport as an instance sends it: a position, and when it goes out.

#include <cstdint>

namespace morvanta::lv2host
{

struct Position
{
    double bpm = 120.0;
    double beat = 0.0; // beats since the start of the song
    bool playing = false;
    float beatsPerBar = 4.0f;
    int beatUnit = 4;
    int64_t frame = 0;  // transport position in samples
    bool withBeat = true; // some hosts send only time:barBeat
    int barBeatTicks = 0; // Ardour rounds time:barBeat down to 1/1920 beat; 0 sends it exact
};

// A host transport that, like jalv, sends a position only when it changes by itself: on start,
// stop, a tempo or meter change and relocation. Between changes it just rolls on. Ardour sends one
// every block: sendEveryBlock().
class Transport
{
public:
    void sendEveryBlock (bool every) { everyBlock = every; }
    // What goes into each time:Position: time:beat or not, barBeat rounding.
    void setStyle (bool withBeat, int barBeatTicks);

    void start();
    void stop();
    void setTempo (double bpm);
    void setMeter (float beatsPerBar, int beatUnit);
    void locate (double beat);

    const Position& position() const { return current; }
    bool isEnabled() const { return enabled; }

    // Host side: whether a position is due for the next block, then moving past that block.
    void setSampleRate (double rate);
    bool takeChange();
    void advance (uint32_t frames);

private:
    void changed();

    Position current;
    double sampleRate = 48000.0;
    bool enabled = false, dirty = false, everyBlock = false;
};

} // namespace morvanta::lv2host
