// The LV2 entry point: the framework's descriptor, with its state restore guarded.
//
// The framework decodes a saved StateString ("<byte count>.<characters>") by first sizing a
// buffer from the count, unchecked: a damaged session with a negative or absurd count throws
// std::bad_alloc through the host and takes it down before our own validation ever runs. The
// wrapper checks the string's form and refuses it, leaving the instance as it was; everything
// else is the framework's descriptor untouched.

#undef lv2_descriptor

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>
#include <mutex>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{

struct InstanceUrids
{
    LV2_URID stateString = 0;
    LV2_URID program = 0;
    LV2_URID atomString = 0;
    LV2_URID atomInt = 0;
};

// Touched only when instances come and go or restore state: never on the audio thread.
std::mutex registryLock;
std::map<LV2_Handle, InstanceUrids> registry;

const LV2_Descriptor* framework = nullptr;
const LV2_State_Interface* frameworkState = nullptr;
LV2_Descriptor guarded {};
LV2_State_Interface guardedState {};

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

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    LV2_Handle handle = framework->instantiate (framework, rate, bundle, features);

    if (handle == nullptr)
        return nullptr;

    const LV2_URID_Map* map = nullptr;

    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*f)->data);

    if (map != nullptr)
    {
        InstanceUrids urids;
        urids.stateString = map->map (map->handle, JucePlugin_LV2URI ":StateString");
        urids.program = map->map (map->handle, JucePlugin_LV2URI ":Program");
        urids.atomString = map->map (map->handle, LV2_ATOM__String);
        urids.atomInt = map->map (map->handle, LV2_ATOM__Int);

        const std::lock_guard<std::mutex> lock (registryLock);
        registry[handle] = urids;
    }

    return handle;
}

void cleanup (LV2_Handle handle)
{
    {
        const std::lock_guard<std::mutex> lock (registryLock);
        registry.erase (handle);
    }

    framework->cleanup (handle);
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                          uint32_t flags, const LV2_Feature* const* features)
{
    InstanceUrids urids;

    {
        const std::lock_guard<std::mutex> lock (registryLock);
        const auto it = registry.find (handle);

        if (it == registry.end())
            return LV2_STATE_ERR_UNKNOWN;

        urids = it->second;
    }

    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const bool isProgram = retrieve (state, urids.program, &size, &type, &valueFlags) != nullptr && type == urids.atomInt;

    if (! isProgram)
    {
        const void* data = retrieve (state, urids.stateString, &size, &type, &valueFlags);

        if (data != nullptr && type == urids.atomString && ! isPlausibleStateString (static_cast<const char*> (data), size))
            return LV2_STATE_ERR_UNKNOWN;
    }

    return frameworkState->restore (handle, retrieve, state, flags, features);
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
        guarded.extension_data = extensionData;
        return static_cast<const LV2_Descriptor*> (&guarded);
    }();

    return index == 0 ? descriptor : nullptr;
}
