#pragma once

#include "effects/InputAnalysis.h"
#include "engine/SpeechVoice.h"
#include "engine/Vocoder.h"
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

// The voice of one instance: the two speech voices, the step table of the current group, pitch,
// render and vocoder state and the input analysis. Touched only by the audio thread, except
// currentSyllable, which the editor polls. The step clock drives it through buildGroup,
// triggerSyllable and renderSpan; the master chain and the input mix live beside it.
class Engine
{
public:
    static constexpr int kMaxSteps = 512;
    static constexpr int kMaxHeldKeys = 16;
    static constexpr int kChunk = 32;

    std::atomic<int> currentSyllable { -1 };

    Engine() noexcept;

    // Sizes everything that depends on the rate and resets voices, held keys and render state;
    // never called concurrently with rendering.
    void prepare (double newSampleRate);

    // A preset load's audible reset: voices stopped and held keys cleared.
    void presetReset() noexcept;

    // The phrase the step table is built from; the audio thread's own copy, valid while it renders.
    void setPhrase (const Phrase* newPhrase) noexcept { phrase = newPhrase; }
    const Phrase* getPhrase() const noexcept { return phrase; }

    double getSampleRate() const noexcept { return sampleRate; }

    // Lays the phrase's events out as group `group` of the step table.
    void buildGroup (int group, const Params& p) noexcept;

    // The step table of the last group built: getGroupLength() slots, at most kMaxSteps.
    int getGroupLength() const noexcept { return groupLength; }
    const StepSlot& getStep (int slot) const noexcept { return steps[slot]; }

    // Starts a syllable on both voices. note < 0 lets a held key or the melody choose;
    // stepSeconds <= 0 holds the vowel until the voices are released.
    void triggerSyllable (int syllable, float stepSeconds, const Params& p, float note, float offset,
                          bool reverse, int group) noexcept;

    // Triggers so far: the arpeggio and bounce melodies count on it.
    int getTriggerCount() const noexcept { return triggerCount; }

    // The last trigger's pitch and whether its syllable ends a question; the pitch the renderer
    // has glided to by now.
    float getTargetNote() const noexcept { return targetNote; }
    bool isQuestion() const noexcept { return questionFlag; }
    float getGlidedNote() const noexcept { return glidedNote; }

    // The pitch the oscillators play, in semitones: the glided pitch moved by the bend, as the
    // last control step left it.
    float getSoundingNote() const noexcept { return glidedNote + bendNow; }

    const SpeechVoice& getDirectVoice() const noexcept { return directVoice; }
    const SpeechVoice& getTextVoice() const noexcept { return textVoice; }

    // Adds samples [start, end) of the voice into outL and outR; in is the block's mono input or null.
    // A chunk left unfinished at `end` goes on in the next call.
    void renderSpan (float* outL, float* outR, const float* in, int start, int end, const Params& p) noexcept;

    // Ends the chunk in progress where rendering stopped: steps, MIDI events and triggers start a
    // new chunk on their own sample.
    void cutChunk() noexcept;

    // The block's clamped tempo, from its first sample: the mouth LFO and the sixteenth clock.
    void setTempo (double bpm) noexcept;
    double getTempo() const noexcept { return blockBpm; }

    // The performer's controllers. The pitch wheel runs from -1 to +1 and bends by the range the
    // parameters give, reaching the pitch smoothly; the mod wheel (0 to 1) deepens the vibrato from
    // VIBRATO up to full depth. Both are taken up where the next control chunk starts.
    void setPitchWheel (float position) noexcept { pitchWheel = position; }
    void setModWheel (float amount) noexcept { modWheel = amount; }
    float getBend() const noexcept { return bendNow; }

    // Both voices.
    void releaseVoices() noexcept;
    void stopVoices() noexcept;

    // Held keys, oldest first; the last entry is the most recent.
    void pressKey (int key) noexcept;
    bool releaseKey (int key) noexcept;
    void clearKeys() noexcept;
    int getHeldCount() const noexcept { return heldCount; }
    int getHeldKey (int index) const noexcept { return heldKeys[index]; }

    // The level and pitch of the audio input, fed by renderSpan with every piece it renders.
    InputAnalysis& inputAnalysis() noexcept { return analysis; }

private:
    double sampleRate = 48000.0;
    float sampleRateF = 48000.0f;
    const Phrase* phrase = nullptr;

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

    int heldKeys[kMaxHeldKeys] { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    int heldCount = 0;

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
    float pitchWheel = 0.0f;
    float modWheel = 0.0f;
    float bendNow = 0.0f;   // semitones, on its way to the wheel's bend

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
        float formantScale = 1.0f, bandwidthScale = 1.0f, textHz = 440.0f, soundingNote = 0.0f;
        float pitchWheel = 0.0f, modWheel = 0.0f;
        int sixteenthIndex = 0;
        // The voice's white excitation for the whole chunk, per channel, drawn at its start: the
        // generator is shared by both channels, so drawing per piece would deal its values out
        // by where the blocks end.
        float noise[2][kChunk] {};
        Params params {};
        double bpm = 120.0;

        // What the control step reads and moves, as it was before the chunk.
        float noteAge = 0.0f, vibratoPhase = 0.0f, mouthPhase = 0.0f, glidedNote = -1.0f, targetNote = 48.0f;
        float bendNow = 0.0f;
        float detectedHz = 0.0f;
        bool pitchValid = false;
        SpeechVoice::Progress voiceBefore {};   // of the voice the chunk advanced
    };

    Chunk chunk;

    InputAnalysis analysis;
    Vocoder vocoder;

    float melodyNote (const Syllable& syl, int syllable, const Params& p, int group) const noexcept;
    void beginChunk (bool hasInput, const Params& p) noexcept;
    void controlStep (int n) noexcept;
    void renderDirect (float* outL, float* outR, int n) noexcept;
    void renderVocoder (float* outL, float* outR, const float* in, int n) noexcept;
};

} // namespace morvanta
