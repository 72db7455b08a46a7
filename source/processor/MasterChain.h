#pragma once

#include "effects/ShimmerVerb.h"
#include "effects/ToneBox.h"
#include "processor/Params.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace morvanta
{

// The fixed effect order after the voice: drive, ring, crush, tone box, grains, DC blocker,
// ping-pong echo, plate and shimmer reverb, width, volume and the look-ahead limiter. A stage
// whose level is at or below 0.001 is skipped and keeps its state.
struct MasterChain
{
    struct Grain
    {
        bool active = false;
        float age = 0.0f;
        float length = 1.0f;
        float start = 0.0f;
        float rate = 1.0f;
        float pan = 0.0f;
    };

    static constexpr int kGrains = 12;
    static constexpr int kPlateSize = 8192;
    static constexpr float kLimitThreshold = 0.71f;

    double sampleRate = 48000.0;

    float ringPhase = 0.0f;

    float crushHeldL = 0.0f, crushHeldR = 0.0f;
    float crushPhase = 1.0f;

    ToneBox toneBox;

    float grainRate = 48000.0f;
    float grainTimer = 0.0f;
    int grainLength = 96000;
    std::vector<float> grainBufL, grainBufR;
    int grainWrite = 0;
    Grain grains[kGrains];
    std::uint32_t grainSeed = 777u;
    bool grainsWereOn = false;

    float dcState[2] {};
    float dcCoeff = 0.0f;

    double echoRate = 48000.0;
    std::vector<float> echoLineA, echoLineB;
    int echoWrite = 0;
    float echoLow[2] {}, echoBand[2] {};   // line A, line B
    float echoLowCoeff = 0.0f, echoBandCoeff = 0.0f;
    float echoLfo = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> echoTime;

    float plateLineL[kPlateSize] {}, plateLineR[kPlateSize] {};
    int plateWriteL = 0, plateWriteR = 0;
    float plateDampL = 0.0f, plateDampR = 0.0f;

    ShimmerVerb reverb;

    int lookahead = 72;
    std::vector<float> limiterLineL, limiterLineR;
    std::vector<float> limiterScratch;   // lookahead + the largest block
    int limiterWrite = 0;
    float limiterEnv = 0.0f;
    float limiterGain = 1.0f;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f;

    float lastReduction = 0.0f;

    static int lookaheadFor (double sampleRate) noexcept;

    void prepare (double sampleRate, int maxBlockSize);

    // After a preset load: echo, reverb and grain tails emptied; everything else keeps its state.
    void clearTails() noexcept;

    // The whole chain over one block in place; returns the limiter's largest gain reduction.
    float process (float* left, float* right, int numSamples, const Params& p, double bpm) noexcept;

    // The stages, in chain order; process() decides which run.
    void drive (float* l, float* r, int n, float amount) noexcept;
    void ringModulate (float* l, float* r, int n, float amount, float hz) noexcept;
    void crush (float* l, float* r, int n, float amount) noexcept;
    void runGrains (float* l, float* r, int n, float amount) noexcept;
    void spawnGrain (float amount) noexcept;
    void blockDc (float* l, float* r, int n) noexcept;
    void echo (float* l, float* r, int n, const Params& p, double bpm) noexcept;
    void plate (float* l, float* r, int n, float amount) noexcept;
    void widen (float* l, float* r, int n, float amount) noexcept;
    float limit (float* l, float* r, int n, float volume) noexcept;
    // The limiter's shortcut for blocks that cannot change its gain; -1 when it does not apply,
    // else the gain reduction.
    float steadyLimiter (float* l, float* r, int n, float volume) noexcept;
    float nextRandom() noexcept;
};

} // namespace morvanta
