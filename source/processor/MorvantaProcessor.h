#pragma once

#include "params/ParamGuard.h"
#include "params/ParamTable.h"
#include "params/SoundDice.h"
#include "params/StateCodec.h"
#include "params/UndoStack.h"
#include "processor/Instrument.h"
#include "processor/KeyboardBridge.h"
#include "processor/MessageThreadPark.h"
#include "processor/PhraseSchedule.h"
#include "params/Params.h"
#include "processor/Transport.h"
#include "text/PhraseBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class MorvantaProcessor : public juce::AudioProcessor
{
    // Parked from the destructor's start until the parameter tree is gone: declared first, so it
    // is destroyed last.
    morvanta::MessageThreadPark teardownPark;

public:
    MorvantaProcessor();
    ~MorvantaProcessor() override;

    //==============================================================================================
    const juce::String getName() const override            { return "MORVANTA"; }
    bool acceptsMidi() const override                      { return true; }
    bool producesMidi() const override                     { return false; }
    bool isMidiEffect() const override                     { return false; }
    bool hasEditor() const override                        { return true; }
    juce::AudioProcessorEditor* createEditor() override    { return new juce::GenericAudioProcessorEditor (*this); }
    double getTailLengthSeconds() const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================================
    // Message thread.
    void loadPreset (int index);
    juce::String currentGroup() const;
    void reparse();
    // Parses only when the text or the language changed, or nothing was parsed yet; with withUndo
    // the state before the change becomes an undo snapshot.
    void setText (const juce::String& newText, bool withUndo);
    void pushUndo();
    bool undo();
    bool canUndo() const noexcept { return ! undoStack.empty(); }
    int undoDepth() const noexcept { return undoStack.depth(); }

    // A new phrase from the word lists, in the language of `lang`.
    juce::String randomText();
    // The word-dice button: applies randomText() to a phrase (phrase 1 unless told) as an undoable
    // text change and returns it.
    juce::String wordDice (int slot = 0);

    // Sound dice: kMixDice blends two presets of the current group, the sections randomise their
    // panel's parameters. Each roll is undoable, leaves no preset selected and bumps diceCount.
    using DiceSection = morvanta::DiceSection;
    static constexpr DiceSection kMixDice = morvanta::kMixDice, kRhythmDice = morvanta::kRhythmDice,
                                 kPitchDice = morvanta::kPitchDice, kVoiceDice = morvanta::kVoiceDice,
                                 kVocoderDice = morvanta::kVocoderDice, kEffectDice = morvanta::kEffectDice;
    void dice (int section);
    // Rolls are seeded randomly at construction; tests pin them down here.
    void seedRandom (juce::int64 seed) noexcept { random.setSeed (seed); }

    // Phrase 1's text, the one setText() sets; written on the message thread only.
    const juce::String& getText() const noexcept { return phrases[0].text(); }
    const morvanta::PhraseLabels& getLabels (int slot = 0) const noexcept { return phrases[slot].labels(); }
    const morvanta::Phrase& getScratchPhrase (int slot = 0) const noexcept { return phrases[slot].parsed(); }

    // The eight phrases, slots 0 to 7 (phrase 1 to 8). Message thread. setPhraseText parses only
    // on a change, like setText; with withUndo the state before it becomes an undo snapshot.
    static constexpr int kNumPhrases = morvanta::kNumPhrases;
    const juce::String& getPhraseText (int slot) const noexcept { return phrases[slot].text(); }
    void setPhraseText (int slot, const juce::String& newText, bool withUndo);
    // Parses again every phrase whose language is not that of `lang` (the editor asks each tick).
    void followLanguage();
    // The slot `fras` selects (0-based), and the slot the voice speaks: they differ after a
    // keyswitch, until `fras` changes again.
    int selectedPhrase() const noexcept;
    std::atomic<int> playingPhrase { 0 };

    //==============================================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;

    // Message thread, for the editor's timer: shows the keys the host holds on keyboardState.
    void updateKeyboardDisplay() { keyboardBridge.updateDisplay(); }

    std::atomic<int> currentPreset { -1 };
    std::atomic<int> parseCount { 0 };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> gainReduction { 0.0f };
    std::atomic<int> diceCount { 0 };
    // Bumped after every change of many parameters at once (preset, dice, undo, restored state):
    // the LV2 entry then tells the host every value again.
    std::atomic<int> parameterSweeps { 0 };

    // The voice, its clock, the input mix and the effects; processBlock feeds it.
    morvanta::Instrument instrument;
    // The instrument's engine: the editor reads its currentSyllable.
    morvanta::Engine& engine { instrument.engine() };

    // For tests and tools that drive the audio side directly.
    const morvanta::Phrase& getAudioPhrase (int slot = 0) const noexcept { return phrases[slot].playing(); }
    bool isPhrasePending() const noexcept { return phrases.anyPending(); }
    juce::SpinLock& getPhraseLock (int slot = 0) noexcept { return phrases[slot].lock(); }
    const morvanta::TransportState& lastTransport() const noexcept { return transportNow; }

    // Audio thread, filled by a host format right before processBlock(), which renders the block
    // in spans at its changes of phrase and empties it.
    morvanta::PhraseSchedule& phraseChanges() noexcept { return phraseSchedule; }

protected:
    // For tests that publish a phrase of their own through the real hand-off.
    morvanta::PhraseSession& phraseSession (int slot = 0) noexcept { return phrases[slot]; }

private:
    static BusesProperties makeBuses();
    bool isEnglish() const noexcept;
    morvanta::Pronunciation pronunciation() const noexcept;
    bool applyState (const morvanta::SavedState& state);
    // One host block, or one span of it: everything processBlock() does for a block of its own.
    // phrase (1-8) stands in for `fras` when it is above 0.
    void renderSpan (juce::AudioBuffer<float>& buffer, int start, int n, juce::MidiBuffer& midi,
                     const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int phrase) noexcept;

    juce::Random random;
    morvanta::PhraseBank phrases { parseCount };
    const morvanta::Phrase* playingPhrases[morvanta::kNumPhrases] {};
    morvanta::UndoStack undoStack;

    const std::atomic<float>* rawValues[morvanta::kNumParams] {};
    morvanta::ParameterGuard parameterGuard { *this };
    std::atomic<bool> resetRequested { false };
    morvanta::KeyboardBridge keyboardBridge { keyboardState };

    morvanta::TransportTracker transport;
    morvanta::TransportState transportNow;
    int preparedSamples = 16;
    std::vector<float> scratchRight;
    morvanta::PhraseSchedule phraseSchedule;
    juce::MidiBuffer spanMidi; // a span's events, sized once in the constructor

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvantaProcessor)
};
