#pragma once

// A plugin state as lilv holds it: what a host writes into its session and later restores.

#include "Lv2Host.h"

#include <lilv/lilv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvanta::lv2host
{

struct StateProperty
{
    std::string type; // the atom type's URI
    std::vector<uint8_t> value;

    // The value of an atom:String without its terminating zero.
    std::string asString() const;
};

// One property to put into a hand-made state. An empty datatype makes a plain literal, which
// lilv reads as an atom:String.
struct StateLiteral
{
    std::string key;
    std::string text;
    std::string datatype;
};

class State
{
public:
    State (World& world, LilvState* owned); // takes ownership
    ~State();
    State (State&& other) noexcept;
    State& operator= (State&&) = delete;
    State (const State&) = delete;
    State& operator= (const State&) = delete;

    // The Turtle a host would store, and back; throws when lilv cannot read it.
    std::string toTurtle() const;
    static State fromTurtle (World& world, const std::string& turtle);

    // A preset the world knows about, such as one the bundle lists; throws if there is none.
    static State fromPreset (World& world, const std::string& presetUri);

    // A state for `pluginUri` holding exactly these properties.
    static State fromLiterals (World& world, const std::string& pluginUri,
                               const std::vector<StateLiteral>& properties);

    // lilv offers no getter for a state's properties, only restore(); see State.cpp.
    std::optional<StateProperty> property (const std::string& key) const;
    unsigned numProperties() const;
    bool equals (const State& other) const;

    const LilvState* get() const { return state; }

private:
    World* world;
    LilvState* state;
};

} // namespace morvanta::lv2host
