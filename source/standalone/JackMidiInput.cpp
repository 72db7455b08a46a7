#include "standalone/JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

namespace morvanta
{

namespace
{
// The functions of libjack this input uses, resolved once; null when libjack is missing.
struct JackApi
{
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_port_name) portName = nullptr;
    decltype (&::jack_port_connected_to) portConnectedTo = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_on_shutdown) onShutdown = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_get_sample_rate) getSampleRate = nullptr;
    decltype (&::jack_get_ports) getPorts = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_free) free = nullptr;
    decltype (&::jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&::jack_midi_event_get) midiEventGet = nullptr;
    decltype (&::jack_set_error_function) setErrorFunction = nullptr;
    decltype (&::jack_set_info_function) setInfoFunction = nullptr;

    static const JackApi* get()
    {
        static const auto api = []() -> std::unique_ptr<JackApi>
        {
            static juce::DynamicLibrary library;

            if (! library.open ("libjack.so.0"))
                return {};

            auto a = std::make_unique<JackApi>();
            bool complete = true;
            const auto load = [&] (auto& fn, const char* name)
            {
                fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (library.getFunction (name));
                complete = complete && fn != nullptr;
            };
            load (a->clientOpen, "jack_client_open");
            load (a->clientClose, "jack_client_close");
            load (a->portRegister, "jack_port_register");
            load (a->portName, "jack_port_name");
            load (a->portConnectedTo, "jack_port_connected_to");
            load (a->portGetBuffer, "jack_port_get_buffer");
            load (a->setProcessCallback, "jack_set_process_callback");
            load (a->onShutdown, "jack_on_shutdown");
            load (a->activate, "jack_activate");
            load (a->getSampleRate, "jack_get_sample_rate");
            load (a->getPorts, "jack_get_ports");
            load (a->connect, "jack_connect");
            load (a->free, "jack_free");
            load (a->midiEventCount, "jack_midi_get_event_count");
            load (a->midiEventGet, "jack_midi_event_get");
            load (a->setErrorFunction, "jack_set_error_function");
            load (a->setInfoFunction, "jack_set_info_function");

            if (! complete)
                return {};

            // Without a server each retry would print libjack's complaint; JUCE's own JACK
            // device logs nothing in a release build either.
            a->setErrorFunction ([] (const char*) {});
            a->setInfoFunction ([] (const char*) {});
            return a;
        }();
        return api.get();
    }
};
} // namespace

struct JackMidiInput::Client
{
    const JackApi& jack;
    juce::MidiMessageCollector& collector;
    jack_client_t* handle = nullptr;
    jack_port_t* port = nullptr;
    double sampleRate = 48000.0;
    std::atomic<bool> serverGone { false };
    juce::StringArray offered;   // hardware sources connected once already

    Client (const JackApi& api, juce::MidiMessageCollector& c) : jack (api), collector (c) {}

    ~Client()
    {
        if (handle != nullptr)
            jack.clientClose (handle);
    }

    // JACK's process thread. Channel messages only: up to three bytes fit a MidiMessage without
    // an allocation, and a voice has no use for system exclusive.
    static int process (jack_nframes_t numFrames, void* arg)
    {
        auto& self = *static_cast<Client*> (arg);
        void* buffer = self.jack.portGetBuffer (self.port, numFrames);
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        const auto count = self.jack.midiEventCount (buffer);

        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event;

            if (self.jack.midiEventGet (&event, buffer, i) != 0 || event.size == 0 || event.size > 3
                || event.buffer[0] < 0x80 || event.buffer[0] >= 0xF0)
                continue;

            self.collector.addMessageToQueue (juce::MidiMessage (event.buffer, (int) event.size,
                                                                 now + (double) event.time / self.sampleRate));
        }
        return 0;
    }

    static void shutdown (void* arg)
    {
        static_cast<Client*> (arg)->serverGone.store (true);
    }

    bool open (const juce::String& name)
    {
        jack_status_t status {};
        handle = jack.clientOpen (name.toRawUTF8(), JackNoStartServer, &status);

        if (handle == nullptr)
            return false;

        sampleRate = (double) jack.getSampleRate (handle);
        port = jack.portRegister (handle, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);

        if (port == nullptr)
            return false;

        jack.setProcessCallback (handle, &Client::process, this);
        jack.onShutdown (handle, &Client::shutdown, this);
        return jack.activate (handle) == 0;
    }

    void connectNewSources()
    {
        const char** sources = jack.getPorts (handle, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                              JackPortIsOutput | JackPortIsPhysical);
        if (sources == nullptr)
            return;

        const juce::String ours (jack.portName (port));

        for (auto** s = sources; *s != nullptr; ++s)
        {
            const juce::String source (*s);

            // Once each: a source the user disconnects stays disconnected.
            if (offered.contains (source))
                continue;

            offered.add (source);

            if (! jack.portConnectedTo (port, *s))
                jack.connect (handle, *s, ours.toRawUTF8());
        }
        jack.free (sources);
    }
};

JackMidiInput::JackMidiInput (juce::MidiMessageCollector& c, const juce::String& name)
    : collector (c), clientName (name)
{
    open();
    startTimer (kPollMs);
}

JackMidiInput::~JackMidiInput()
{
    stopTimer();
    close();
}

bool JackMidiInput::isOpen() const noexcept
{
    return client != nullptr;
}

void JackMidiInput::open()
{
    const auto* api = JackApi::get();

    if (api == nullptr)
        return;

    client = std::make_unique<Client> (*api, collector);

    if (client->open (clientName))
        client->connectNewSources();
    else
        client.reset();
}

void JackMidiInput::close()
{
    client.reset();
}

void JackMidiInput::timerCallback()
{
    // A server that went away is waited for again; one that was never there may start later.
    if (client != nullptr && client->serverGone.load())
        close();

    if (client == nullptr)
        open();
    else
        client->connectNewSources();
}

} // namespace morvanta
