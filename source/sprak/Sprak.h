#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's interface language: Swedish texts throughout the code, English looked up in one
// fixed dictionary while English is active. Process-wide, not part of the plugin's state.
// Message thread only, except the one-time initialisations, which are thread-safe statics.
namespace sprak
{
struct Par
{
    const char* sv;
    const char* en;
};

// Every Swedish text of the editor with its English counterpart, UTF-8.
extern const Par kOrdlista[];
extern const int kOrdlistaAntal;

// true = English. Decided from the environment on the first call; later set only by laddaOm()
// and the language switch.
bool& lage();

// true once laddaOm() or the switch has run; until then nothing is translated.
bool& laddat();

// Swedish text (exact UTF-8 bytes) -> English text; built from kOrdlista on first use.
const std::unordered_map<std::string, const char*>& karta();

// The English text for a Swedish one while English is active, otherwise the input.
juce::String tr (const juce::String& s);

// tr of a UTF-8 C string; a null pointer gives the empty string.
juce::String trU (const char* utf8);

// Translates a component and all its descendants in place (English only).
void oversattAllt (juce::Component& c);

// Reads the user's settings file and sets the language and the loaded flag.
void laddaOm();
} // namespace sprak
