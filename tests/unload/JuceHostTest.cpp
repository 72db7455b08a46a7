// Hosts on JUCE's own plugin hosting that unload the library when the last instance goes, the way
// JUCE-based hosts do: the LV2 format opens the UI's library with dlopen beside lilv's and closes it
// with the instance; the VST3 format keeps its modules until the host shuts down. Two copies of
// each bundle are installed at once (one in ~/.lv2, one on the search path; two VST3 folders), and
// every round is a host's whole life with the editor opened and closed on an X server, so after
// the round nothing of the host remains either: any thread left over is the library's.

#include "LibraryTrace.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using namespace morvanta::unload;

constexpr const char* kUri = "https://trundelvik.audio/plugins/morvanta";
constexpr int kRounds = 4;
constexpr int kBlock = 256;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}


// Plays a few blocks with a note, then opens the editor in a window of its own, lets it paint and
// tick, and closes it again before the instance goes.
void playWithEditor (juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    plugin.prepareToPlay (48000.0, kBlock);

    juce::AudioBuffer<float> audio (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), kBlock);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
    {
        audio.clear();
        midi.clear();

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

        plugin.processBlock (audio, midi);
    }

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        juce::Component window;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        pump (400);

        window.removeFromDesktop();
        window.removeChildComponent (editor.get());
        editor.reset();
        pump (100);
    }

    plugin.releaseResources();
}

// A thread left in an unloaded library wakes within its timer's period (at most 100 ms) into
// unmapped code: give it the chance before the round counts as clean.
void letStragglersWake()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
}

TEST (UnloadJuceHost, Lv2NoThreadOutlivesTheLastInstanceWithTwoCopiesInstalled)
{
    TempDir home, path;
    fs::create_directories (home.path() / ".lv2");
    const fs::path copies[] = { home.path() / ".lv2" / "MORVANTA.lv2", path.copy (MORVANTA_TEST_LV2_BUNDLE) };
    fs::copy (fs::canonical (MORVANTA_TEST_LV2_BUNDLE), copies[0], fs::copy_options::recursive);
    setenv ("HOME", home.path().c_str(), 1); // the format's default search path starts at ~/.lv2

    const auto before = threadIds();
    bool unloaded = false;

    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        {
            const juce::ScopedJuceInitialiser_GUI host;
            juce::LV2PluginFormat format;
            format.searchPathsForPlugins (juce::FileSearchPath (juce::String (path.path().string())), true, false);

            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, kUri);
            ASSERT_EQ (found.size(), 1);

            juce::String error;
            auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, kBlock, error);
            ASSERT_NE (plugin, nullptr) << error;

            playWithEditor (*plugin);
            plugin.reset();
            pump (50);
        }

        letStragglersWake();
        EXPECT_EQ (threadsLeft (before), "") << "threads left once the host had freed the last instance";

        for (const auto& copy : copies)
            unloaded |= ! isMapped (copy / "libMORVANTA.so");
    }

    EXPECT_TRUE (unloaded) << "both copies stayed loaded: the rounds proved nothing about unloading";
}

TEST (UnloadJuceHost, Vst3NoThreadOutlivesTheHostWithTwoCopiesInstalled)
{
    TempDir first, second;
    const fs::path copies[] = { first.copy (MORVANTA_TEST_VST3_BUNDLE), second.copy (MORVANTA_TEST_VST3_BUNDLE) };
    const auto before = threadIds();
    bool unloaded = false;

    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto& copy = copies[round % 2];

        {
            const juce::ScopedJuceInitialiser_GUI host;
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, juce::String (copy.string()));
            ASSERT_EQ (found.size(), 1);

            juce::String error;
            auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, kBlock, error);
            ASSERT_NE (plugin, nullptr) << error;

            playWithEditor (*plugin);
            plugin.reset();
            pump (50);
        } // the host's shutdown releases the factory, calls ModuleExit and closes the library

        letStragglersWake();
        EXPECT_EQ (threadsLeft (before), "") << "threads left once the host had unloaded the module";
        unloaded |= ! isMapped (copy / "Contents" / "x86_64-linux" / "MORVANTA.so");
    }

    EXPECT_TRUE (unloaded) << "both copies stayed loaded: the rounds proved nothing about unloading";
}

} // namespace

int main (int argc, char** argv)
{
    // The JUCE application a JUCE-based host is (never created here): with it the framework sets
    // Xlib up for threads and installs its X error handlers, as in such a host.
    juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*> (nullptr); };

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
