#pragma once

#include "effects/OnePole.h"
#include "engine/SourceBank.h"

#include <cstdint>

namespace morvanta
{

struct Params;

// The band vocoder: a modulator split into up to 40 log-spaced bands, whose envelopes shape the
// same bands of a stereo carrier. The analysis bank is rebuilt only when the band count or SKÄRPA
// change; a moving formant scale retunes the carrier bank alone.
class Vocoder
{
public:
    static constexpr int kMaxBands = 40;
    static constexpr int kMinBands = 4;

    void prepare (float newSampleRate) noexcept;

    // Centre frequency of band `band` of `bands`: 110 Hz to 8500 Hz, evenly in log frequency.
    static float bandCentre (int band, int bands) noexcept;

    // Envelope follower times for REAKTION (ms): attack 0.3 of REAKTION, release REAKTION, with floors.
    static void followerTimesMs (float react, float& attackMs, float& releaseMs) noexcept;

    // Rebuilds the bank when the band count or SKÄRPA changed since the last build; a new formant
    // scale retunes only the carrier filters.
    void updateBank (int bands, float formantScale, float sharp) noexcept;

    // The stereo carrier of one chunk: the voice's sources at the choir's frequencies, with a
    // little white noise shared by both channels. Writes n samples of outL and outR.
    void renderCarriers (int source, const float* freqL, const float* freqR, const float* amps, int voices,
                         float spread, float* outL, float* outR, int n) noexcept;

    // One chunk: the carriers are already rendered (or silent); the output is added.
    void process (const float* modulator, const float* carrierL, const float* carrierR, float* outL, float* outR,
                  int n, const Params& p, int sixteenthIndex) noexcept;

    // Each band's modulator envelope, as the last process left it.
    const float* getEnvelopes() const noexcept { return state[envelope]; }

private:
    // Bands run side by side in groups of kLanes; the lanes past the band count are kept silent
    // (zero coefficients and state) so every group is whole and the loops have fixed widths.
    static constexpr int kLanes = 16;
    static constexpr int kLaneCount = (kMaxBands + kLanes - 1) / kLanes * kLanes;

    // One array per coefficient: the analysis filters, and the carrier filters that both channels share.
    enum Coefficient { anB0, anA1, anA2, caB0, caA1, caA2, kCoefficients };

    // One array per state variable; each filter is the same band-pass as BandPass (transposed
    // direct form II), y = b0 x + s1; s1 = s2 - a1 y; s2 = -b0 x - a2 y.
    enum State { anS1, anS2, leftS1, leftS2, rightS1, rightS2, envelope, gain, kStates };

    // What runBands holds for a call: the followers, the gains' smoothing, the make-up gain, the
    // sibilance (its level, 0 when off, and its high-pass, whose state comes back).
    struct Controls
    {
        float attack, release, gainCoeff, makeup;
        float sibilance, sibilanceCoeff, sibilanceState;
        bool frozen;
    };

    // n samples of every band side by side, `groups` groups of kLanes; adds into outL and outR.
    static void runBands (const float (*coefficients)[kLaneCount], float (*state)[kLaneCount], const float* gate,
                          int groups, Controls& f, const float* modulator, const float* carrierL,
                          const float* carrierR, float* outL, float* outR, int n) noexcept;

    // Moves lanes between the bank and the parked copy when the band count changes, so a band that
    // comes back goes on from where it stopped, as if it had been held.
    void setLiveBands (int bands) noexcept;

    SourceBank carriers[2];
    std::uint32_t carrierNoise = 4242u;
    float makeup = 1.0f;
    float lastFormantScale = -1.0f;
    float lastSharp = -1.0f;
    int lastBands = -1;
    int liveBands = 0;
    float bandQ = 1.0f;
    alignas (64) float centres[kLaneCount] {};
    alignas (64) float coefficients[kCoefficients][kLaneCount] {};
    alignas (64) float state[kStates][kLaneCount] {};
    alignas (64) float parked[kStates][kLaneCount] {};

    // What process reads per chunk, recomputed only when its inputs change.
    float lastReact = -1.0f;
    float attack = 0.0f, release = 0.0f, gainCoeff = 0.0f;
    struct GateKey
    {
        int sixteenth = -1, hits = -1, bands = -1;
        float depth = -1.0f;

        bool operator== (const GateKey& o) const noexcept
        {
            return sixteenth == o.sixteenth && hits == o.hits && bands == o.bands && depth == o.depth;
        }
    };

    GateKey gateKey;
    alignas (64) float gate[kLaneCount] {};

    OnePole sibilance;   // 4.5 kHz: its high-pass lets the modulator's hiss through
    float sampleRate = 48000.0f;
};

} // namespace morvanta
