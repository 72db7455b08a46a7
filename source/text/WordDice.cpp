#include "text/WordDice.h"

#include "text/CaseFold.h"

namespace morvanta::words
{
namespace
{

juce::StringArray fromUtf8 (std::initializer_list<const char*> entries)
{
    juce::StringArray list;

    for (const char* entry : entries)
        list.add (juce::String::fromUTF8 (entry));

    return list;
}

const juce::String& pick (const juce::StringArray& list, juce::Random& random)
{
    return list.getReference (random.nextInt (list.size()));
}

} // namespace

const juce::StringArray& sv1()
{
    static const auto list = fromUtf8 ({ u8"känn", u8"mer", u8"hela", u8"maskinen", u8"basen", u8"natten", u8"hallen",
                                         u8"kajen", u8"skiftet", u8"ljuset", u8"pulsen", u8"systemet", u8"stålet",
                                         u8"rytmen", u8"varvet", u8"signalen", u8"ånga", u8"betong", u8"syra", u8"eko" });
    return list;
}

const juce::StringArray& sv2()
{
    static const auto list = fromUtf8 ({ u8"lever", u8"brinner", u8"startar", u8"ropar", u8"svänger", u8"andas",
                                         u8"kallar", u8"faller", u8"stiger", u8"pumpar", u8"dansar", u8"vaknar" });
    return list;
}

const juce::StringArray& sv3()
{
    static const auto list = fromUtf8 ({ u8"nu", u8"igen", u8"hela natten", u8"i hallen", u8"på kajen", u8"för evigt",
                                         u8"baklänges", u8"tillsammans", u8"i mörkret", u8"i takt" });
    return list;
}

const juce::StringArray& en1()
{
    static const auto list = fromUtf8 ({ "the machine", "the bass", "the night", "the signal", "the system",
                                         "the body", "the rhythm", "the steel", "the pulse", "the acid" });
    return list;
}

const juce::StringArray& en2()
{
    static const auto list = fromUtf8 ({ "is alive", "takes control", "is calling", "keeps moving", "never stops",
                                         "breaks down", "goes deeper", "comes back" });
    return list;
}

const juce::StringArray& en3()
{
    static const auto list = fromUtf8 ({ "now", "again", "all night", "tonight", "forever", "in the dark",
                                         "on the floor", "together" });
    return list;
}

juce::String decorate (const juce::String& phrase, int decoration)
{
    switch (decoration)
    {
        case 0:  return text::toUpper (phrase);   // locale-free, so å, ä and ö shout too
        case 1:
        {
            const int space = phrase.indexOfChar (' ');
            return space < 0 ? phrase : phrase.substring (0, space) + "* " + phrase.substring (space + 1);
        }
        case 2:  return phrase + "~~";
        default: return phrase;
    }
}

juce::String randomText (juce::Random& random, bool english)
{
    const auto& l1 = english ? en1() : sv1();
    const auto& l2 = english ? en2() : sv2();
    const auto& l3 = english ? en3() : sv3();

    // The draw order is fixed so that a seeded generator always yields the same phrase.
    juce::String tail;

    if (random.nextBool())
        tail = " - " + pick (l3, random);

    const juce::String middle = pick (l2, random);
    const juce::String head = pick (l1, random);

    return decorate (head + " " + middle + tail, random.nextInt (4));
}

} // namespace morvanta::words
