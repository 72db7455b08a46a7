// What an instance gives back: the events of its output sequence, and its state through lilv.

#include "Instance.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <stdexcept>

namespace morvanta::lv2host
{

namespace
{

std::string idFromUri (const std::string& pluginUri, const std::string& uri)
{
    const auto prefix = pluginUri + ":";
    return uri.compare (0, prefix.size(), prefix) == 0 ? uri.substr (prefix.size()) : uri;
}

} // namespace

//==================================================================================================
std::vector<OutputEvent> Instance::outputEvents() const
{
    std::vector<OutputEvent> events;
    auto& urids = world.urids();
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());

    if (seq->atom.type != urids.map (LV2_ATOM__Sequence) || seq->atom.size > atomOut.size() * 8 - sizeof (LV2_Atom))
        return events;

    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
    {
        const char* type = urids.unmap (ev->body.type);
        const auto* body = reinterpret_cast<const uint8_t*> (&ev->body + 1);
        events.push_back ({ static_cast<uint32_t> (ev->time.frames), type != nullptr ? type : "",
                            std::vector<uint8_t> (body, body + ev->body.size) });
    }

    return events;
}

std::vector<ParameterChange> Instance::outputParameterChanges() const
{
    std::vector<ParameterChange> changes;
    auto& urids = world.urids();
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());

    if (seq->atom.type != urids.map (LV2_ATOM__Sequence) || seq->atom.size > atomOut.size() * 8 - sizeof (LV2_Atom))
        return changes;

    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
    {
        if (ev->body.type != urids.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);

        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property,
                             urids.map (LV2_PATCH__value), &value, 0);

        if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID)
            || value->type != urids.map (LV2_ATOM__Float))
            continue;

        const char* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        changes.push_back ({ idFromUri (pluginInfo.uri, uri != nullptr ? uri : ""),
                             reinterpret_cast<const LV2_Atom_Float*> (value)->body });
    }

    return changes;
}

//==================================================================================================
const void* Instance::portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto& instance = *static_cast<Instance*> (self);

    for (const auto& c : instance.controls)
    {
        if (c.symbol == symbol)
        {
            *size = sizeof (float);
            *type = instance.urid (LV2_ATOM__Float);
            return &c.value;
        }
    }

    *size = 0;
    *type = 0;
    return nullptr;
}

void Instance::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto& instance = *static_cast<Instance*> (self);
    float v = 0.0f;

    if (type == instance.urid (LV2_ATOM__Float) && size == sizeof (float))
        v = *static_cast<const float*> (value);
    else if (type == instance.urid (LV2_ATOM__Double) && size == sizeof (double))
        v = static_cast<float> (*static_cast<const double*> (value));
    else if (type == instance.urid (LV2_ATOM__Int) && size == sizeof (int32_t))
        v = static_cast<float> (*static_cast<const int32_t*> (value));
    else
        return;

    for (auto& c : instance.controls)
        if (c.symbol == symbol)
            c.value = v;
}

State Instance::saveState()
{
    LilvState* state = lilv_state_new_from_instance (plugin, instance, world.urids().mapFeature(),
                                                     nullptr, nullptr, nullptr, nullptr,
                                                     &Instance::portValue, this,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     features.data());

    if (state == nullptr)
        throw std::runtime_error ("lilv_state_new_from_instance failed");

    return State (world, state);
}

void Instance::restoreState (const State& state)
{
    lilv_state_restore (state.get(), instance, &Instance::setPortValue, this, 0, features.data());
}

} // namespace morvanta::lv2host
