#include "params/SoundDice.h"

#include "params/PresetValues.h"
#include "params/Presets.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace morvanta
{
namespace
{

float uniform (juce::Random& r, float lo, float hi) { return lo + (hi - lo) * r.nextFloat(); }

// For times and frequencies, where the ear hears ratios.
float logUniform (juce::Random& r, float lo, float hi) { return lo * std::pow (hi / lo, r.nextFloat()); }

// Effects that colour everything are off more often than on, so rolls stay usable.
float sometimes (juce::Random& r, float chance, float lo, float hi)
{
    return r.nextFloat() < chance ? uniform (r, lo, hi) : 0.0f;
}

float oneOf (juce::Random& r, std::initializer_list<int> options)
{
    return (float) options.begin()[r.nextInt ((int) options.size())];
}

// 1/32 steps and free length are left out: too fast to follow, or unbound to the bar.
void rollRhythm (juce::Random& r, DiceRoll& roll)
{
    roll.set (P::rytm, (float) r.nextInt (6));
    roll.set (P::div, oneOf (r, { 0, 0, 1, 1, 1, 2, 3 }));
    roll.set (P::bars, oneOf (r, { 1, 2, 2, 3 }));

    const int steps = (int) oneOf (r, { 4, 6, 8, 8, 12, 16 });
    const int fewest = std::max (2, steps * 3 / 8);
    roll.set (P::steps, (float) steps);
    roll.set (P::hits, (float) (fewest + r.nextInt (steps - fewest + 1)));

    roll.set (P::swing, sometimes (r, 0.5f, 0.1f, 0.4f));
    roll.set (P::gate, uniform (r, 0.5f, 1.0f));
    roll.set (P::stammer, sometimes (r, 0.35f, 0.15f, 0.5f));
    roll.set (P::taltempo, uniform (r, 0.75f, 1.4f));
}

// The chromatic scale and the key-held choir are left out: one sounds unscaled, the other is
// silent without held keys.
void rollPitch (juce::Random& r, DiceRoll& roll)
{
    roll.set (P::melody, (float) r.nextInt (6));
    roll.set (P::scale, oneOf (r, { 0, 0, 1, 2, 3, 4, 5 }));
    roll.set (P::kor, r.nextFloat() < 0.45f ? 0.0f : oneOf (r, { 1, 2, 3, 4, 5, 6, 7, 8 }));
    roll.set (P::root, (float) (40 + r.nextInt (18)));
    roll.set (P::autotune, uniform (r, 0.5f, 1.0f));
    roll.set (P::glide, logUniform (r, 0.005f, 0.15f));
    roll.set (P::vibrato, sometimes (r, 0.5f, 0.1f, 0.6f));
    roll.set (P::kormix, uniform (r, 0.4f, 0.8f));
    roll.set (P::spread, uniform (r, 5.0f, 30.0f));
}

// `input` stays: switching to the audio input would silence the text.
void rollVoice (juce::Random& r, DiceRoll& roll)
{
    roll.set (P::route, (float) r.nextInt (2));
    roll.set (P::source, (float) r.nextInt (5));
    roll.set (P::formant, uniform (r, -5.0f, 5.0f));
    roll.set (P::flfo, sometimes (r, 0.35f, 0.15f, 0.6f));
    roll.set (P::flfodiv, (float) (2 + r.nextInt (5)));
    roll.set (P::breath, r.nextFloat() < 0.7f ? uniform (r, 0.0f, 0.25f) : uniform (r, 0.4f, 0.8f));
    roll.set (P::bright, uniform (r, 0.35f, 0.85f));
    roll.set (P::sharp, uniform (r, 0.3f, 0.9f));
}

void rollVocoder (juce::Random& r, DiceRoll& roll)
{
    roll.set (P::bands, (float) (10 + r.nextInt (23)));
    roll.set (P::react, logUniform (r, 5.0f, 60.0f));
    roll.set (P::sibilans, uniform (r, 0.2f, 0.7f));
    roll.set (P::bandrytm, sometimes (r, 0.4f, 0.2f, 0.8f));
    roll.set (P::bandhits, (float) (2 + r.nextInt (11)));
}

void rollEffect (juce::Random& r, DiceRoll& roll)
{
    roll.set (P::tone, r.nextFloat() < 0.35f ? (float) (1 + r.nextInt (4)) : 0.0f);
    roll.set (P::tonemix, uniform (r, 0.5f, 0.9f));
    roll.set (P::ring, sometimes (r, 0.25f, 0.15f, 0.5f));
    roll.set (P::ringhz, logUniform (r, 30.0f, 600.0f));
    roll.set (P::crush, sometimes (r, 0.25f, 0.1f, 0.5f));
    roll.set (P::korn, sometimes (r, 0.25f, 0.1f, 0.4f));
    roll.set (P::drive, sometimes (r, 0.5f, 0.05f, 0.35f));
    roll.set (P::width, uniform (r, 0.2f, 0.7f));
    roll.set (P::ekomix, sometimes (r, 0.6f, 0.1f, 0.35f));
    roll.set (P::ekodiv, (float) r.nextInt (8));
    roll.set (P::ekofb, uniform (r, 0.15f, 0.55f));
    roll.set (P::rummix, uniform (r, 0.05f, 0.4f));
    roll.set (P::rumsize, uniform (r, 0.3f, 0.9f));
    roll.set (P::shimmer, sometimes (r, 0.35f, 0.1f, 0.4f));
    roll.set (P::plat, sometimes (r, 0.25f, 0.1f, 0.4f));
}

bool isMode (P p)
{
    // Language, pronunciation, play mode, input, freeze and the phrase change what the plugin does,
    // not how the sound is made.
    return p == P::lang || p == P::uttal || p == P::play || p == P::input || p == P::frys || p == P::fras;
}

// Continuous values land between the two presets, so the group's shared values and its character
// hold; choices come from one or the other.
void rollBlend (juce::Random& r, const juce::String& group, DiceRoll& roll)
{
    const auto& presets = factoryPresets();
    std::vector<int> members;

    for (int i = 0; i < (int) presets.size(); ++i)
        if (presets[(size_t) i].group == group)
            members.push_back (i);

    if (members.empty())
        for (int i = 0; i < (int) presets.size(); ++i)
            members.push_back (i);

    if (members.empty())
        return;

    const int count = (int) members.size();
    const int first = r.nextInt (count);
    const int second = count > 1 ? (first + 1 + r.nextInt (count - 1)) % count : first;

    float a[kNumParams], b[kNumParams];
    presetValues (members[(size_t) first], a);
    presetValues (members[(size_t) second], b);

    const float centre = uniform (r, 0.25f, 0.75f);

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto p = (P) i;

        if (isMode (p))
            continue;

        const ParamDef& def = paramDefs()[i];
        const float t = std::clamp (centre + uniform (r, -0.25f, 0.25f), 0.0f, 1.0f);

        switch (def.kind)
        {
            case ParamKind::Float:  roll.set (p, a[i] + (b[i] - a[i]) * t); break;
            case ParamKind::Int:    roll.set (p, std::round (a[i] + (b[i] - a[i]) * t)); break;
            case ParamKind::Choice:
            case ParamKind::Toggle: roll.set (p, r.nextFloat() < t ? b[i] : a[i]); break;
        }
    }
}

} // namespace

bool rollDice (int section, juce::Random& random, const juce::String& group, DiceRoll& roll)
{
    switch (section)
    {
        case kMixDice:     rollBlend (random, group, roll); return true;
        case kRhythmDice:  rollRhythm (random, roll); return true;
        case kPitchDice:   rollPitch (random, roll); return true;
        case kVoiceDice:   rollVoice (random, roll); return true;
        case kVocoderDice: rollVocoder (random, roll); return true;
        case kEffectDice:  rollEffect (random, roll); return true;
        default:           return false;
    }
}

} // namespace morvanta
