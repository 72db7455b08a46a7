// Prints what a state directory saved by a host holds for MORVANTA: the state document's root
// attributes and every parameter, one per line ("attr NAME VALUE", "param ID VALUE"). The state is
// read by lilv from the host's files, the way the host itself would restore it.
//
//     morvanta_e2e_state BUNDLE_DIR STATE_DIR

#include "LilvRaii.h"
#include "Lv2Host.h"
#include "State.h"
#include "StateBlock.h"

#include <cstdio>
#include <exception>
#include <string>

using namespace morvanta::lv2host;

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE_DIR STATE_DIR\n", argv[0]);
        return 2;
    }

    try
    {
        auto world = World::forBundle (argv[1]);
        const std::string file = std::string (argv[2]) + "/state.ttl";
        LilvState* loaded = lilv_state_new_from_file (world->lilv(), world->urids().mapFeature(), nullptr, file.c_str());

        if (loaded == nullptr)
        {
            std::fprintf (stderr, "lilv cannot read %s\n", file.c_str());
            return 1;
        }

        const State state (*world, loaded);
        const auto property = state.property ("https://trundelvik.audio/plugins/morvanta:StateString");

        if (! property)
        {
            std::fprintf (stderr, "%s holds no StateString\n", file.c_str());
            return 1;
        }

        const auto xml = stateXmlFromText (property->asString());

        if (! xml)
        {
            std::fprintf (stderr, "the StateString of %s is no state document\n", file.c_str());
            return 1;
        }

        for (const auto& [name, value] : xml->rootAttributes)
            std::printf ("attr %s %s\n", name.c_str(), value.c_str());

        for (const auto& [id, value] : xml->params)
            std::printf ("param %s %s\n", id.c_str(), value.c_str());

        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }
}
