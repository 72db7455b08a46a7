#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace morvanta
{

constexpr int kMaxPhonemesPerSyllable = 12;
constexpr int kMaxSyllables = 192;
constexpr int kMaxEvents = 320;

// Length marks carried per phoneme.
enum : std::uint8_t { markNone = 0, markLong = 1, markShort = 2 };

struct Syllable
{
    std::uint8_t ph[kMaxPhonemesPerSyllable];
    std::uint8_t marks[kMaxPhonemesPerSyllable];
    std::uint8_t count;
    std::uint8_t nucleus;
    std::int16_t wordIndex;
    bool emphasis;
    bool wordStart;
    bool wordEnd;
    bool question;
};

struct PhraseEvent
{
    std::int16_t syllable; // -1 is a rest
    std::uint8_t stretch;
    bool stutter;
};

// Crosses to the audio thread as one memcpy, so it must stay plain data with no owned memory.
struct Phrase
{
    Syllable syllables[kMaxSyllables];
    PhraseEvent events[kMaxEvents];
    std::int32_t numSyllables;
    std::int32_t numEvents;
    std::int32_t numWords;

    Phrase() noexcept { reset(); }
    void reset() noexcept;
    void copyFrom (const Phrase& other) noexcept;
};

static_assert (std::is_trivially_copyable_v<Phrase>, "Phrase is handed between threads by memcpy");
static_assert (std::is_trivially_copyable_v<Syllable> && std::is_trivially_copyable_v<PhraseEvent>);

class PhraseLabels
{
public:
    int size() const noexcept                  { return labels.size(); }
    const juce::String& operator[] (int i) const noexcept { return labels.getReference (i); }
    const juce::StringArray& all() const noexcept { return labels; }

    void clear()                               { labels.clearQuick(); }
    void add (const juce::String& label)       { labels.add (label); }

private:
    juce::StringArray labels;
};

namespace g2p
{

// One spoken word's phonemes, with where each came from; the four lists always have equal length.
struct Out
{
    std::vector<std::uint8_t> ph;
    std::vector<std::uint8_t> marks;
    std::vector<std::int32_t> src;
    std::vector<bool> glide;

    void add (int phoneme, int source, unsigned char mark, bool isGlide);
    int size() const noexcept { return (int) ph.size(); }
    void clear() noexcept;
};

} // namespace g2p
} // namespace morvanta
