#include "engine/Engine.h"
#include "effects/Hash.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

const int* scaleSteps (int scale, int& size) noexcept
{
    static constexpr int moll[]  { 0, 2, 3, 5, 7, 8, 10 };
    static constexpr int dur[]   { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int fryg[]  { 0, 1, 3, 5, 7, 8, 10 };
    static constexpr int dor[]   { 0, 2, 3, 5, 7, 9, 10 };
    static constexpr int penta[] { 0, 3, 5, 7, 10 };
    static constexpr int harm[]  { 0, 2, 3, 5, 7, 8, 11 };
    static constexpr int krom[]  { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

    switch (scale)
    {
        case 1: size = 7; return dur;
        case 2: size = 7; return fryg;
        case 3: size = 7; return dor;
        case 4: size = 5; return penta;
        case 5: size = 7; return harm;
        case 6: size = 12; return krom;
        default: size = 7; return moll;
    }
}

float Engine::melodyNote (const Syllable& syl, int syllable, const Params& p, int group) const noexcept
{
    static constexpr int arpUp[] { 0, 2, 4, 7 };
    static constexpr int arpDown[] { 7, 4, 2, 0 };
    const int c = triggerCount;
    int degree = 0;

    switch (p.melody)
    {
        case melody::prat:   // speech-like, falling through a word, up on stress and questions
        {
            const int index = std::clamp (syllable, 0, kMaxSyllables - 1);
            int back = 0;

            for (int i = index; i > 0 && ! phrase->syllables[i].wordStart; --i)
                ++back;

            degree = 1 - back + 2 * (int) syl.emphasis + 3 * (int) syl.question + (syl.wordIndex % 3 == 1 ? 1 : 0);
            break;
        }

        case melody::arpUpp: degree = arpUp[c % 4]; break;
        case melody::arpNer: degree = arpDown[c % 4]; break;
        case melody::studs:  degree = (c % 2 != 0) ? 7 : 0; break;
        case melody::slump:  degree = (int) (hash32 (977u * (std::uint32_t) group + 31u * (std::uint32_t) syllable + 5u) % 9u) - 3; break;
        default: break;
    }

    int size = 7;
    const int* table = scaleSteps (p.scale, size);
    const int octave = (int) std::floor ((double) degree / size);
    return (float) (p.root + table[degree - size * octave] + 12 * octave);
}

void Engine::triggerSyllable (int syllable, float stepSeconds, const Params& p, float note, float offset,
                              bool reverse, int group) noexcept
{
    if (phrase == nullptr)
        return;

    const Syllable& syl = phrase->syllables[std::clamp (syllable, 0, kMaxSyllables - 1)];
    float n;

    if (note >= 0.0f)
        n = note;
    else if (heldCount > 0)
        n = (float) heldKeys[heldCount - 1];
    else
        n = melodyNote (syl, syllable, p, group);

    targetNote = n + 12.0f * (float) p.oct + offset;
    noteAge = 0.0f;
    ++triggerCount;
    questionFlag = syl.question;
    currentSyllable.exchange (syllable);

    const VoiceSettings settings { p.taltempo };

    for (SpeechVoice* voice : { &directVoice, &textVoice })
    {
        voice->expand (syl, stepSeconds, settings, reverse);
        voice->start();
    }
}

} // namespace morvanta
