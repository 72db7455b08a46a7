#include "text/Utf32.h"

namespace morvanta::text
{

U32 decodeUtf8 (const char* bytes, size_t numBytes)
{
    U32 out;
    out.reserve (numBytes);

    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned char b = p[i];

        if (b < 0x80)
        {
            out.push_back (b);
            ++i;
            continue;
        }

        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;

        if (b >= 0xc2 && b <= 0xdf)      { extra = 1; cp = b & 0x1fu; minimum = 0x80; }
        else if (b >= 0xe0 && b <= 0xef) { extra = 2; cp = b & 0x0fu; minimum = 0x800; }
        else if (b >= 0xf0 && b <= 0xf4) { extra = 3; cp = b & 0x07u; minimum = 0x10000; }

        size_t used = 1;

        if (extra > 0)
        {
            for (; used <= (size_t) extra; ++used)
            {
                if (i + used >= numBytes || (p[i + used] & 0xc0) != 0x80)
                    break;

                cp = (cp << 6) | (p[i + used] & 0x3fu);
            }
        }

        const bool complete = extra > 0 && used == (size_t) extra + 1;

        if (complete && cp >= minimum && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff))
            out.push_back (cp);
        else
            out.push_back (kReplacementChar);

        i += used;
    }

    return out;
}

U32 toU32 (const juce::String& s)
{
    // Raw bytes, never JUCE's own iteration: its pointer stepping trusts lead bytes and can run past
    // the terminator of a malformed string.
    const char* raw = s.toRawUTF8();
    return decodeUtf8 (raw, std::strlen (raw));
}

juce::String toJuceString (U32View s)
{
    if (s.empty())
        return {};

    static_assert (sizeof (juce::juce_wchar) == sizeof (char32_t));
    const auto* begin = reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (s.data());
    return juce::String (juce::CharPointer_UTF32 (begin), juce::CharPointer_UTF32 (begin + s.size()));
}

} // namespace morvanta::text
