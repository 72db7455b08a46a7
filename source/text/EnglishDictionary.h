#pragma once

// English from the CMU Pronouncing Dictionary, compiled in (no file is read at run time).
//
// From ARPAbet to our phonemes (text/PhonemeIds.h). The dictionary as Debian ships it carries no
// stress, so the stressed vowel is guessed: the only vowel of the word, else its first full vowel
// (not AH, IH or ER, and not a weak final IY: the last vowel with at most an ending's S, Z, D or T
// after it, as in "happy", "cities"), else its first vowel.
//
//   AA  ɑ, long before R      AE  æ              AH  ʌ stressed, else ə
//   AO  o long before R, else ɔ                  AW  a + ʊ (glide)      AY  a + i (glide)
//   EH  ɛ                     ER  ə + ɹ          EY  ɛ + i (glide)
//   IH  ɪ stressed or before NG, else ə          IY  i long, plain when it is a weak final IY
//   OW  o + ʊ (glide)         OY  o + i (glide)  UH  ʊ                  UW  u long
//   B b  CH t + ʃ  D d  DH ð  F f  G g  HH h  JH d + ʒ  K k  L l  M m  N n  NG ŋ  P p  R ɹ  S s
//   SH ʃ  T t  TH θ  V v  W w  Y j  Z z  ZH ʒ
//
// Diphthongs are written as the English rules write them: a plain vowel and a glide (mark 2, glide
// set), so the parser starts no syllable on the glide. Long vowels carry mark 1 as in the rules;
// the rules use no stress marks, and neither does this. Syllabic consonants come from the
// dictionary as AH + L, AH + N, AH + M ("bottle", "button"): an unstressed AH, so ə before the
// consonant, and a syllable of their own. Where a word has several pronunciations the first is used.
//
// Each phoneme's source letter is found by aligning the phonemes to the spelling in order, so that
// the parser's labels cut the word where its syllables meet.

#include "text/G2p.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvanta::g2p
{

// ARPAbet in the table's order.
namespace arpa
{
enum : std::uint8_t
{
    AA, AE, AH, AO, AW, AY, B, CH, D, DH, EH, ER, EY, F, G, HH, IH, IY, JH, K, L, M, N, NG, OW, OY, P,
    R, S, SH, T, TH, UH, UW, V, W, Y, Z, ZH, count
};

const char* name (int code) noexcept;
} // namespace arpa

// The dictionary's pronunciation of a word of lower-case a to z, as ARPAbet codes; empty when the
// word is not there.
std::vector<std::uint8_t> lookUpEnglish (const std::string& word);

// A dictionary word, or a dictionary stem with a regular ending (-s, -es, -'s, -ed, -ing, -er,
// -est, -ly; the parser has already dropped the apostrophe of -'s), as ARPAbet codes; empty when
// neither applies.
std::vector<std::uint8_t> pronounceEnglish (const std::string& word);

// ARPAbet codes to our phonemes by the table above; src of every phoneme is its letter in word.
Out fromArpabet (const std::vector<std::uint8_t>& codes, text::U32View word);

// One spoken word of English as the dictionary says it, with the rules for what it does not know.
Out englishSpoken (text::U32View word);

// The table's size in bytes and its number of words.
int englishDictionaryBytes() noexcept;
int englishDictionaryWords() noexcept;

} // namespace morvanta::g2p
