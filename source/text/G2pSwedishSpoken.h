#pragma once

#include "text/G2p.h"

#include <cstddef>

namespace morvanta::g2p
{

// Swedish the way it is sung and spoken, for the dictionary pronunciation: the common words whose
// spelling misleads the rules, and everything else from the rules with its unstressed syllables
// reduced. Same contract as swedish(): lower case, marks removed, code points. The result keeps
// the rules' form (vowels long or short, no glides, sources pointing into the word), so the parser
// divides and labels it the same way.
//
// Stress falls on the first syllable (compounds included), except:
//   - after the unstressed prefix be- in words of three or more vowels (betala, berätta) and after
//     för- before a consonant other than r (förstå, förlåt): the syllable after the prefix;
//   - on these endings, in words with a vowel before them: -tion and -sion (spoken ʃuːn; also
//     with -en, -er, -erna, -ens), -ist (-isten, -ister), -ism (-ismen), -ik (-iken; not -lik),
//     -ör (-ören, -örer), and in words of three or more vowels -era (-erar, -erade, -erat, -erad,
//     -eras, -erande);
//   - the listed words, which are written out whole.
// Outside the stressed syllable every vowel is short, its long form turned into the short one
// (ɑ a, e ɛ, i ɪ, ʉ ɵ, and u o except at the end of the word); the e of the endings -e, -en, -er,
// -el, -et, -es with their plural and genitive forms, and of an unstressed be-, becomes ə. The
// suffixes -het and -skap keep their vowel (a secondary stress). -ig and -igt at the end lose
// their g, as spoken, and g before n inside a word is ŋ (regn).
Out swedishSpoken (text::U32View word);

// The built-in list of words spoken unlike their spelling, sorted by word: pronunciations in the
// phoneme symbols, "ː" after a long vowel, every other vowel short.
struct SpokenWord
{
    const char32_t* word;
    const char32_t* sound;
};

const SpokenWord* swedishSpokenWords (std::size_t& count) noexcept;

// A listed pronunciation as phoneme ids and marks, sources all 0; empty when any symbol is unknown.
Out readSpokenSound (text::U32View sound);

} // namespace morvanta::g2p
