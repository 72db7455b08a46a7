#include "SprakFixture.h"

namespace juce
{
// JUCE's own one-message pump (juce_events, Linux), what a host's event loop does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace sprakt;

namespace
{
void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// A plain component stands in for the editor; the callback counts the rebuilds it receives.
struct Editor
{
    std::unique_ptr<juce::Component> component = std::make_unique<juce::Component>();
    std::vector<juce::Component*> rebuilt;
    std::vector<bool> englishAtRebuild;

    void click()
    {
        sprak::vaxla (*component, [this] (juce::Component& e)
        {
            rebuilt.push_back (&e);
            englishAtRebuild.push_back (sprak::engelska());
        });
    }
};

TEST_F (SprakTest, TwoSwitchesReturnToTheFirstLanguage)
{
    for (const char* start : { "sv", "en" })
    {
        writeSettings (settingsXml (start));
        sprak::laddaOm();
        const bool first = sprak::engelska();
        ASSERT_EQ (first, juce::String (start) == "en");

        Editor editor;
        editor.click();
        // Stored before the handler returns, shown at once.
        EXPECT_EQ (sprak::engelska(), ! first);
        EXPECT_EQ (storedValue(), first ? "sv" : "en");
        EXPECT_TRUE (editor.rebuilt.empty());

        editor.click();
        EXPECT_EQ (sprak::engelska(), first);
        EXPECT_EQ (storedValue(), start);

        pumpMessages();
        ASSERT_EQ (editor.rebuilt.size(), 2u);
        EXPECT_EQ (editor.rebuilt[0], editor.component.get());
        EXPECT_EQ (editor.englishAtRebuild[1], first);

        // A new editor loads what the clicks stored.
        sprak::laddat() = false;
        sprak::laddaOm();
        EXPECT_EQ (sprak::engelska(), first);
    }
}

// Before anything was loaded the switch turns to English, whatever the flag held.
TEST_F (SprakTest, SwitchBeforeLoadingGivesEnglish)
{
    sprak::lage() = true;
    Editor editor;
    editor.click();
    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (storedValue(), "en");
    pumpMessages();
}

TEST_F (SprakTest, PostedRebuildFindsTheEditorGone)
{
    sprak::laddaOm();
    const bool first = sprak::engelska();
    Editor editor;
    editor.click();
    editor.component.reset();
    pumpMessages();

    EXPECT_TRUE (editor.rebuilt.empty());
    EXPECT_EQ (sprak::engelska(), ! first);
    EXPECT_EQ (storedValue(), first ? "sv" : "en");
}

// The file that cannot be written: the language still switches for this process, and the next
// load finds what was there before (here nothing: the environment decides, English).
TEST_F (SprakTest, SwitchWithAnUnwritableSettingsFile)
{
    struct Case { const char* name; std::function<juce::File()> make; };
    const Case cases[] {
        { "a directory where the file should be", [] { settingsFile().createDirectory(); return settingsFile(); } },
        { ".config is a file", [this] { home.dir.getChildFile (".config").replaceWithText ("x"); return home.dir.getChildFile (".config"); } },
        { "HOME below a file", [this] { home.dir.getChildFile ("f").replaceWithText ("x");
                                        setenv ("HOME", home.dir.getChildFile ("f/home").getFullPathName().toRawUTF8(), 1);
                                        return home.dir.getChildFile ("f"); } },
        { "read-only folder", [] { settingsFile().getParentDirectory().createDirectory();
                                   settingsFile().getParentDirectory().setReadOnly (true);
                                   return settingsFile().getParentDirectory(); } },
    };

    for (const auto& c : cases)
    {
        home.dir.setReadOnly (false, true);
        for (const auto& f : home.dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
            f.deleteRecursively();
        home.dir.getChildFile (".config").deleteRecursively();
        setenv ("HOME", home.dir.getFullPathName().toRawUTF8(), 1);

        const auto blocker = c.make();
        const bool wasDirectory = blocker.isDirectory();
        const auto size = blocker.getSize();
        sprak::laddat() = false;
        sprak::laddaOm();
        ASSERT_TRUE (sprak::engelska()) << c.name;

        Editor editor;
        editor.click();
        EXPECT_FALSE (sprak::engelska()) << c.name;
        pumpMessages();
        EXPECT_EQ (editor.rebuilt.size(), 1u) << c.name;

        EXPECT_EQ (blocker.isDirectory(), wasDirectory) << c.name;
        EXPECT_EQ (blocker.getSize(), size) << c.name;

        if (settingsFile().existsAsFile())
        {
            // Root writes into a read-only folder all the same.
            EXPECT_EQ (storedValue(), "sv") << c.name;
        }
        else
        {
            sprak::laddat() = false;
            sprak::laddaOm();
            EXPECT_TRUE (sprak::engelska()) << c.name;
        }
    }

    home.dir.setReadOnly (false, true);
}

// An unreadable file is replaced by a proper one at the next switch.
TEST_F (SprakTest, SwitchReplacesAnUnreadableFile)
{
    writeSettings (juce::String::repeatedString ("\x01garbage<", 1024 * 1024));
    sprak::laddaOm();
    ASSERT_TRUE (sprak::engelska());

    Editor editor;
    editor.click();
    EXPECT_EQ (storedValue(), "sv");
    EXPECT_LT (settingsFile().getSize(), 1000);
    pumpMessages();
}
} // namespace
