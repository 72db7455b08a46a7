// The phrase hand-over under ThreadSanitizer: one thread parses and publishes phrases as the
// message thread does, another takes them over as the audio thread does at every block. Any data
// race ends the run with a report; a phrase that is not exactly one of the published ones is torn.
#include "text/PhraseHandOff.h"
#include "text/PhraseParser.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(__has_feature)
 #if ! __has_feature(thread_sanitizer)
  #error "build this test with -fsanitize=thread"
 #endif
#elif ! defined(__SANITIZE_THREAD__)
 #error "build this test with -fsanitize=thread"
#endif

using namespace morvanta;

int main()
{
    const char* const texts[] = {
        "kasta lana v\xc3\xa4stra kaffe - ja~~~",
        "K\xc3\xa4nn basen - HELA natten!",
        "The machine never stops~~",
        "",
        "hej* hej* hej? 12 - 34",
    };
    constexpr int numTexts = (int) (sizeof (texts) / sizeof (texts[0]));

    std::vector<std::unique_ptr<Phrase>> expected;

    for (int i = 0; i < numTexts; ++i)
    {
        expected.push_back (std::make_unique<Phrase>());
        parsePhrase (juce::String::fromUTF8 (texts[i]), i == 2, *expected.back(), nullptr);
    }

    // The processor's three records and the lock between them.
    auto scratch = std::make_unique<Phrase>();
    auto pending = std::make_unique<Phrase>();
    auto playing = std::make_unique<Phrase>();
    juce::SpinLock lock;
    std::atomic<bool> pendingFlag { false };

    std::atomic<bool> done { false };
    long taken = 0, torn = 0;

    std::thread audio ([&]
    {
        while (! done.load())
        {
            if (! takePendingPhrase (*playing, *pending, lock, pendingFlag))
                continue;

            ++taken;
            bool whole = false;

            for (const auto& e : expected)
                whole = whole || std::memcmp (playing.get(), e.get(), sizeof (Phrase)) == 0;

            torn += whole ? 0 : 1;
        }
    });

    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds (4);
    long published = 0;

    for (int i = 0; std::chrono::steady_clock::now() < stop || published < 2000; ++i)
    {
        PhraseLabels labels;
        parsePhrase (juce::String::fromUTF8 (texts[i % numTexts]), i % numTexts == 2, *scratch, &labels);
        publishPhrase (*scratch, *pending, lock, pendingFlag);
        ++published;
    }

    done = true;
    audio.join();

    std::printf ("published %ld, taken %ld, torn %ld\n", published, taken, torn);

    if (torn != 0 || taken == 0)
        return 1;

    return 0;
}
