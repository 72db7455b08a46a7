#pragma once

#include "params/ParamTable.h"

#include <juce_core/juce_core.h>

namespace morvanta
{

// The sound dice: kMixDice blends two presets of a group, the others roll one panel's parameters.
enum DiceSection { kMixDice = 0, kRhythmDice = 1, kPitchDice, kVoiceDice, kVocoderDice, kEffectDice };

// The values a roll decides; parameters it leaves alone keep their current value.
struct DiceRoll
{
    float values[kNumParams] {};
    bool touched[kNumParams] {};

    void set (P p, float v) { values[(int) p] = v; touched[(int) p] = true; }
};

// Fills roll for one section; false for a section that does not exist. Message thread (random is
// the caller's own generator).
bool rollDice (int section, juce::Random& random, const juce::String& group, DiceRoll& roll);

} // namespace morvanta
