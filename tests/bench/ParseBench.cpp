// Parsing runs on the message thread after every pause in typing; the take-over runs on the audio
// thread at the start of a block. Run by hand: morvanta_text_bench
#include "text/PhraseHandOff.h"
#include "text/PhraseParser.h"

#include <benchmark/benchmark.h>

#include <memory>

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
BENCHMARK (takeOverFullPhrase)->Unit (benchmark::kNanosecond);

BENCHMARK_MAIN();
