#pragma once

#include "engine/SpeechVoice.h"
#include "engine/Vocoder.h"
#include "processor/InputPath.h"
#include "processor/MasterChain.h"
#include "params/Params.h"
#include "text/Phrase.h"

#include <atomic>
#include <cstdint>

namespace morvanta
{

// One step of a group: a syllable sounding `length` steps, or a rest.
struct StepSlot
{
    std::int16_t syllable = -1;
    std::uint8_t length = 1;
    std::uint8_t reverse = 0;
};

// Semitone table of a scale (SKALA); out-of-range indices read "Moll".
const int* scaleSteps (int scale, int& size) noexcept;

// All audio state of one instance. Touched only by the audio thread, except currentSyllable,
// which the editor polls.
struct Engine
{
    static constexpr int kMaxSteps = 512;
    static constexpr int kMaxHeldKeys = 16;
    static constexpr int kChunk = 32;

    // Block driver.
    double sampleRate = 48000.0;
    float sampleRateF = 48000.0f;
    const Phrase* phrase = nullptr;
    const Params* params = nullptr;   // valid only during one processBlock call
    std::atomic<int> currentSyllable { -1 };
    int maxBlockSize = 16;

    // Voices: the direct voice feeds the talkbox-like path, the text voice the vocoder.
    SpeechVoice directVoice;
    SpeechVoice textVoice;

    // Group table and triggering.
    StepSlot steps[kMaxSteps];
    int groupLength = 0;
    int triggerCount = 0;
    bool questionFlag = false;
    float targetNote = 48.0f;
    float noteAge = 0.0f;

    // Play state and clock.
    int stepIndex = -1;
    int groupIndex = -1;
    int seenEventCount = -1;
    int tangentCursor = 0;
    int heldKeys[kMaxHeldKeys] { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    int heldCount = 0;
    bool running = false;
    bool restartPending = false;
    bool hostSynced = false;
    double beatPos = 0.0;
    double expectedHostBeat = -1.0;
    double blockBpm = 120.0;
    // The sixteenth clock counts samples since the last tempo change, so where a chunk starts it
    // reads the same whatever blocks led there.
    double sixteenths = 0.0;             // at the last tempo change
    std::int64_t samplesAtTempo = 0;
    double sixteenthsPerSample = 0.0;
    int sixteenthIndex = 0;              // whole sixteenths at the start of the current chunk

    // Rendering.
    float glidedNote = -1.0f;
    float vibratoPhase = 0.0f;
    float mouthPhase = 0.0f;

    // The control chunk in progress. Its controls are computed at its first sample for a whole
    // chunk, from the parameters and input analysis of that moment, and hold to its last; the grid
    // runs on across spans and blocks, and restarts only where a step or an event cuts it
    // (cutChunk), which then redoes the control step for the samples the chunk really had. So what
    // a chunk sounds like depends on absolute sample positions and events alone, never on where
    // the host's blocks end.
    struct Chunk
    {
        enum Path : std::uint8_t { silent, direct, vocoder };

        int done = 0;   // samples rendered; 0 when no chunk is in progress
        Path path = silent;
        bool fromInput = false;   // the vocoder's modulator is the audio input, not the text voice
        bool carriersRun = false;
        int voices = 1;
        float freqL[4] {}, freqR[4] {}, amps[4] {};
        float formantScale = 1.0f, bandwidthScale = 1.0f, textHz = 440.0f;
        int sixteenthIndex = 0;
        // The voice's white excitation for the whole chunk, per channel, drawn at its start: the
        // generator is shared by both channels, so drawing per piece would deal its values out
        // by where the blocks end.
        float noise[2][kChunk] {};
        Params params {};
        double bpm = 120.0;

        // What the control step reads and moves, as it was before the chunk.
        float noteAge = 0.0f, vibratoPhase = 0.0f, mouthPhase = 0.0f, glidedNote = -1.0f, targetNote = 48.0f;
        float detectedHz = 0.0f;
        bool pitchValid = false;
        SpeechVoice::Progress voiceBefore {};   // of the voice the chunk advanced
    };

    Chunk chunk;

    InputPath input;
    Vocoder vocoder;
    MasterChain effects;

    Engine() noexcept;

    // Sizes everything that depends on rate or block size and resets voices, play state and
    // render state; never called concurrently with rendering.
    void prepare (double newSampleRate, int maximumBlockSize);

    // A preset load's audible reset: voices stopped, held keys and running flag cleared, tails emptied.
    void presetReset() noexcept;

    // Lays the phrase's events out as group `group` of the step table.
    void buildGroup (int group, const Params& p) noexcept;

    // Starts a syllable on both voices. note < 0 lets a held key or the melody choose;
    // stepSeconds <= 0 holds the vowel until the voices are released.
    void triggerSyllable (int syllable, float stepSeconds, const Params& p, float note, float offset,
                          bool reverse, int group) noexcept;

    // Adds samples [start, end) of the voice into outL and outR; in is the block's mono input or null.
    // A chunk left unfinished at `end` goes on in the next call.
    void renderSpan (float* outL, float* outR, const float* in, int start, int end, const Params& p) noexcept;

    // Ends the chunk in progress where rendering stopped: steps, MIDI events and triggers start a
    // new chunk on their own sample.
    void cutChunk() noexcept;

    // The block's clamped tempo, from its first sample: the mouth LFO and the sixteenth clock.
    void setTempo (double bpm) noexcept;

    // Both voices.
    void releaseVoices() noexcept;
    void stopVoices() noexcept;

    // Held keys, oldest first; the last entry is the most recent.
    void pressKey (int key) noexcept;
    bool releaseKey (int key) noexcept;
    void clearKeys() noexcept;

private:
    void resetPlayState() noexcept;
    float melodyNote (const Syllable& syl, int syllable, const Params& p, int group) const noexcept;
    void beginChunk (bool hasInput, const Params& p) noexcept;
    void controlStep (int n) noexcept;
    void renderDirect (float* outL, float* outR, int n) noexcept;
    void renderVocoder (float* outL, float* outR, const float* in, int n) noexcept;
};

} // namespace morvanta
