#pragma once

// Reading and writing the plugin's saved state string without the framework that wrote it.
//
// The string is JUCE's MemoryBlock text form: "<byte count>.<6-bit characters>", least significant
// bits first, over the alphabet ".A-Za-z0-9+". The block inside is JUCE's binary XML form: the
// magic bytes 56 43 32 21, a little-endian 32-bit byte count of the XML text, the text and a zero.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvanta::lv2host
{

std::string encodeBlockText (const std::vector<uint8_t>& block);

// nullopt unless the text is well formed and holds exactly the bytes its count announces.
std::optional<std::vector<uint8_t>> decodeBlockText (const std::string& text);

std::vector<uint8_t> makeXmlBlock (const std::string& xml);

// nullopt unless the magic, the count and the trailing zero are right.
std::optional<std::string> xmlFromBlock (const std::vector<uint8_t>& block);

// The plugin's state document: a root element and its <PARAM id=".." value=".."/> children.
struct StateXml
{
    std::string rootTag;
    std::map<std::string, std::string> rootAttributes;
    std::vector<std::pair<std::string, std::string>> params; // id, value text, in document order

    std::optional<double> param (const std::string& id) const;
    std::optional<std::string> attribute (const std::string& name) const;
};

// A small reader for the single-line XML the plugin writes: elements, attributes and the
// predefined and numeric entities. nullopt on anything malformed.
std::optional<StateXml> parseStateXml (const std::string& xml);

// The StateString property straight to the state document, nullopt at the first step that fails.
std::optional<StateXml> stateXmlFromText (const std::string& stateString);

} // namespace morvanta::lv2host
