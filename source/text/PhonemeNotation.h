#pragma once

// Sounds typed directly: an ASCII name for each of the 43 phonemes, so that a word in square
// brackets can say exactly what the user wants ("[h e: j]", "[l ah v]").
//
// Names are separated by spaces and may carry one mark on a vowel: ":" long, "." short, "^" the
// second part of a diphthong (a glide, which starts no syllable; it must follow a vowel). Case
// does not matter. Anything else (an unknown name, a mark on a consonant, a glide after no vowel,
// nothing at all) makes the notation malformed, and the caller reads the word as letters.
//
//   _ pause   i i   ih ɪ   y y   e e   eh ɛ   ae æ   oe ø   oeh œ   aa ɑ   a a   ah ʌ   u u
//   o o   ao ɔ   ux ʉ   ox ɵ   ax ə   uh ʊ   m n ng(ŋ) l   rr (the Swedish r)   r (ɹ)   j w
//   f s sh(ʃ) tj(ɕ) th(θ) h v z dh(ð) zh(ʒ) p t k b d g

#include "text/G2p.h"

#include <cstdint>
#include <string>

namespace morvanta::g2p
{

// The name of a phoneme id; ids outside the inventory have none ("").
const char* phonemeName (int id) noexcept;

// Reads the text between the brackets. On success out holds the phonemes and display the names
// written together without marks ("hej" for "h e: j"), which is what the labels show; each
// phoneme's src is where its name starts in display.
bool readNotation (text::U32View inside, Out& out, text::U32& display);

// One phoneme with its mark as notation. A vowel with mark 2 after a vowel of the same syllable
// is a glide ("^"); elsewhere mark 2 is short (".").
std::string notationOf (int id, int mark, bool afterVowel);

} // namespace morvanta::g2p
