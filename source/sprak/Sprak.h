#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <unordered_map>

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

// Whether the interface shows English now: loaded and English.
bool engelska();

// Swedish text (exact UTF-8 bytes) -> English text; built from kOrdlista on first use.
const std::unordered_map<std::string, const char*>& karta();

// The English text for a Swedish one while English is active, otherwise the input.
juce::String tr (const juce::String& s);

// tr of a UTF-8 C string; a null pointer gives the empty string, invalid bytes become U+FFFD.
juce::String trU (const char* utf8);

// Translates a component and all its descendants in place (English only).
void oversattAllt (juce::Component& c);

// Marks a component that shows names, the same in both languages (the preset box: a preset called
// "Plåtrör" is not the horn's choice): oversattAllt leaves it and its children as they are.
void behallNamn (juce::Component& c);

// Reads the user's settings file and sets the language and the loaded flag.
void laddaOm();

// The options of the per-user settings file (~/.config/Trundelvik/TORNHAGGARNA.settings).
juce::PropertiesFile::Options installningar();

// The language switch: flips the language (English when nothing was loaded yet), stores it in
// the settings file at once, and posts byggOm (editor) to the message thread; it runs only if the
// editor still exists then. byggOm rebuilds the editor's panel in the new language.
void vaxla (juce::Component& editor, std::function<void (juce::Component&)> byggOm);

// The SV/EN toggle: paints the two language codes, the current one highlighted.
class Knapp : public juce::Button
{
public:
    enum ColourIds
    {
        aktivTextColourId   = 0x5a70a01,
        inaktivTextColourId = 0x5a70a02,
        kantColourId        = 0x5a70a03
    };

    Knapp();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knapp)
};
} // namespace sprak
