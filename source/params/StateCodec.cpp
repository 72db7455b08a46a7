#include "params/StateCodec.h"

#include "params/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace morvanta
{
namespace
{

constexpr juce::uint32 kXmlMagic = 0x21324356; // what copyXmlToBinary writes: 56 43 32 21

// JUCE 7.0.5's XML parser never returns from a processing instruction ("<?...?>") followed by
// text inside an element. What copyXmlToBinary writes holds none past the declaration (a '<' in
// a value is written as an entity), so a block with another one is not ours.
bool hasStrayProcessingInstruction (std::string_view xml)
{
    if (xml.substr (0, 5) == "<?xml")
    {
        const auto end = xml.find ("?>");

        if (end == std::string_view::npos)
            return true;

        xml.remove_prefix (end + 2);
    }

    return xml.find ("<?") != std::string_view::npos;
}

std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int size)
{
    if (data == nullptr || size < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto magic = juce::ByteOrder::littleEndianInt (bytes);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (magic != kXmlMagic || (juce::int64) length + 9 > (juce::int64) size || bytes[8 + length] != 0)
        return {};

    const auto xmlText = juce::String::fromUTF8 (bytes + 8, (int) length);

    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, (int) length))
        return {};

    if (hasStrayProcessingInstruction ({ bytes + 8, (size_t) length }))
        return {};

    return juce::parseXML (xmlText);
}

bool readNumber (const juce::String& s, double& out)
{
    const auto trimmed = s.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return false;

    // JUCE's reader keeps the exponent in an int, which a long one overflows. Anything past three
    // digits is far outside every range here (or zero), so such a value is not one we wrote.
    const auto exponent = trimmed.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-0");

    if (exponent.length() > 3)
        return false;

    out = trimmed.getDoubleValue();
    return std::isfinite (out);
}

bool readState (const juce::XmlElement& xml, SavedState& out)
{
    if (! xml.hasTagName ("MORVANTA"))
        return false;

    for (int i = 0; i < kNumParams; ++i)
        out.values[i] = valueForStatesWithout (i);

    for (const auto* child : xml.getChildWithTagNameIterator ("PARAM"))
    {
        const int index = paramIndexOf (child->getStringAttribute ("id").toRawUTF8());

        if (index < 0)
            continue; // a parameter of some other version: not ours to judge

        double value = 0.0;

        if (! readNumber (child->getStringAttribute ("value"), value))
            return false;

        const auto& def = paramDefs()[index];
        out.values[index] = std::clamp ((float) value, def.minValue, def.maxValue);
    }

    if (xml.hasAttribute ("preset"))
    {
        double preset = 0.0;

        if (! readNumber (xml.getStringAttribute ("preset"), preset))
            return false;

        out.preset = preset >= 0.0 && preset < (double) factoryPresets().size() ? (int) preset : -1;
    }

    out.hasGroup = xml.hasAttribute ("group");
    out.group = xml.getStringAttribute ("group");

    // A state written before the text was saved still speaks: the phrase of its preset, or of
    // the first preset, which every instance starts with.
    if (xml.hasAttribute ("text"))
        out.text = xml.getStringAttribute ("text");
    else if (! factoryPresets().empty())
        out.text = factoryPresets()[(size_t) std::max (0, out.preset)].text;

    for (int i = 1; i < kSavedPhrases; ++i)
        out.laterTexts[i - 1] = xml.getStringAttribute (StateCodec::textAttribute (i));

    return true;
}

} // namespace

std::optional<SavedState> StateCodec::decode (const void* data, int sizeInBytes)
{
    const auto xml = parseBlock (data, sizeInBytes);
    SavedState state;

    if (xml == nullptr || ! readState (*xml, state))
        return std::nullopt;

    return state;
}

juce::Identifier StateCodec::textAttribute (int slot)
{
    return slot <= 0 ? juce::Identifier ("text") : juce::Identifier ("text" + juce::String (slot + 1));
}

void StateCodec::encode (juce::ValueTree state, int preset, const juce::String& text, juce::MemoryBlock& dest,
                         const juce::String* laterTexts)
{
    state.setProperty ("preset", preset, nullptr);
    state.setProperty ("text", text, nullptr);

    for (int i = 1; i < kSavedPhrases; ++i)
        if (laterTexts != nullptr && laterTexts[i - 1].isNotEmpty())
            state.setProperty (textAttribute (i), laterTexts[i - 1], nullptr);

    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, dest);
}

} // namespace morvanta
