#include "editor/Latin1Keys.h"

namespace morvanta
{
bool Latin1Keys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* box = dynamic_cast<juce::TextEditor*> (origin);
    const auto text = key.getTextCharacter();
    const int code = key.getKeyCode();

    // A text character the box already took, a shortcut, or no Latin-1 letter: not ours.
    if (box == nullptr || box->isReadOnly() || text >= ' ' || text == '\t'
        || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown()
        || code < 0xa0 || code > 0xff)
        return false;

    box->insertTextAtCaret (juce::String::charToString ((juce::juce_wchar) code));
    return true;
}
} // namespace morvanta
