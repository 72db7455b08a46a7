// Parsing runs on the message thread after every pause in typing and after a change of language or
// pronunciation; the take-over runs on the audio thread at the start of a block. Run by hand:
// morvanta_text_bench
#include "text/PhraseHandOff.h"
#include "text/PhraseParser.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace morvanta;

namespace
{

juce::String thousandWords (bool english)
{
    const char* const sv[] = { "k\xc3\xa4nn", "basen", "hela", "natten", "maskinen", "lever", "-", "stj\xc3\xa4rna",
                               "skjorta*", "KAFFE", "v\xc3\xa4stra", "ja~~", "va?", "12", "tillsammans", "i", "m\xc3\xb6rkret" };
    const char* const en[] = { "the", "machine", "never", "stops~~", "-", "nation", "rainbow", "tonight",
                               "QUICK", "judge", "write", "is", "alive?", "42", "together", "in", "dark*" };
    const auto* words = english ? en : sv;
    const int n = english ? (int) std::size (en) : (int) std::size (sv);

    juce::String text;

    for (int i = 0; i < 1000; ++i)
        text << juce::String::fromUTF8 (words[(i * 7) % n]) << (i % 12 == 11 ? "\n" : " ");

    return text;
}

void parseThousandWords (benchmark::State& state)
{
    const bool english = state.range (0) != 0;
    const auto text = thousandWords (english);
    auto phrase = std::make_unique<Phrase>();
    PhraseLabels labels;

    for (auto _ : state)
    {
        parsePhrase (text, english, *phrase, &labels);
        benchmark::DoNotOptimize (phrase->numWords);
    }

    state.SetLabel (english ? "English" : "Swedish");
}

// A song's verse: 200 everyday words, read with the rules (0) or with the dictionary (1); each
// dictionary word is a look-up, a stem-and-ending search for the words it lacks, and an alignment.
juce::String twoHundredWords (bool english)
{
    const char* const en[] = { "you", "give", "me", "one", "night", "people", "dancing", "together", "heart",
                               "machines", "never", "stopped", "knowing", "the", "light", "is", "brighter", "tonight",
                               "morvanta", "water", "through", "thought", "beautiful", "again" };
    const char* const sv[] = { "och", "mig", "dig", "natten", "vatten", "kommer", "mycket", "ingen", "alltid",
                               "sÃ¥" "dan", "hela", "maskinen", "lever", "stjÃ¤rna", "tillsammans" };
    const auto* words = english ? en : sv;
    const int n = english ? (int) std::size (en) : (int) std::size (sv);

    juce::String text;

    for (int i = 0; i < 200; ++i)
        text << juce::String::fromUTF8 (words[(i * 7) % n]) << " ";

    return text;
}

void parseTwoHundredWords (benchmark::State& state)
{
    const bool english = state.range (0) != 0;
    const auto pronunciation = state.range (1) != 0 ? Pronunciation::dictionary : Pronunciation::rules;
    const auto text = twoHundredWords (english);
    auto phrase = std::make_unique<Phrase>();
    PhraseLabels labels;

    for (auto _ : state)
    {
        parsePhrase (text, english, pronunciation, *phrase, &labels);
        benchmark::DoNotOptimize (phrase->numWords);
    }

    state.SetLabel (std::string (english ? "English" : "Swedish") + (state.range (1) != 0 ? ", dictionary" : ", rules"));
}

void takeOverFullPhrase (benchmark::State& state)
{
    auto pending = std::make_unique<Phrase>();
    auto playing = std::make_unique<Phrase>();
    parsePhrase (thousandWords (false), false, *pending, nullptr);
    juce::SpinLock lock;
    std::atomic<bool> flag { false };

    for (auto _ : state)
    {
        flag.store (true);
        benchmark::DoNotOptimize (takePendingPhrase (*playing, *pending, lock, flag));
    }
}

} // namespace

BENCHMARK (parseThousandWords)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (parseTwoHundredWords)->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 0, 0 })->Args ({ 0, 1 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (takeOverFullPhrase)->Unit (benchmark::kNanosecond);

BENCHMARK_MAIN();
