#include "text/Phrase.h"

#include <cstring>

namespace morvanta
{

void Phrase::reset() noexcept
{
    std::memset (syllables, 0, sizeof (syllables));

    for (auto& e : events)
        e = PhraseEvent { -1, 0, false };

    numSyllables = 0;
    numEvents = 0;
    numWords = 0;
}

void Phrase::copyFrom (const Phrase& other) noexcept
{
    if (&other != this)
        std::memcpy (static_cast<void*> (this), &other, sizeof (Phrase));
}

namespace g2p
{

void Out::add (int phoneme, int source, unsigned char mark, bool isGlide)
{
    ph.push_back ((std::uint8_t) phoneme);
    marks.push_back (mark);
    src.push_back (source);
    glide.push_back (isGlide);
}

void Out::clear() noexcept
{
    ph.clear();
    marks.clear();
    src.clear();
    glide.clear();
}

} // namespace g2p
} // namespace morvanta
