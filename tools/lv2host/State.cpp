#include "State.h"

#include "LilvRaii.h"

#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace morvanta::lv2host
{

namespace
{

const char* const stateSubject = "urn:morvanta:lv2host:state";

// lilv hands a state's properties only to a plugin's restore(). This stand-in plugin has nothing
// but a restore() that asks for one key and keeps what it gets.
struct Probe
{
    LV2_URID key = 0;
    std::optional<StateProperty> found;
    UridMap* urids = nullptr;
};

LV2_State_Status probeRestore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle stateHandle, uint32_t, const LV2_Feature* const*)
{
    auto& probe = *static_cast<Probe*> (handle);
    size_t size = 0;
    uint32_t type = 0, flags = 0;

    if (const auto* data = static_cast<const uint8_t*> (retrieve (stateHandle, probe.key, &size, &type, &flags)))
    {
        const char* typeUri = probe.urids->unmap (type);
        probe.found = StateProperty { typeUri != nullptr ? typeUri : "", std::vector<uint8_t> (data, data + size) };
    }

    return LV2_STATE_SUCCESS;
}

const LV2_State_Interface probeInterface { nullptr, probeRestore };

const LV2_Descriptor probeDescriptor {
    "urn:morvanta:lv2host:state-probe",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [] (const char* uri) -> const void*
    {
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &probeInterface : nullptr;
    }
};

std::string turtleString (const std::string& s)
{
    std::string out = "\"";

    for (const unsigned char c : s)
    {
        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                {
                    char escaped[8];
                    std::snprintf (escaped, sizeof (escaped), "\\u%04X", c);
                    out += escaped;
                }
                else
                {
                    out += static_cast<char> (c);
                }
        }
    }

    return out + "\"";
}

} // namespace

std::string StateProperty::asString() const
{
    std::string s (value.begin(), value.end());

    if (! s.empty() && s.back() == '\0')
        s.pop_back();

    return s;
}

State::State (World& w, LilvState* owned) : world (&w), state (owned)
{
    if (state == nullptr)
        throw std::runtime_error ("no state");
}

State::~State()
{
    lilv_state_free (state);
}

State::State (State&& other) noexcept : world (other.world), state (other.state)
{
    other.state = nullptr;
}

std::string State::toTurtle() const
{
    auto& urids = world->urids();
    char* text = lilv_state_to_string (world->lilv(), urids.mapFeature(), urids.unmapFeature(),
                                       state, stateSubject, nullptr);

    if (text == nullptr)
        throw std::runtime_error ("lilv_state_to_string failed");

    return detail::takeString (text);
}

State State::fromTurtle (World& w, const std::string& turtle)
{
    LilvState* s = lilv_state_new_from_string (w.lilv(), w.urids().mapFeature(), turtle.c_str());

    if (s == nullptr)
        throw std::runtime_error ("lilv could not read the state:\n" + turtle);

    return State (w, s);
}

State State::fromPreset (World& w, const std::string& presetUri)
{
    const detail::Node node = detail::uri (w.lilv(), presetUri.c_str());
    lilv_world_load_resource (w.lilv(), node.get());
    LilvState* s = lilv_state_new_from_world (w.lilv(), w.urids().mapFeature(), node.get());

    if (s == nullptr)
        throw std::runtime_error ("no preset " + presetUri);

    return State (w, s);
}

State State::fromLiterals (World& w, const std::string& pluginUri, const std::vector<StateLiteral>& properties)
{
    std::ostringstream ttl;
    ttl << "@prefix lv2: <" LV2_CORE_PREFIX "> .\n"
        << "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n"
        << "@prefix state: <" LV2_STATE_PREFIX "> .\n\n"
        << "<" << stateSubject << ">\n"
        << "\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
        << "\tstate:state [";

    for (const auto& p : properties)
    {
        ttl << "\n\t\t<" << p.key << "> " << turtleString (p.text);

        if (! p.datatype.empty())
            ttl << "^^<" << p.datatype << ">";

        ttl << " ;";
    }

    ttl << "\n\t] .\n";
    return fromTurtle (w, ttl.str());
}

std::optional<StateProperty> State::property (const std::string& key) const
{
    Probe probe;
    probe.key = world->urids().map (key);
    probe.urids = &world->urids();

    LilvInstance standIn { &probeDescriptor, &probe, nullptr };
    lilv_state_restore (state, &standIn, nullptr, nullptr, 0, nullptr);
    return probe.found;
}

unsigned State::numProperties() const
{
    return lilv_state_get_num_properties (state);
}

bool State::equals (const State& other) const
{
    return lilv_state_equals (state, other.state);
}

} // namespace morvanta::lv2host
