#pragma once

#include "effects/BandPass.h"
#include "effects/OnePole.h"
#include "engine/SourceBank.h"

#include <cstdint>

namespace morvanta
{

struct Params;

// The band vocoder: a modulator split into up to 40 log-spaced bands, whose envelopes shape the
// same bands of a stereo carrier. The filter bank is rebuilt only when the band count, the formant
// scale or SKÄRPA change.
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

    // Rebuilds the bank when the band count, the formant scale or SKÄRPA changed since the last build.
    void updateBank (int bands, float formantScale, float sharp) noexcept;

    // The stereo carrier of one chunk: the voice's sources at the choir's frequencies, with a
    // little white noise shared by both channels. Writes n samples of outL and outR.
    void renderCarriers (int source, const float* freqL, const float* freqR, const float* amps, int voices,
                         float spread, float* outL, float* outR, int n) noexcept;

    // One chunk: the carriers are already rendered (or silent); the output is added.
    void process (const float* modulator, const float* carrierL, const float* carrierR, float* outL, float* outR,
                  int n, const Params& p, int sixteenthIndex) noexcept;

    // Each band's modulator envelope, as the last process left it.
    const float* getEnvelopes() const noexcept { return envelopes; }

private:
    // The band filters, laid out band-wise (one array per coefficient and state) so a sample is
    // computed for all bands side by side. Each band is the same band-pass as BandPass.
    struct FilterBank
    {
        alignas (32) float b0[kMaxBands] {};
        alignas (32) float a1[kMaxBands] {};
        alignas (32) float a2[kMaxBands] {};
        alignas (32) float s1[kMaxBands] {};
        alignas (32) float s2[kMaxBands] {};

        void set (int band, const BandPass& from) noexcept;
        void clearState() noexcept;
    };

    SourceBank carriers[2];
    std::uint32_t carrierNoise = 4242u;
    float makeup = 1.0f;
    float lastFormantScale = -1.0f;
    float lastSharp = -1.0f;
    int lastBands = -1;
    FilterBank analysis;
    FilterBank carrierFilters[2];
    float envelopes[kMaxBands] {};
    float gains[kMaxBands] {};
    OnePole sibilance;   // 4.5 kHz: its high-pass lets the modulator's hiss through
    float sampleRate = 48000.0f;
};

} // namespace morvanta
