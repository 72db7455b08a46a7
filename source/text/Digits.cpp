#include "text/G2p.h"

namespace morvanta::g2p
{
namespace
{

const char32_t* const swedishDigits[10] = {
    U"noll", U"ett", U"tv\u00e5", U"tre", U"fyra", U"fem", U"sex", U"sju", U"\u00e5tta", U"nio"
};

const char32_t* const englishDigits[10] = {
    U"zero", U"one", U"two", U"three", U"four", U"five", U"six", U"seven", U"eight", U"nine"
};

} // namespace

text::U32 digitsToWords (text::U32View word, bool english)
{
    const auto* const names = english ? englishDigits : swedishDigits;
    text::U32 out;
    out.reserve (word.size());

    for (const char32_t c : word)
    {
        if (c >= U'0' && c <= U'9')
        {
            out += U' ';
            out += names[c - U'0'];
            out += U' ';
        }
        else
        {
            out += c;
        }
    }

    const auto first = out.find_first_not_of (U' ');

    if (first == text::U32::npos)
        return {};

    return out.substr (first, out.find_last_not_of (U' ') - first + 1);
}

juce::String digitsToWords (const juce::String& word, bool english)
{
    return text::toJuceString (digitsToWords (text::toU32 (word), english));
}

} // namespace morvanta::g2p
