/*
 * Turns a byte block into text as a decimal byte count, a dot, and one alphabet character per 6
 * bits, packed low bit first, and reads that text back exactly. A block wraps an XML string after
 * a 4-byte magic and a 32-bit little-endian length, and ends in a zero byte. `stateXmlFromText`
 * runs the path in reverse: text to block, block to XML, then a small XML reader. That reader
 * keeps the root tag, the root's attributes, and the id/value pairs of the PARAM elements directly
 * under the root. Any malformed step yields nullopt, never a partial result.
 */
#include "StateBlock.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

namespace morvanta::lv2host
{

namespace
{

// A character's position in this string is its 6-bit value; decoding recovers it as the `strchr`
// offset.
const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
const uint8_t magic[] = { 0x56, 0x43, 0x32, 0x21 };

// Bits past the end of the block read as 0, which pads the last character. For block {0x01}, bit 0
// gives value 1 ('A') and bits 6..11 give 0 ('.').
int bitsAt (const std::vector<uint8_t>& block, size_t firstBit)
{
    int out = 0;

    for (size_t i = 0; i < 6; ++i)
    {
        const size_t bit = firstBit + i;

        if (bit / 8 < block.size() && ((block[bit / 8] >> (bit % 8)) & 1) != 0)
            out |= 1 << i;
    }

    return out;
}

// The encoding takes one to four bytes depending on range. The caller has already rejected values
// above 0x10ffff.
void appendUtf8 (std::string& out, unsigned long cp)
{
    if (cp < 0x80)
        out += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xc0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char> (0xe0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else
    {
        out += static_cast<char> (0xf0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
}

// Handles the five named entities plus decimal or hex numeric references. An '&' without a later
// ';', an unknown name, "&#;" or "&#x;" makes the whole value nullopt. "&#x41;" becomes "A".
std::optional<std::string> unescape (const std::string& s)
{
    std::string out;

    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '&')
        {
            out += s[i];
            continue;
        }

        const auto end = s.find (';', i);

        if (end == std::string::npos)
            return std::nullopt;

        const auto entity = s.substr (i + 1, end - i - 1);
        // Jumping to the ';' lets the loop's `++i` resume just after the entity.
        i = end;

        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() > 1 && entity[0] == '#')
        {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const auto digits = entity.substr (hex ? 2 : 1);
            char* parsedEnd = nullptr;
            const auto cp = std::strtoul (digits.c_str(), &parsedEnd, hex ? 16 : 10);

            if (digits.empty() || *parsedEnd != '\0' || cp > 0x10ffff)
                return std::nullopt;

            appendUtf8 (out, cp);
        }
        else
            return std::nullopt;
    }

    return out;
}

// Bytes with the high bit set are accepted, so UTF-8 encoded names pass whole.
bool isNameChar (char c)
{
    return std::isalnum (static_cast<unsigned char> (c)) || c == '_' || c == '-' || c == '.' || c == ':'
           || (static_cast<unsigned char> (c) & 0x80) != 0;
}

struct Element
{
    std::string tag;
    std::map<std::string, std::string> attributes;
    // This is the number of elements still open when the start tag is read, so the root has depth
    // 0.
    int depth = 0;
};

// Reads the elements in document order with their depth; nullopt if the nesting is broken.
std::optional<std::vector<Element>> readElements (const std::string& xml)
{
    std::vector<Element> elements;
    std::vector<std::string> open;
    size_t i = 0;

    const auto skipSpace = [&] { while (i < xml.size() && std::isspace (static_cast<unsigned char> (xml[i]))) ++i; };
    const auto readName = [&]
    {
        const auto start = i;
        while (i < xml.size() && isNameChar (xml[i])) ++i;
        return xml.substr (start, i - start);
    };

    while (i < xml.size())
    {
        if (xml[i] != '<')
        {
            // Text is allowed only inside an element.
            if (open.empty() && ! std::isspace (static_cast<unsigned char> (xml[i])))
                return std::nullopt;

            ++i;
            continue;
        }

        // Matching the two- or four-character prefix guarantees `xml[i + 1]` exists. The whole
        // instruction or comment is skipped up to its closer.
        if (xml.compare (i, 2, "<?") == 0 || xml.compare (i, 4, "<!--") == 0)
        {
            const auto end = xml.find (xml[i + 1] == '?' ? "?>" : "-->", i);

            if (end == std::string::npos)
                return std::nullopt;

            i = end + (xml[i + 1] == '?' ? 2 : 3);
            continue;
        }

        if (xml.compare (i, 2, "</") == 0)
        {
            i += 2;
            const auto name = readName();
            skipSpace();

            // A closing tag must name the innermost open element. Whitespace is allowed before its
            // '>'.
            if (open.empty() || open.back() != name || i >= xml.size() || xml[i] != '>')
                return std::nullopt;

            open.pop_back();
            ++i;
            continue;
        }

        ++i;
        Element e;
        e.tag = readName();
        e.depth = static_cast<int> (open.size());

        // An empty tag name is rejected. So is a start tag with nothing open after an element was
        // already read, which is a second top-level element.
        if (e.tag.empty() || (open.empty() && ! elements.empty()))
            return std::nullopt;

        for (;;)
        {
            skipSpace();

            if (i >= xml.size())
                return std::nullopt;

            // A self-closing element is recorded but never pushed onto `open`, so it needs no
            // closing tag.
            if (xml.compare (i, 2, "/>") == 0)
            {
                i += 2;
                break;
            }

            if (xml[i] == '>')
            {
                ++i;
                open.push_back (e.tag);
                break;
            }

            const auto name = readName();
            skipSpace();

            if (name.empty() || i >= xml.size() || xml[i] != '=')
                return std::nullopt;

            ++i;
            skipSpace();

            if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
                return std::nullopt;

            const char quote = xml[i++];
            const auto end = xml.find (quote, i);

            if (end == std::string::npos)
                return std::nullopt;

            // The value is the raw text up to the matching quote, then unescaped. A duplicate
            // attribute name makes `emplace` report false and rejects the document.
            auto value = unescape (xml.substr (i, end - i));

            if (! value || ! e.attributes.emplace (name, *value).second)
                return std::nullopt;

            i = end + 1;
        }

        elements.push_back (std::move (e));
    }

    // Success guarantees exactly one closed root as the first element, which `parseStateXml`
    // relies on when it reads `front()`.
    if (! open.empty() || elements.empty())
        return std::nullopt;

    return elements;
}

} // namespace

//==================================================================================================
std::string encodeBlockText (const std::vector<uint8_t>& block)
{
    // This is the number of bits rounded up to whole characters: 3 bytes give 24 bits and 4
    // characters, 1 byte gives 2.
    const size_t numChars = (block.size() * 8 + 5) / 6;
    std::string out = std::to_string (block.size()) + ".";

    for (size_t i = 0; i < numChars; ++i)
        out += alphabet[bitsAt (block, i * 6)];

    return out;
}

std::optional<std::vector<uint8_t>> decodeBlockText (const std::string& text)
{
    const auto dot = text.find ('.');

    // A dot at position 0 means no digits. Capping the count at 9 digits keeps `stoul` and `size *
    // 8` far from overflow.
    if (dot == 0 || dot == std::string::npos || dot > 9)
        return std::nullopt;

    for (size_t i = 0; i < dot; ++i)
        if (! std::isdigit (static_cast<unsigned char> (text[i])))
            return std::nullopt;

    const auto size = static_cast<size_t> (std::stoul (text.substr (0, dot)));
    const auto chars = text.substr (dot + 1);

    // Only the exact length `encodeBlockText` would produce for this size is accepted.
    if (chars.size() != (size * 8 + 5) / 6)
        return std::nullopt;

    std::vector<uint8_t> block (size, 0);

    for (size_t i = 0; i < chars.size(); ++i)
    {
        const char* found = std::strchr (alphabet, chars[i]);

        // `strchr` also matches the terminating NUL, so an embedded '\0' must be excluded
        // explicitly.
        if (chars[i] == '\0' || found == nullptr)
            return std::nullopt;

        const auto value = static_cast<unsigned> (found - alphabet);

        for (size_t b = 0; b < 6; ++b)
        {
            const size_t bit = i * 6 + b;

            // Padding bits beyond `size * 8` are dropped, not checked, so their values do not
            // affect the result.
            if (bit / 8 < size && ((value >> b) & 1) != 0)
                block[bit / 8] = static_cast<uint8_t> (block[bit / 8] | (1u << (bit % 8)));
        }
    }

    return block;
}

std::vector<uint8_t> makeXmlBlock (const std::string& xml)
{
    // The layout is magic (4 bytes), length, the XML bytes, then a zero, for 9 + n bytes in all.
    // "<a/>" gives 13 bytes.
    std::vector<uint8_t> block (magic, magic + 4);
    const auto n = static_cast<uint32_t> (xml.size());

    // The length is stored lowest byte first.
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<uint8_t> (n >> shift));

    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

std::optional<std::string> xmlFromBlock (const std::vector<uint8_t>& block)
{
    // Nine bytes is the header plus the trailing zero, the smallest valid block.
    if (block.size() < 9 || std::memcmp (block.data(), magic, 4) != 0)
        return std::nullopt;

    uint32_t n = 0;

    for (int b = 0; b < 4; ++b)
        n |= static_cast<uint32_t> (block[4 + static_cast<size_t> (b)]) << (8 * b);

    // The size must match the stored length exactly, so extra or missing bytes are rejected.
    if (block.size() != 8 + static_cast<size_t> (n) + 1 || block.back() != 0)
        return std::nullopt;

    return std::string (block.begin() + 8, block.begin() + 8 + n);
}

// Only the first PARAM with a matching id is used. Parsing uses the classic locale, so "0.5" reads
// the same under any global locale. Trailing characters, even a space, give nullopt; "1e3" gives
// 1000.
std::optional<double> StateXml::param (const std::string& id) const
{
    for (const auto& [name, text] : params)
    {
        if (name != id)
            continue;

        std::istringstream in (text);
        in.imbue (std::locale::classic());
        double value = 0.0;

        if (! (in >> value) || ! in.eof())
            return std::nullopt;

        return value;
    }

    return std::nullopt;
}

std::optional<std::string> StateXml::attribute (const std::string& name) const
{
    const auto found = rootAttributes.find (name);
    return found != rootAttributes.end() ? std::optional<std::string> (found->second) : std::nullopt;
}

// PARAM elements deeper than depth 1 and all other elements are ignored. A depth-1 PARAM lacking
// id or value fails the whole parse.
std::optional<StateXml> parseStateXml (const std::string& xml)
{
    const auto elements = readElements (xml);

    if (! elements)
        return std::nullopt;

    StateXml out;
    out.rootTag = elements->front().tag;
    out.rootAttributes = elements->front().attributes;

    for (const auto& e : *elements)
    {
        if (e.depth != 1 || e.tag != "PARAM")
            continue;

        const auto id = e.attributes.find ("id");
        const auto value = e.attributes.find ("value");

        if (id == e.attributes.end() || value == e.attributes.end())
            return std::nullopt;

        out.params.emplace_back (id->second, value->second);
    }

    return out;
}

// Fails if any stage fails: the text decode, the block header check, or the XML parse.
std::optional<StateXml> stateXmlFromText (const std::string& stateString)
{
    const auto block = decodeBlockText (stateString);

    if (! block)
        return std::nullopt;

    const auto xml = xmlFromBlock (*block);
    return xml ? parseStateXml (*xml) : std::nullopt;
}

} // namespace morvanta::lv2host
