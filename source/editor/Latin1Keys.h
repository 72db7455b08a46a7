#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta
{
// Lets a text box take å, ä, ö and the rest of Latin-1 when the host runs in a non-UTF-8 locale
// (C or POSIX, as many hosts started outside a desktop session do). There JUCE 7's X11 key
// handling reads Xlib's Latin-1 byte as UTF-8 and passes a control character; the key code it
// falls back to is the keysym, which for Latin-1 letters is the character itself.
// Message thread only; attach with TextEditor::addKeyListener.
class Latin1Keys : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
};
} // namespace morvanta
