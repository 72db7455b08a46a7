// Loads the plugin the way a host finds it and plays a second of it: a quick proof that an
// installed bundle works on this machine.
//
//   morvanta-hostcheck               every bundle on the LV2 path (LV2_PATH honoured)
//   morvanta-hostcheck --bundle DIR  only the bundle in DIR

#include "Instance.h"
#include "Lv2Host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace
{

using namespace morvanta::lv2host;

const char* const pluginUri = "https://trundelvik.audio/plugins/morvanta";
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockLength = 256;

int usage()
{
    std::cerr << "usage: morvanta-hostcheck [--bundle DIR]\n";
    return 2;
}

std::string describePort (const PortInfo& p)
{
    std::string kind = p.isAudio ? "audio" : p.isAtom ? "atom" : p.isControl ? "control" : "other";
    return std::string (p.isInput ? "in  " : "out ") + kind + " " + p.symbol + " \"" + p.name + "\"";
}

int check (World& world)
{
    const LilvPlugin* plugin = world.findPlugin (pluginUri);

    if (plugin == nullptr)
    {
        std::cerr << "morvanta-hostcheck: " << pluginUri << " not found";

        if (const char* path = std::getenv ("LV2_PATH"))
            std::cerr << " (LV2_PATH=" << path << ")";

        std::cerr << "\n";
        return 1;
    }

    Instance instance (world, plugin, sampleRate, blockLength);
    const auto& info = instance.info();
    instance.activate();
    // A host transport rolling from the start: its position goes into the first block.
    instance.transport().setTempo (120.0);
    instance.transport().start();

    const int notes[] { 48, 55, 60, 63 };
    const auto blocks = static_cast<int> (std::ceil (sampleRate / blockLength));
    size_t nonFinite = 0;
    float peak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        if (b % 40 == 0)
            instance.noteOn (17, notes[(b / 40) % 4], 100);

        if (b % 40 == 30)
            instance.noteOff (101, notes[(b / 40) % 4]);

        instance.run (blockLength);

        for (size_t ch = 0; ch < instance.numOutputs(); ++ch)
        {
            for (uint32_t i = 0; i < blockLength; ++i)
            {
                const float v = instance.output (ch)[i];

                if (std::isfinite (v))
                    peak = std::max (peak, std::abs (v));
                else
                    ++nonFinite;
            }
        }
    }

    instance.deactivate();

    std::cout << "plugin   " << info.name << "\n"
              << "uri      " << info.uri << "\n"
              << "bundle   " << info.bundlePath << "\n"
              << "version  " << info.revision << "\n"
              << "ports\n";

    for (const auto& p : info.ports)
        std::cout << "         " << describePort (p) << "\n";

    std::cout << "latency  " << instance.latency() << " samples at " << sampleRate << " Hz\n"
              << "ran      " << blocks << " blocks of " << blockLength << " frames\n"
              << "peak     " << peak << "\n";

    if (nonFinite != 0)
    {
        std::cerr << "morvanta-hostcheck: " << nonFinite << " output samples were not finite\n";
        return 1;
    }

    if (! std::isfinite (instance.latency()) || instance.latency() < 0.0f)
    {
        std::cerr << "morvanta-hostcheck: the plugin reported no latency\n";
        return 1;
    }

    std::cout << "ok\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    std::string bundle;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--bundle") == 0 && i + 1 < argc)
            bundle = argv[++i];
        else
            return usage();
    }

    try
    {
        const auto world = bundle.empty() ? World::installed() : World::forBundle (bundle);
        return check (*world);
    }
    catch (const std::exception& e)
    {
        std::cerr << "morvanta-hostcheck: " << e.what() << "\n";
        return 1;
    }
}
