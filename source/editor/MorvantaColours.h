#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette: a dark terminal with one green accent, a yellow one and a pale blue.
namespace morvanta::MorvantaColours
{
inline const juce::Colour ground   { 0xFF0C100F };
inline const juce::Colour panel    { 0xFF131917 };
inline const juce::Colour raised   { 0xFF1B2320 };
inline const juce::Colour line     { 0xFF25302C };
inline const juce::Colour line2    { 0xFF33403B };
inline const juce::Colour text     { 0xFFDCEFE4 };
inline const juce::Colour muted    { 0xFF83968D };
inline const juce::Colour sodium   { 0xFF6DFF95 };
inline const juce::Colour sodiumDk { 0xFF3FBF66 };
inline const juce::Colour cold     { 0xFFFFD23F };
inline const juce::Colour coldDk   { 0xFFC9A020 };
inline const juce::Colour concrete { 0xFF8FB3C9 };

// Outside the palette proper.
inline const juce::Colour editorBackground { 0xFF121314 };
inline const juce::Colour whiteKey         { 0xFFD5E2DA };
inline const juce::Colour knobPointer      { 0xFFF2EFE8 };
} // namespace morvanta::MorvantaColours
