#include "SprakFixture.h"

#include <clocale>
#include <cstdio>

using namespace sprakt;

namespace
{
// Swedish and US English locales compiled into a folder of their own (the machine may have only
// C), published by a rename so parallel tests never see half a locale.
bool compiledLocales()
{
    static const bool ok = []
    {
        const auto tmp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        const auto dir = tmp.getChildFile ("morvanta-sprak-locales");

        if (! dir.getChildFile ("sv_SE.UTF-8").isDirectory() || ! dir.getChildFile ("en_US.UTF-8").isDirectory())
        {
            const auto work = sprakt::uniqueTemporaryFolder ("morvanta-sprak-locales-");

            for (const char* l : { "sv_SE", "en_US" })
            {
                const auto cmd = juce::String ("localedef -i ") + l + " -f UTF-8 '"
                                 + work.getChildFile (juce::String (l) + ".UTF-8").getFullPathName() + "' >/dev/null 2>&1";
                std::system (cmd.toRawUTF8());
            }

            if (! work.moveFileTo (dir))
                work.deleteRecursively();
        }

        setenv ("LOCPATH", dir.getFullPathName().toRawUTF8(), 1);
        const std::string previous = std::setlocale (LC_ALL, nullptr);
        const bool both = std::setlocale (LC_ALL, "sv_SE.UTF-8") != nullptr && std::setlocale (LC_ALL, "en_US.UTF-8") != nullptr;
        std::setlocale (LC_ALL, previous.c_str());
        return both;
    }();

    return ok;
}

void setEnvironment (const char* lcAll, const char* lang, const char* lcAddress)
{
    neutralLocaleEnvironment();
    unsetenv ("LC_ALL");

    const std::pair<const char*, const char*> vars[] { { "LC_ALL", lcAll }, { "LANG", lang }, { "LC_ADDRESS", lcAddress } };
    for (const auto& [name, value] : vars)
        if (value != nullptr)
            setenv (name, value, 1);
}

enum : int { swedish = 10, english = 11, localeChanged = 12 };

// Runs in a fresh process: the first language decision happens once per process.
[[noreturn]] void decideAndExit()
{
    const std::string before = std::setlocale (LC_ALL, nullptr);
    const bool en = sprak::lage();
    const std::string after = std::setlocale (LC_ALL, nullptr);
    std::_Exit (after != before ? localeChanged : en ? english : swedish);
}

TEST (Environment, FirstCallDecidesFromTheLocale)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    if (! compiledLocales())
        GTEST_SKIP() << "localedef could not build sv_SE and en_US";

    struct Case { const char* lcAll; const char* lang; const char* lcAddress; int result; };
    const Case cases[] {
        { nullptr,       "sv_SE.UTF-8", nullptr,       swedish },
        { nullptr,       "en_US.UTF-8", nullptr,       english },
        { nullptr,       "en_US.UTF-8", "sv_SE.UTF-8", swedish },   // the address category speaks
        { "en_US.UTF-8", "sv_SE.UTF-8", nullptr,       english },   // LC_ALL overrides LANG
        { "sv_SE.UTF-8", nullptr,       nullptr,       swedish },
        { nullptr,       "C",           nullptr,       english },
        { nullptr,       "xx_YY.UTF-8", nullptr,       english },   // not installed
        { nullptr,       nullptr,       nullptr,       english },
    };

    for (const auto& c : cases)
        EXPECT_EXIT ({ setEnvironment (c.lcAll, c.lang, c.lcAddress); decideAndExit(); },
                     ::testing::ExitedWithCode (c.result), "")
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-") << " " << (c.lcAddress ? c.lcAddress : "-");
}

// A host may run with its own locale per category; asking the environment must leave every
// category as it was, also on the path that falls back to JUCE's display language.
TEST (Environment, ProcessLocaleIsTheSameAfterwards)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    if (! compiledLocales())
        GTEST_SKIP() << "localedef could not build sv_SE and en_US";

    for (const char* lang : { "en_US.UTF-8", "sv_SE.UTF-8" })
        EXPECT_EXIT ({
            setEnvironment (nullptr, lang, nullptr);
            std::setlocale (LC_ALL, "C");
            std::setlocale (LC_NUMERIC, "sv_SE.UTF-8");
            std::setlocale (LC_CTYPE, "C.UTF-8");
            const std::string before = std::setlocale (LC_ALL, nullptr);
            sprak::lage();
            char probe[16];
            std::snprintf (probe, sizeof (probe), "%.1f", 1.5);
            const bool same = before == std::setlocale (LC_ALL, nullptr)
                              && std::string (std::setlocale (LC_NUMERIC, nullptr)) == "sv_SE.UTF-8"
                              && std::string (std::setlocale (LC_TIME, nullptr)) == "C"
                              && std::string (probe) == "1,5";
            std::_Exit (same ? 0 : 1);
        }, ::testing::ExitedWithCode (0), "") << lang;
}
} // namespace
