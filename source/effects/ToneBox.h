#pragma once

#include "effects/BandPass.h"
#include "effects/OnePole.h"

#include <cstdint>

namespace morvanta
{

// LUR: colours the stereo signal like a horn, a telephone, a radio or a metal pipe, blended with
// the dry signal by LUR-MÄNGD. Filter and pipe states run on across blocks and mode changes.
class ToneBox
{
public:
    enum Mode { off = 0, megaphone = 1, telephone = 2, radio = 3, pipe = 4 };

    static constexpr int kPipeSize = 8192;
    static constexpr float kHissFull = 0.01f;   // input level from which the radio hisses fully

    // Zeroes the pipes and forces the next call to compute its coefficients. maxBlockSize is
    // unused: nothing here depends on the block size.
    void prepare (double sampleRate, int maxBlockSize) noexcept;

    // In place over both channels. mode 0 or mix below 0.001 leaves signal and state alone; modes
    // outside 1..4 play the pipe; mix is held to at most 1.
    void process (float* left, float* right, int numSamples, int mode, float mix) noexcept;

    // -1 until a mode has been processed since prepare.
    int currentMode() const noexcept { return mode; }
    float highPassCoefficient (int channel) const noexcept { return highPass[channel].coeff; }
    float lowPassCoefficient (int channel) const noexcept { return lowPass[channel].coeff; }
    float pipeDelay (int channel) const noexcept { return pipes[channel].delay; }
    // 0, 1: first filter of left, right; 2, 3: second filter (pipe only).
    const BandPass& bandPass (int index) const noexcept { return filters[index]; }

private:
    struct PipeLine
    {
        float buffer[kPipeSize] {};
        int write = 0;
        float delay = 2.0f;
        float feedback = 0.0f;
        float lowPass = 0.0f;
    };

    void setMode (int newMode) noexcept;
    void processChannel (float* x, int numSamples, int channel, float mix) noexcept;
    void processRadio (float* left, float* right, int numSamples, float mix) noexcept;

    BandPass filters[4];
    PipeLine pipes[2];
    OnePole highPass[2], lowPass[2];   // the band limits of every mode, per channel
    float wobblePhase = 0.0f;
    std::uint32_t noiseState = 0x2545f491u;   // any non-zero seed: xorshift sticks at 0
    float hissEnv[2] {};                       // peak followers of the radio's input
    float hissRelease = 0.0f;
    int mode = -1;
    float sampleRate = 44100.0f;               // usable before prepare
};

} // namespace morvanta
