#include "SprakFixture.h"

#include <sys/stat.h>

using namespace sprakt;

namespace
{
// What a file in the settings file's place makes of the language, in an environment that decides
// English. Reading never writes: the file is the same afterwards.
TEST_F (SprakTest, LoadReadsTheFileOrFallsBackToTheEnvironment)
{
    juce::MemoryBlock binary;
    for (int i = 0; i < 4096; ++i)
        binary.append ("\x00\xff\x13\x80\xfe", 5);

    // Ten megabytes of a proper file: the value after a huge one is still found.
    const juce::String huge = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"other\" val=\""
                              + juce::String::repeatedString ("x", 10 * 1024 * 1024)
                              + "\"/>\n  <VALUE name=\"sprak\" val=\"sv\"/>\n</PROPERTIES>\n";

    struct Case { const char* name; std::function<void()> make; bool english; };
    const Case cases[] {
        { "missing",          [] {},                                              true },
        { "sv",               [] { writeSettings (settingsXml ("sv")); },         false },
        { "en",               [] { writeSettings (settingsXml ("en")); },         true },
        { "EN in capitals",   [] { writeSettings (settingsXml ("EN")); },         false },
        { "En",               [] { writeSettings (settingsXml ("En")); },         false },
        { "something else",   [] { writeSettings (settingsXml ("deutsch")); },    false },
        { "empty value",      [] { writeSettings (settingsXml ("")); },           true },
        { "key in capitals",  [] { writeSettings (settingsXml ("sv").replace ("sprak", "SPRAK")); }, true },
        { "empty file",       [] { writeSettings ({}); },                         true },
        { "garbage",          [] { writeSettings ("sprak=sv\n<<<not xml"); },     true },
        { "other root tag",   [] { writeSettings ("<SETTINGS><VALUE name=\"sprak\" val=\"sv\"/></SETTINGS>"); }, true },
        { "binary",           [&] { settingsFile().getParentDirectory().createDirectory();
                                    settingsFile().replaceWithData (binary.getData(), binary.getSize()); }, true },
        { "10 MB of garbage", [] { writeSettings (juce::String::repeatedString (utf8 ("\xc3\xa5\xc3\xa4<&"), 2 * 1024 * 1024)); }, true },
        { "10 MB proper",     [&] { writeSettings (huge); },                     false },
        { "a directory",      [] { settingsFile().createDirectory(); },           true },
    };

    for (const auto& c : cases)
    {
        settingsFile().getParentDirectory().deleteRecursively();
        c.make();
        const auto before = settingsFile().existsAsFile() ? settingsFile().getLastModificationTime() : juce::Time();
        const auto sizeBefore = settingsFile().getSize();

        sprak::laddat() = false;
        sprak::lage() = ! c.english;
        sprak::laddaOm();

        EXPECT_TRUE (sprak::laddat()) << c.name;
        EXPECT_EQ (sprak::lage(), c.english) << c.name;
        EXPECT_EQ (sprak::engelska(), c.english) << c.name;
        EXPECT_EQ (settingsFile().getSize(), sizeBefore) << c.name;
        if (settingsFile().existsAsFile())
            EXPECT_EQ (settingsFile().getLastModificationTime(), before) << c.name;
        EXPECT_EQ (settingsFile().isDirectory(), juce::String (c.name) == "a directory") << c.name;
    }
}

TEST_F (SprakTest, TheFileLivesUnderHome)
{
    EXPECT_EQ (settingsFile(), home.dir.getChildFile (".config/Trundelvik/TORNHAGGARNA.settings"));
}

// The first call's environment decision comes before the loaded value, never after it.
TEST_F (SprakTest, LoadedChoiceOutlivesTheFirstEnvironmentDecision)
{
    writeSettings (settingsXml ("sv"));
    sprak::laddaOm();
    EXPECT_FALSE (sprak::lage());
    EXPECT_FALSE (sprak::engelska());
}

// An unset HOME leaves JUCE the account's home folder: loading reads at most, writes nothing.
TEST_F (SprakTest, LoadWithHomeUnset)
{
    unsetenv ("HOME");
    const auto file = settingsFile();
    const bool existed = file.exists();
    struct stat before {};
    const bool statBefore = stat (file.getFullPathName().toRawUTF8(), &before) == 0;

    sprak::laddaOm();

    EXPECT_TRUE (sprak::laddat());
    EXPECT_EQ (file.exists(), existed);
    struct stat after {};
    if (statBefore && stat (file.getFullPathName().toRawUTF8(), &after) == 0)
    {
        EXPECT_EQ (after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ (after.st_size, before.st_size);
    }
}

// A HOME that cannot hold the folder reads as no file.
TEST_F (SprakTest, LoadWithHomeUnusable)
{
    const auto blocker = home.dir.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    for (const auto& h : { blocker, blocker.getChildFile ("below"), home.dir.getChildFile ("missing/folder") })
    {
        setenv ("HOME", h.getFullPathName().toRawUTF8(), 1);
        sprak::laddat() = false;
        sprak::lage() = false;
        sprak::laddaOm();
        EXPECT_TRUE (sprak::laddat()) << h.getFullPathName();
        EXPECT_TRUE (sprak::lage()) << h.getFullPathName();
    }

    EXPECT_FALSE (home.dir.getChildFile ("missing").exists());
}
} // namespace
