// The LV2 entry point: the framework's descriptor, wrapped where the framework falls short.
//
// - State restore is guarded. The framework decodes a saved StateString ("<byte count>.<characters>")
//   by first sizing a buffer from the count, unchecked: a damaged session with a negative or absurd
//   count throws std::bad_alloc through the host and takes it down before our own validation ever
//   runs. The wrapper checks the string's form and refuses it, leaving the instance as it was.
// - The processor's play head is PositionFill, not the framework's: it reads positions given by
//   bar and beat in the bar too, so the plugin follows Ardour and jalv, and costs little when a
//   host sends one every block.
// - A change of the phrase (`fras`) inside a block is heard on its own frame. The framework applies
//   a block's patch:Set messages all at its start; the processor is told where the phrase changes
//   and renders the block in spans between them, each as if the host had cut its cycle there.
//   Every other parameter still changes at the block's start, and a block without such a change
//   goes the framework's way untouched. The framework's run() is not called once per span: its
//   block buffer reallocates whenever a run is longer than the one before.
// - patch:Get is answered, and every parameter value announced after instantiation, a restore and
//   a preset or dice change (ParameterAnnouncer), so hosts show the instance's real values.
// - Instances and UIs are counted in and out (LibraryLife): once the last of them is cleaned up, no
//   thread of the library runs any more and the host may unload it. The UI is wrapped for that
//   alone: a host may take it from another copy of the bundle than the instance it shows.
//
// The handle stays the framework's own: its UI reaches the instance through instance-access.

#undef lv2_descriptor
#undef lv2ui_descriptor

#include "formats/CreatedProcessor.h"
#include "formats/LibraryLife.h"
#include "formats/lv2/Lv2InstanceTable.h"
#include "formats/lv2/Lv2ParameterAnnouncer.h"
#include "formats/lv2/Lv2PositionFill.h"
#include "formats/lv2/Lv2Sequence.h"
#include "processor/MorvantaProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juce_lv2ui_descriptor (uint32_t index);

namespace
{

using morvanta::ParameterAnnouncer;
using morvanta::PositionFill;

// The copy of the input sequence holds at least this much, or twice the host's announced
// sequence size if that is more.
constexpr uint32_t kMinimumSequenceCopy = 64 * 1024;

struct Extras
{
    Extras (const LV2_URID_Map& map, MorvantaProcessor& p, uint32_t sequenceBytes, double rate)
        : processor (p),
          frameworkHead (p.getPlayHead()),
          positions (map, sequenceBytes, rate),
          announcer (map, p.getParameters(), JucePlugin_LV2URI ":"),
          // The framework numbers its ports: audio inputs, audio outputs, then the event input
          // and output.
          eventInPort ((uint32_t) (p.getTotalNumInputChannels() + p.getTotalNumOutputChannels())),
          eventOutPort (eventInPort + 1),
          sweepsSeen (p.parameterSweeps.load())
    {
        stateString = map.map (map.handle, JucePlugin_LV2URI ":StateString");
        program = map.map (map.handle, JucePlugin_LV2URI ":Program");
        atomString = map.map (map.handle, LV2_ATOM__String);
        atomInt = map.map (map.handle, LV2_ATOM__Int);
        atomBool = map.map (map.handle, LV2_ATOM__Bool);
        atomLong = map.map (map.handle, LV2_ATOM__Long);
        atomFloat = map.map (map.handle, LV2_ATOM__Float);
        atomDouble = map.map (map.handle, LV2_ATOM__Double);
        atomObject = map.map (map.handle, LV2_ATOM__Object);
        atomUrid = map.map (map.handle, LV2_ATOM__URID);
        atomSequence = map.map (map.handle, LV2_ATOM__Sequence);
        patchSet = map.map (map.handle, LV2_PATCH__Set);
        patchSubject = map.map (map.handle, LV2_PATCH__subject);
        patchProperty = map.map (map.handle, LV2_PATCH__property);
        patchValue = map.map (map.handle, LV2_PATCH__value);
        self = map.map (map.handle, JucePlugin_LV2URI);
        // Named as the framework and the announcer name it.
        phraseProperty = map.map (map.handle, JucePlugin_LV2URI ":fras");

        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
                ranged != nullptr && ranged->getParameterID() == "fras")
                phrase = ranged;
    }

    MorvantaProcessor& processor;
    juce::AudioPlayHead* const frameworkHead; // given back before the processor goes
    PositionFill positions;
    ParameterAnnouncer announcer;
    const uint32_t eventInPort, eventOutPort;
    const LV2_Atom_Sequence* hostIn = nullptr;
    LV2_Atom_Sequence* hostOut = nullptr;
    int sweepsSeen;

    LV2_URID stateString = 0, program = 0, atomString = 0, atomInt = 0;

    const juce::RangedAudioParameter* phrase = nullptr;
    LV2_URID atomBool = 0, atomLong = 0, atomFloat = 0, atomDouble = 0, atomObject = 0, atomUrid = 0, atomSequence = 0;
    LV2_URID patchSet = 0, patchSubject = 0, patchProperty = 0, patchValue = 0, self = 0, phraseProperty = 0;
};

morvanta::InstanceTable<Extras> instances;

const LV2_Descriptor* framework = nullptr;
const LV2_State_Interface* frameworkState = nullptr;
LV2_Descriptor guarded {};
LV2_State_Interface guardedState {};
const LV2UI_Descriptor* frameworkUi = nullptr;
LV2UI_Descriptor guardedUi {};

using morvanta::LibraryLife::Framework;

// The framework's own encoding: decimal byte count, '.', then six bits per character.
bool isPlausibleStateString (const char* text, size_t size)
{
    const size_t length = strnlen (text, size);
    const char* dot = static_cast<const char*> (std::memchr (text, '.', length));

    if (dot == nullptr || dot == text || dot - text > 9)
        return false;

    unsigned long long count = 0;

    for (const char* c = text; c < dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;

        count = count * 10 + (unsigned long long) (*c - '0');
    }

    const auto characters = (unsigned long long) (length - (size_t) (dot + 1 - text));
    return count <= characters * 6 / 8 + 1;
}

uint32_t sequenceBytes (const LV2_URID_Map& map, const LV2_Feature* const* features)
{
    const LV2_Options_Option* options = nullptr;

    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*> ((*f)->data);

    const LV2_URID key = map.map (map.handle, LV2_BUF_SIZE__sequenceSize);
    const LV2_URID atomInt = map.map (map.handle, LV2_ATOM__Int);
    uint32_t bytes = kMinimumSequenceCopy;

    for (auto o = options; o != nullptr && o->key != 0; ++o)
        if (o->key == key && o->type == atomInt && o->value != nullptr)
            bytes = std::max (bytes, (uint32_t) std::clamp (*static_cast<const int32_t*> (o->value), 0, 1 << 24) * 2);

    return bytes;
}

// The value of a patch:Set of `fras` addressed to the plugin, read as the framework reads it.
bool phraseSetIn (const Extras& x, const LV2_Atom_Event* event, float& value) noexcept
{
    if (event->body.type != x.atomObject || event->body.size < sizeof (LV2_Atom_Object_Body))
        return false;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

    if (object->body.otype != x.patchSet)
        return false;

    const LV2_Atom *subject = nullptr, *property = nullptr, *number = nullptr;
    lv2_atom_object_get (object, x.patchSubject, &subject, x.patchProperty, &property, x.patchValue, &number, 0);

    const auto uridOf = [&x] (const LV2_Atom* a)
    {
        return a != nullptr && a->type == x.atomUrid && a->size == sizeof (LV2_URID)
                   ? reinterpret_cast<const LV2_Atom_URID*> (a)->body
                   : LV2_URID { 0 };
    };

    if ((subject != nullptr && uridOf (subject) != x.self) || uridOf (property) != x.phraseProperty || number == nullptr)
        return false;

    const auto read = [number] (auto v)
    {
        std::memcpy (&v, number + 1, sizeof (v));
        return (float) v;
    };

    if ((number->type == x.atomInt || number->type == x.atomBool) && number->size == sizeof (int32_t))
        value = read (int32_t {});
    else if (number->type == x.atomLong && number->size == sizeof (int64_t))
        value = read (int64_t {});
    else if (number->type == x.atomFloat && number->size == sizeof (float))
        value = read (float {});
    else if (number->type == x.atomDouble && number->size == sizeof (double))
        value = read (double {});
    else
        return false; // the framework ignores it too

    return true;
}

// Audio thread, before the framework's run(): where the host's events change the phrase inside
// the block. Every patch:Set of `fras` stays in the sequence, so the framework leaves the parameter
// at the block's last value as before; the schedule only says which spans hear which phrase.
void schedulePhraseChanges (Extras& x, uint32_t frames) noexcept
{
    auto& schedule = x.processor.phraseChanges();
    schedule.clear();

    if (x.phrase == nullptr || x.hostIn == nullptr || x.hostIn->atom.type != x.atomSequence)
        return;

    // A value as the parameter holds it once set: clamped and whole.
    const auto held = [&x] (float v) { return (int) std::lround (x.phrase->convertFrom0to1 (x.phrase->convertTo0to1 (v))); };
    bool sane = true;

    schedule.begin ((int) std::lround (x.phrase->convertFrom0to1 (x.phrase->getValue())), (int) frames);

    morvanta::forEachEvent (x.hostIn, [&] (const LV2_Atom_Event* event, uint32_t)
    {
        float value = 0.0f;

        if (! phraseSetIn (x, event, value))
            return true;

        if (! std::isfinite (value))
        {
            sane = false;
            return false;
        }

        schedule.point ((int) std::clamp<int64_t> (event->time.frames, -1, (int64_t) frames), held (value));
        return true;
    });

    if (! sane)
        schedule.clear();
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    morvanta::takeCreatedProcessor(); // nothing left over from an earlier failure
    morvanta::LibraryLife::enter (Framework::countedByFramework);
    LV2_Handle handle = framework->instantiate (framework, rate, bundle, features);
    auto* processor = morvanta::takeCreatedProcessor();

    if (handle == nullptr)
        morvanta::LibraryLife::leave (Framework::countedByFramework);

    if (handle == nullptr || processor == nullptr)
        return handle;

    const LV2_URID_Map* map = nullptr;

    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*f)->data);

    if (map != nullptr)
    {
        auto extras = std::make_unique<Extras> (*map, *processor, sequenceBytes (*map, features), rate);

        if (instances.add (handle, extras.get()))
            processor->setPlayHead (&extras.release()->positions);
    }

    return handle;
}

void cleanup (LV2_Handle handle)
{
    if (auto* x = instances.remove (handle))
    {
        x->processor.setPlayHead (x->frameworkHead);
        delete x;
    }

    framework->cleanup (handle);
    morvanta::LibraryLife::leave (Framework::countedByFramework);
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    if (auto* x = instances.find (handle))
    {
        if (port == x->eventInPort)
            x->hostIn = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == x->eventOutPort)
            x->hostOut = static_cast<LV2_Atom_Sequence*> (data);
    }

    framework->connect_port (handle, port, data);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto* x = instances.find (handle);

    if (x == nullptr)
    {
        framework->run (handle, frames);
        return;
    }

    // One walk over the host's events: positions for the play head, patch:Get for the announcer,
    // the rest for the framework.
    const auto* forFramework = x->positions.process (x->hostIn, [x] (const LV2_Atom_Event* event)
                                                     { x->announcer.readRequest (event); });

    if (forFramework != nullptr)
        framework->connect_port (handle, x->eventInPort, const_cast<LV2_Atom_Sequence*> (forFramework));

    // The host's offer, before the framework overwrites it with what it wrote.
    const uint32_t capacity = x->hostOut != nullptr ? x->hostOut->atom.size : 0;

    schedulePhraseChanges (*x, frames);
    framework->run (handle, frames);
    // Spent by the processor, unless the framework never got to it (suspended, bypassed).
    x->processor.phraseChanges().clear();

    if (x->hostOut == nullptr)
        return;

    const int sweeps = x->processor.parameterSweeps.load (std::memory_order_acquire);

    if (sweeps != x->sweepsSeen)
    {
        x->sweepsSeen = sweeps;
        x->announcer.requestAll();
    }

    x->announcer.write (x->hostOut, capacity);
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                          uint32_t flags, const LV2_Feature* const* features)
{
    auto* x = instances.find (handle);

    if (x == nullptr)
        return frameworkState->restore (handle, retrieve, state, flags, features);

    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const bool isProgram = retrieve (state, x->program, &size, &type, &valueFlags) != nullptr && type == x->atomInt;

    if (! isProgram)
    {
        const void* data = retrieve (state, x->stateString, &size, &type, &valueFlags);

        if (data != nullptr && type == x->atomString && ! isPlausibleStateString (static_cast<const char*> (data), size))
            return LV2_STATE_ERR_UNKNOWN;
    }

    const auto status = frameworkState->restore (handle, retrieve, state, flags, features);
    x->announcer.requestAll();
    return status;
}

const void* extensionData (const char* uri)
{
    const void* data = framework->extension_data (uri);

    if (data != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0)
    {
        frameworkState = static_cast<const LV2_State_Interface*> (data);
        guardedState.save = frameworkState->save;
        guardedState.restore = restore;
        return &guardedState;
    }

    return data;
}

// The framework's UI counts for nothing in its shutdown: held up here while it lives.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    morvanta::LibraryLife::enter (Framework::holdForIt);
    LV2UI_Handle handle = frameworkUi->instantiate (frameworkUi, pluginUri, bundle, write, controller, widget, features);

    if (handle == nullptr)
        morvanta::LibraryLife::leave (Framework::holdForIt);

    return handle;
}

void cleanupUi (LV2UI_Handle handle)
{
    frameworkUi->cleanup (handle);
    morvanta::LibraryLife::leave (Framework::holdForIt);
}

} // namespace

// LV2_SYMBOL_EXPORT carries the extern "C" itself.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Function-local static: thread-safe first use, whichever thread a host scans from.
    static const LV2_Descriptor* const descriptor = []
    {
        framework = juce_lv2_descriptor (0);

        if (framework == nullptr)
            return static_cast<const LV2_Descriptor*> (nullptr);

        guarded = *framework;
        guarded.instantiate = instantiate;
        guarded.cleanup = cleanup;
        guarded.connect_port = connectPort;
        guarded.run = run;
        guarded.extension_data = extensionData;
        return static_cast<const LV2_Descriptor*> (&guarded);
    }();

    return index == 0 ? descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    static const LV2UI_Descriptor* const descriptor = []
    {
        frameworkUi = juce_lv2ui_descriptor (0);

        if (frameworkUi == nullptr)
            return static_cast<const LV2UI_Descriptor*> (nullptr);

        guardedUi = *frameworkUi;
        guardedUi.instantiate = instantiateUi;
        guardedUi.cleanup = cleanupUi;
        return static_cast<const LV2UI_Descriptor*> (&guardedUi);
    }();

    return index == 0 ? descriptor : nullptr;
}
