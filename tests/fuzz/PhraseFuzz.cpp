// libFuzzer target: any bytes, as a juce::String that holds them verbatim, through the parser in
// both languages and both pronunciations. Crashes, sanitizer reports and broken record invariants all end the run.
#include "FuzzSupport.h"
#include "PhraseInvariants.h"

#include "text/PhraseParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace morvanta;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto first = std::make_unique<Phrase>();
    static const auto second = std::make_unique<Phrase>();

    const auto text = fuzz::textFrom (data, size);

    for (const int variant : { 0, 1, 2, 3 })
    {
        const bool english = (variant & 1) != 0;
        const auto pronunciation = variant >= 2 ? Pronunciation::dictionary : Pronunciation::rules;
        PhraseLabels labels;
        parsePhrase (text, english, pronunciation, *first, &labels);

        if (const auto violation = testing::phraseViolation (*first, &labels); ! violation.empty())
        {
            std::fprintf (stderr, "%s phrase broken: %s\n", english ? "English" : "Swedish", violation.c_str());
            std::abort();
        }

        // The same text must give the same record, with or without labels.
        parsePhrase (text, english, pronunciation, *second, nullptr);

        if (std::memcmp (first.get(), second.get(), sizeof (Phrase)) != 0)
        {
            std::fprintf (stderr, "%s parse is not repeatable\n", english ? "English" : "Swedish");
            std::abort();
        }
    }

    return 0;
}
