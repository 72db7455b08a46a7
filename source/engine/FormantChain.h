#pragma once

#include "engine/SpeechVoice.h"

namespace morvanta
{

// What one channel of a voice's formant chain needs for one chunk, beyond the voice itself.
struct FormantChannel
{
    int channel;                  // 0 left, 1 right: selects the voice's source, filters and tilt
    float formantScale;           // multiplies every formant frequency
    float noiseBandScale;         // multiplies the frication band centre
    float bandwidthScale;         // multiplies every formant bandwidth
    int sourceType;               // KÄLLA
    const float* freqs;           // choir voice frequencies for this channel
    const float* amps;
    int voices;
    float spreadCents;
    float breath;                 // ANDNING
    float bright;                 // LJUS
};

// Renders n samples (at most one chunk) of a voice through its source, five cascaded resonators,
// frication band and brightness tilt, adding into out; noise holds the n white samples of its
// excitation. The voice must already have been advanced for this chunk.
void renderFormantChannel (SpeechVoice& voice, const FormantChannel& c, const float* noise, float* out, int n) noexcept;

// Both channels of a voice at once (left.channel and right.channel differ), each with its own
// noise: the same samples as renderFormantChannel for left, then for right.
void renderFormantPair (SpeechVoice& voice, const FormantChannel& left, const FormantChannel& right,
                        const float* noiseL, const float* noiseR, float* outL, float* outR, int n) noexcept;

// Draws a chunk's white excitation from the voice's generator.
void drawVoiceNoise (SpeechVoice& voice, float* noise, int n) noexcept;

} // namespace morvanta
