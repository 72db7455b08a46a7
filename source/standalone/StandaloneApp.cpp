// The standalone application: JUCE's plugin holder (devices, player, saved state) in a window of
// our own, with the internal transport above the editor and MIDI from JACK as well as ALSA.

#include "editor/MorvantaColours.h"
#include "standalone/JackMidiInput.h"
#include "standalone/StandaloneTransport.h"
#include "standalone/TransportBar.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>

namespace morvanta
{

namespace
{
constexpr const char* kBpmKey = "transportBpm";
constexpr const char* kRunningKey = "transportRunning";

std::atomic<bool> terminateRequested { false };

extern "C" void requestTermination (int)
{
    terminateRequested.store (true);
}

// The editor below the transport bar; follows the editor's size.
class MainContent final : public juce::Component
{
public:
    MainContent (StandaloneTransport& transport, juce::AudioProcessorEditor* e) : bar (transport), editor (e)
    {
        addAndMakeVisible (bar);

        if (editor != nullptr)
            addAndMakeVisible (*editor);

        fitEditor();
    }

    ~MainContent() override
    {
        // The editor goes while its processor still lives.
        editor.reset();
    }

    TransportBar bar;

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get())
            fitEditor();
    }

    void resized() override
    {
        auto r = getLocalBounds();
        bar.setBounds (r.removeFromTop (TransportBar::kHeight));

        if (editor != nullptr)
            editor->setTopLeftPosition (r.getPosition());
    }

private:
    void fitEditor()
    {
        const int w = editor != nullptr ? editor->getWidth() : 600;
        const int h = editor != nullptr ? editor->getHeight() : 0;
        setSize (w, TransportBar::kHeight + h);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (juce::PropertySet& s)
        : juce::DocumentWindow ("MORVANTA", MorvantaColours::editorBackground,
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
          settings (s),
          // Every MIDI input as it appears, as an instrument with no other use for them wants.
          holder (&settings, false, {}, nullptr, {}, true)
    {
        // The input only reaches the voice when the instrument's input mode asks for it, so the
        // feedback guard JUCE's holder starts with would only hide the vocoder's input.
        if (! settings.containsKey ("shouldMuteInput"))
            holder.getMuteInputValue().setValue (false);

        preferJackOnFirstRun();

        transport.setBpm (settings.getDoubleValue (kBpmKey, StandaloneTransport::kDefaultBpm));
        // Stopped until asked, as a host is: a running transport makes "Takt" speak by itself.
        transport.setRunning (settings.getBoolValue (kRunningKey, false));

        {
            // The player sets a play head of its own on every block that finds none.
            const juce::ScopedLock lock (holder.deviceManager.getAudioCallbackLock());
            holder.processor->setPlayHead (&transport);
        }
        // After the player's callback: the transport moves on by the block just rendered.
        holder.deviceManager.addAudioCallback (&transport);

        jackMidi = std::make_unique<JackMidiInput> (holder.player.getMidiMessageCollector(), "MORVANTA MIDI");

        content = std::make_unique<MainContent> (transport, holder.processor->hasEditor()
                                                                ? holder.processor->createEditorIfNeeded()
                                                                : nullptr);
        content->bar.onTransportChanged = [this] { saveTransport(); };
        content->bar.onShowDeviceSettings = [this] { holder.showAudioSettingsDialog(); };

        setUsingNativeTitleBar (false);
        setResizable (false, false);
        setContentNonOwned (content.get(), true);
        centreWithSize (getWidth(), getHeight());
    }

    ~MainWindow() override
    {
        clearContentComponent();
        content.reset();
        jackMidi.reset();
        holder.deviceManager.removeAudioCallback (&transport);
        {
            const juce::ScopedLock lock (holder.deviceManager.getAudioCallbackLock());
            holder.processor->setPlayHead (nullptr);
        }
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }

    void saveState()
    {
        holder.savePluginState();
        holder.saveAudioDeviceState();
        saveTransport();
    }

private:
    // JUCE tries ALSA first; someone running a JACK server wants it used, until they choose.
    // Opened from a device setup of our own, so that the choice counts as made and is stored:
    // JUCE stores only a setup chosen explicitly.
    void preferJackOnFirstRun()
    {
        if (settings.containsKey ("audioSetup"))
            return;

        for (auto* type : holder.deviceManager.getAvailableDeviceTypes())
        {
            if (type->getTypeName() != "JACK")
                continue;

            type->scanForDevices();
            const auto outputs = type->getDeviceNames (false);
            const auto inputs = type->getDeviceNames (true);

            if (outputs.isEmpty())
                return;

            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", type->getTypeName());
            setup.setAttribute ("audioOutputDeviceName", outputs[juce::jmax (0, type->getDefaultDeviceIndex (false))]);

            if (! inputs.isEmpty())
                setup.setAttribute ("audioInputDeviceName", inputs[juce::jmax (0, type->getDefaultDeviceIndex (true))]);

            holder.deviceManager.initialise (holder.getNumInputChannels(), holder.getNumOutputChannels(), &setup, true);
            return;
        }
    }

    void saveTransport()
    {
        settings.setValue (kBpmKey, transport.getBpm());
        settings.setValue (kRunningKey, transport.isRunning());
    }

    juce::PropertySet& settings;
    juce::StandalonePluginHolder holder;
    StandaloneTransport transport;
    std::unique_ptr<JackMidiInput> jackMidi;
    std::unique_ptr<MainContent> content;
};

class StandaloneApp final : public juce::JUCEApplication, private juce::Timer
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "MORVANTA";
        options.filenameSuffix = ".settings";
        // Beside the interface language's file.
        options.folderName = ".config/Trundelvik";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override    { return "MORVANTA"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override          { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // SIGTERM (a session manager, `kill`) ends the application the way closing its window does.
        struct sigaction action {};
        action.sa_handler = requestTermination;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
        startTimer (100);

        window = std::make_unique<MainWindow> (*properties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        stopTimer();

        if (window != nullptr)
            window->saveState();

        window.reset();
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Dialogs close first; asked again once they are gone.
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    void timerCallback() override
    {
        if (terminateRequested.exchange (false))
            systemRequestedQuit();
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<MainWindow> window;
};
} // namespace
} // namespace morvanta

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new morvanta::StandaloneApp();
}
