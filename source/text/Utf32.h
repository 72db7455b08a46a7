#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace morvanta::text
{

// The text code works on code points, one per letter, so that letter indices are plain indices.
using U32 = std::u32string;
using U32View = std::u32string_view;

constexpr char32_t kReplacementChar = 0xfffd;

// Strict decoding: every malformed, overlong, surrogate or out-of-range sequence becomes one
// U+FFFD, so any bytes at all give valid code points (a juce::String may hold such bytes verbatim).
U32 decodeUtf8 (const char* bytes, size_t numBytes);
U32 toU32 (const juce::String& s);

juce::String toJuceString (U32View s);

} // namespace morvanta::text
