// The processor's presets, programs, saved state, undo and sound dice: each a short delegation to
// the services of source/params. The editor calls them on the message thread, hosts on threads of
// their own: whatever touches the parameter tree parks the message thread first (MessageThreadPark).

#include "processor/MorvantaProcessor.h"

#include "params/ParameterWriter.h"
#include "params/PresetValues.h"
#include "params/Presets.h"
#include "processor/RestoreAnnouncement.h"

#include <algorithm>
#include <utility>

using namespace morvanta;

namespace
{

// The processor whose state this thread restored last, for RestoreAnnouncement.
MorvantaProcessor*& restoredOnThisThread() noexcept
{
    thread_local MorvantaProcessor* processor = nullptr;
    return processor;
}

} // namespace

RestoreAnnouncement::RestoreAnnouncement()
{
    restoredOnThisThread() = nullptr;
}

RestoreAnnouncement::~RestoreAnnouncement()
{
    auto* processor = std::exchange (restoredOnThisThread(), nullptr);
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (processor == nullptr || messages == nullptr || messages->isThisTheMessageThread())
        return;

    for (auto* parameter : processor->getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void MorvantaProcessor::loadPreset (int index)
{
    const auto& presets = factoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    const MessageThreadPark::Scoped parked;
    pushUndo();

    // Every parameter is written, changed or not, so the host's view matches the preset exactly.
    float values[kNumParams];
    presetValues (index, values);
    // A sound, not a song: the phrase playing stays, as do the words of phrases 2 to 8.
    values[(int) P::fras] = rawValues[(int) P::fras]->load();
    writeParameters (apvts, values);

    parameterSweeps.fetch_add (1);
    currentPreset.store (index);
    apvts.state.setProperty ("group", presets[(size_t) index].group, nullptr);

    phrases[0].parse (presets[(size_t) index].text, isEnglish(), pronunciation());
    resetRequested.store (true);
}

juce::String MorvantaProcessor::currentGroup() const
{
    const auto& presets = factoryPresets();
    const int index = currentPreset.load();

    if (index >= 0 && index < (int) presets.size())
        return presets[(size_t) index].group;

    return apvts.state.getProperty ("group", "ROBOT").toString();
}

int MorvantaProcessor::getNumPrograms()
{
    return (int) factoryPresets().size();
}

int MorvantaProcessor::getCurrentProgram()
{
    return std::max (0, currentPreset.load());
}

void MorvantaProcessor::setCurrentProgram (int index)
{
    loadPreset (index);
}

const juce::String MorvantaProcessor::getProgramName (int index)
{
    const auto& presets = factoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return {};

    return presets[(size_t) index].group + " - " + presets[(size_t) index].name;
}

void MorvantaProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    const MessageThreadPark::Scoped parked;
    static_assert (kSavedPhrases == kNumPhrases);
    juce::String later[kNumPhrases - 1];

    for (int i = 1; i < kNumPhrases; ++i)
        later[i - 1] = phrases[i].text();

    StateCodec::encode (apvts.copyState(), currentPreset.load(), phrases[0].text(), dest, later);
}

void MorvantaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto state = StateCodec::decode (data, sizeInBytes))
    {
        applyState (*state);
        restoredOnThisThread() = this;
    }
}

bool MorvantaProcessor::applyState (const SavedState& state)
{
    const MessageThreadPark::Scoped parked;
    writeParameters (apvts, state.values);

    parameterSweeps.fetch_add (1);
    currentPreset.store (state.preset);

    if (state.hasGroup)
        apvts.state.setProperty ("group", state.group, nullptr);
    else
        apvts.state.removeProperty ("group", nullptr);

    phrases[0].parse (state.text, isEnglish(), pronunciation());

    // Phrases that already hold these words in this language and pronunciation keep their parse.
    for (int i = 1; i < kNumPhrases; ++i)
        if (phrases[i].needsParse (state.laterTexts[i - 1], isEnglish(), pronunciation()))
            phrases[i].parse (state.laterTexts[i - 1], isEnglish(), pronunciation());

    return true;
}

void MorvantaProcessor::pushUndo()
{
    juce::MemoryBlock block;
    getStateInformation (block);
    undoStack.push (std::move (block));
}

bool MorvantaProcessor::undo()
{
    // A snapshot that no longer decodes is skipped for the one before it.
    while (auto block = undoStack.pop())
        if (const auto state = StateCodec::decode (block->getData(), (int) block->getSize()))
            return applyState (*state);

    return false;
}

void MorvantaProcessor::dice (int section)
{
    const MessageThreadPark::Scoped parked;
    DiceRoll roll;
    const juce::String group = currentGroup();

    if (! rollDice (section, random, group, roll))
        return;

    pushUndo();
    writeParameters (apvts, roll.values, &roll.touched);

    // The group stays, so the editor names the rolled sound after it.
    apvts.state.setProperty ("group", group, nullptr);
    parameterSweeps.fetch_add (1);
    currentPreset.store (-1);
    diceCount.fetch_add (1);
}
