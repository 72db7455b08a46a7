#pragma once

#include "sprak/Sprak.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sprakt
{
inline juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// An environment whose locale says nothing Swedish: the C locale everywhere, so the environment
// decides English. Set before anything asks for the language.
inline void neutralLocaleEnvironment()
{
    for (const char* name : { "LANG", "LANGUAGE", "LC_ADDRESS", "LC_IDENTIFICATION", "LC_MESSAGES", "LC_CTYPE" })
        unsetenv (name);

    setenv ("LC_ALL", "C", 1);
}

// A folder no other process can be handed: ctest runs these tests in parallel processes, and a
// name merely checked for existence was once shared by two of them (one deleted the other's HOME).
inline juce::File uniqueTemporaryFolder (const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (pattern);
}

// HOME in a fresh temporary folder for the test's lifetime, so the settings file the code computes
// from it is never the user's own.
class TemporaryHome
{
public:
    TemporaryHome()
        : dir (uniqueTemporaryFolder ("morvanta-sprak-home-"))
    {

        if (const char* h = std::getenv ("HOME"))
            previous = h;

        hadHome = std::getenv ("HOME") != nullptr;
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (hadHome)
            setenv ("HOME", previous.c_str(), 1);
        else
            unsetenv ("HOME");

        dir.setReadOnly (false, true);
        dir.deleteRecursively();
    }

    const juce::File dir;

private:
    std::string previous;
    bool hadHome = false;
};

inline juce::File settingsFile() { return sprak::installningar().getDefaultFile(); }

inline void writeSettings (const juce::String& xml)
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText (xml));
}

inline juce::String settingsXml (const char* value)
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"sprak\" val=\"")
           + value + "\"/>\n</PROPERTIES>\n";
}

// The stored value, read back the way JUCE reads the file.
inline juce::String storedValue()
{
    return juce::PropertiesFile (settingsFile(), sprak::installningar()).getValue ("sprak", "<none>");
}

// A settings-file test: its own HOME, an environment that decides English, nothing loaded yet.
class SprakTest : public ::testing::Test
{
protected:
    SprakTest()
    {
        neutralLocaleEnvironment();
        sprak::laddat() = false;
    }

    TemporaryHome home;
};
} // namespace sprakt
