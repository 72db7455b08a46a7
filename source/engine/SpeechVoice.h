#pragma once

#include "effects/BandPass.h"
#include "engine/SourceBank.h"
#include "text/Phrase.h"

#include <cstdint>

namespace morvanta
{

enum class SegmentPart : std::uint8_t { Whole = 0, Closure = 1, Burst = 2, AspirationTail = 3 };

// One timed piece of a syllable: one per phoneme, two or three for a stop.
struct Segment
{
    std::uint8_t phoneme;
    SegmentPart part;
    std::uint8_t contextVowel;   // whose formants a consonant may borrow; 0 for vowels
    std::uint8_t isVowel;        // only vowels stretch or squeeze to fit the step
    std::uint8_t sustain;        // a held note stops advancing here until the key is released
    float duration;              // samples
};

// The eleven acoustic values that a voice glides between.
struct VoiceTargets
{
    float f1, f2, f3;
    float bw1, bw2, bw3;
    float voice;        // pitched source amplitude
    float noise;        // frication amplitude
    float aspiration;   // noise through the formant filters
    float noiseHz, noiseBw;
};

struct VoiceSettings
{
    float tempo = 1.0f;   // speaking tempo (TALTEMPO)
};

// A two-pole resonator y = A x + B y1 + C y2, with unity gain at 0 Hz.
struct Resonator
{
    float A = 1.0f, B = 0.0f, C = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;

    // The held centre, width and rate A, B and C were made from: a held vowel retunes to the same.
    float centre = -1.0f, width = -1.0f, rate = -1.0f;
};

// Speaks one syllable at a time: expands it into segments fitted to its step, then walks them,
// gliding its acoustic values towards each segment's targets. Also owns the filter and source
// state of its own synthesis chain, which the renderer drives.
struct SpeechVoice
{
    static constexpr int kMaxSegments = 48;
    static constexpr int kFormants = 5;

    float sampleRate = 48000.0f;
    Segment segments[kMaxSegments] {};
    int segmentCount = 0;
    int segmentIndex = 0;
    float segmentElapsed = 0.0f;
    float gate = 0.0f;
    float gateTarget = 0.0f;
    bool active = false;
    bool hold = false;
    bool released = false;
    bool sonorant = false;
    VoiceTargets current {};
    VoiceTargets target {};
    SourceBank sources[2];
    Resonator formants[2][kFormants];
    BandPass noiseFilters[2];
    float tilt[2] {};
    std::uint32_t noiseState = 11259375u;

    // The prepared state: silent, idle, neutral targets, fixed source phases and seeds.
    void reset (float newSampleRate) noexcept;

    // stepSeconds <= 0 means a held key: no fitting, a sustain segment instead.
    void expand (const Syllable& syllable, float stepSeconds, const VoiceSettings& settings, bool reversed) noexcept;

    // Makes the segment at segmentIndex current.
    void applySegment() noexcept;

    // Starts the expanded syllable; an idle voice jumps to the targets left from its last one.
    void start() noexcept;

    // One render chunk of n <= 32 samples; FRYS holds a vowel where it is.
    void advance (int n, bool freeze) noexcept;

    // What advance() moves, so that a chunk cut short can be advanced again by its true length.
    struct Progress
    {
        int segmentIndex;
        float segmentElapsed, gate, gateTarget;
        bool active, sonorant;
        VoiceTargets current, target;
    };

    Progress progress() const noexcept
    {
        return { segmentIndex, segmentElapsed, gate, gateTarget, active, sonorant, current, target };
    }

    void restore (const Progress& p) noexcept
    {
        segmentIndex = p.segmentIndex;
        segmentElapsed = p.segmentElapsed;
        gate = p.gate;
        gateTarget = p.gateTarget;
        active = p.active;
        sonorant = p.sonorant;
        current = p.current;
        target = p.target;
    }

    void release() noexcept { released = true; }
    void stop() noexcept;

    void clearFilterStates() noexcept;

private:
    bool append (const Segment& s) noexcept;
};

} // namespace morvanta
