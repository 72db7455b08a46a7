// MORVANTA's speed beside its peers, everything loaded through lilv in one process the way a host
// loads it: the bundle from this build tree, and mda TalkBox and Calf Vocoder when installed.
// Realtime factor = seconds of audio rendered / seconds of wall time spent inside run(), at 48 kHz
// in 256-sample blocks. The contenders take turns within each round so that whatever else the
// machine does hits them all alike; the table shows the median round. Ratios are medians of the
// ratios within a round.
//
//   morvanta_peer_bench [--rounds N] [--seconds S] [--min-wall S] [--bundle DIR]
//   morvanta_peer_bench --presets [--bars N] [--rounds N] [--limit N] [--bundle DIR]
//   morvanta_peer_bench --profile ardour|changes [--blocks N] [--bundle DIR]
//
// Hosts differ in what they send each block. The first preset 0 row gets a position only when
// the transport changes, as jalv sends it; the Ardour-style row gets one at frame 0 of every block,
// by bar and beat in the bar without time:beat, its MIDI after it in the same sequence. --profile
// renders a fixed number of blocks of one of them and nothing else, for callgrind to count the
// instructions a block costs.
//
// The figures are for reading; nothing here fails on speed. It exits non-zero only when it could
// not measure what it says: the bundle does not load, a setting did not take, a scene is silent.

#include "PeerHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace morvanta::lv2host;
using namespace morvanta::peerbench;

namespace
{

//==================================================================================================
struct Options
{
    bool presets = false;
    int rounds = 0;          // 0: the mode's default
    double seconds = 2.0;    // audio per contender and round, at least
    double minWall = 0.25;   // wall time per contender and round, at least
    double bars = 4.0;
    int limit = 0;           // presets: only the first N, 0 for all
    std::string profile;     // "ardour" or "changes": --profile mode
    int blocks = 2000;       // --profile
    std::string bundle;
};

int comparePeers (Bundle& b, const Options& o)
{
    const auto material = makeMaterial();
    const int rounds = o.rounds > 0 ? o.rounds : 7;

    const std::vector<std::pair<std::string, float>> textVocoder { { "route", 1.0f }, { "bands", 40.0f } };
    const std::vector<std::pair<std::string, float>> audioVocoder { { "input", 1.0f }, { "route", 1.0f },
                                                                     { "bands", 40.0f } };

    auto preset0 = morvantaScene (b, "MORVANTA preset 0, key 57 held", {}, true, true);
    auto ardour0 = morvantaScene (b, "MORVANTA preset 0, Ardour-style", {}, true, true, HostStyle::ardour);
    auto text40 = morvantaScene (b, "MORVANTA text vocoder, BAND 40", textVocoder, true, true);
    auto audio40 = morvantaScene (b, "MORVANTA audio vocoder, BAND 40", audioVocoder, true, true);
    auto idle = morvantaScene (b, "MORVANTA idle (no key, stopped)", {}, false, false);
    audio40->feed (audioInput (b.info, "audio_in_1"), material.voice);
    audio40->feed (audioInput (b.info, "audio_in_2"), material.voice);

    // The peers come from the installed plugins; the bundle under test stays in a world of its
    // own, so an installed copy of MORVANTA is never the one measured.
    const auto installed = World::installed();
    std::unique_ptr<Contender> box, calf;

    if (auto instance = newPeer (*installed, talkBox))
    {
        // Left is the voice, right the carrier (its Carrier control at 0).
        instance->setControl ("carrier", 0.0f);
        const auto& info = instance->info();
        box = std::make_unique<Contender> (talkBox.name, std::move (instance), false);
        box->feed (audioInput (info, "left_in"), material.voice);
        box->feed (audioInput (info, "right_in"), material.saw);
    }

    if (auto instance = newPeer (*installed, calfVocoder))
    {
        // Its band control counts 8, 12, 16, 24, 32: 4 is 32 bands.
        instance->setControl ("bands", 4.0f);
        const auto& info = instance->info();
        calf = std::make_unique<Contender> (calfVocoder.name, std::move (instance), false);
        calf->feed (audioInput (info, "in_l"), material.saw);
        calf->feed (audioInput (info, "in_r"), material.saw);
        calf->feed (audioInput (info, "sidechain"), material.voice);
        calf->feed (audioInput (info, "sidechain2"), material.voice);
    }

    std::vector<Contender*> all { preset0.get(), ardour0.get(), box.get(), text40.get(), audio40.get(), calf.get(),
                                  idle.get() };
    all.erase (std::remove (all.begin(), all.end(), nullptr), all.end());

    // A second first, untimed: phrases start, the idle instance's reverb finds its tail gone.
    for (auto* c : all)
        c->render (1.0, 0.0);

    checkSettings (*text40, textVocoder);
    checkSettings (*audio40, audioVocoder);

    for (int r = 0; r < rounds; ++r)
        for (auto* c : all)
            c->factors.push_back (c->render (o.seconds, o.minWall));

    std::printf ("\nRealtime factors at %.0f Hz, %u-sample blocks, through lilv; %d round%s taken in turn, each "
                 "contender at least %.2f s of audio and %.2f s of run() per round\n\n",
                 rate, block, rounds, rounds == 1 ? "" : "s", o.seconds, o.minWall);
    std::printf ("  %-34s %12s %24s %10s\n", "", "realtime x", "rounds min .. max", "peak dBFS");

    int status = 0;

    for (auto* c : all)
    {
        const auto [lo, hi] = std::minmax_element (c->factors.begin(), c->factors.end());
        const bool silent = ! (c->peak > 1e-6f);
        std::printf ("  %-34s %12.1f %11.1f .. %-9.1f %10.1f%s\n", c->name.c_str(), median (c->factors), *lo, *hi,
                     20.0 * std::log10 (std::max (c->peak, 1e-12f)),
                     c->finite ? (silent && ! c->mayBeSilent ? "  SILENT: not measured" : "")
                                             : "  NOT FINITE");

        if ((silent && ! c->mayBeSilent) || ! c->finite)
            status = 1;
    }

    std::printf ("\n  %-42s %10s %10s\n", "ratio (median of the rounds' ratios)", "measured", "target");

    const auto ratio = [&] (const char* label, const Contender* ours, const Contender* peer, const Peer& peerInfo,
                            double target)
    {
        if (peer == nullptr)
        {
            std::printf ("  %-42s %10s %9.1fx   (%s not installed)\n", label, "-", target, peerInfo.name);
            return;
        }

        std::vector<double> within;

        for (size_t r = 0; r < ours->factors.size(); ++r)
            within.push_back (ours->factors[r] / peer->factors[r]);

        const double m = median (within);
        std::printf ("  %-42s %9.2fx %9.1fx   %s\n", label, m, target, m >= target ? "met" : "not met");
    };

    ratio ("preset 0, key 57 / mda TalkBox", preset0.get(), box.get(), talkBox, 1.5);
    ratio ("preset 0, Ardour-style / mda TalkBox", ardour0.get(), box.get(), talkBox, 1.5);
    ratio ("text vocoder 40 / Calf Vocoder 32", text40.get(), calf.get(), calfVocoder, 10.0);
    ratio ("audio vocoder 40 / Calf Vocoder 32", audio40.get(), calf.get(), calfVocoder, 10.0);

    const double idleX = median (idle->factors);
    std::printf ("  %-42s %9.0fx %9.0fx   %s\n", "idle, realtime", idleX, 2000.0, idleX >= 2000.0 ? "met" : "not met");
    return status;
}

//==================================================================================================
int everyPreset (Bundle& b, const Options& o)
{
    const int count = (int) b.info.presets.size();
    const int programs = o.limit > 0 ? std::min (o.limit, count) : count;
    const int rounds = o.rounds > 0 ? o.rounds : 3;
    const double seconds = o.bars * 4.0 * 60.0 / 120.0;

    struct Row
    {
        int program;
        std::string label;
        std::vector<double> factors;
        float peak = 0.0f;
        bool finite = true;
    };

    std::vector<Row> rows;

    for (int p = 0; p < programs; ++p)
        rows.push_back ({ p, presetLabel (b, p), {}, 0.0f, true });

    // Rounds outermost, so a busy moment on the machine spreads over many presets, not one.
    for (int r = 0; r < rounds; ++r)
    {
        for (auto& row : rows)
        {
            auto instance = newMorvanta (b, row.program);
            instance->transport().setTempo (120.0);
            instance->transport().start();
            instance->noteOn (0, heldKey, 100);
            Contender c (row.label, std::move (instance), false);
            row.factors.push_back (c.render (seconds, 0.0));
            row.peak = std::max (row.peak, c.peak);
            row.finite = row.finite && c.finite;
        }
    }

    std::sort (rows.begin(), rows.end(),
               [] (const Row& x, const Row& y) { return median (x.factors) < median (y.factors); });

    std::printf ("Every preset for %.3g bars at 120 BPM, key %d held, %.0f Hz, %u-sample blocks, through lilv; "
                 "median of %d rounds; slowest first\n\n",
                 o.bars, heldKey, rate, block, rounds);
    std::printf ("  %7s %12s %10s  %s\n", "program", "realtime x", "peak dBFS", "preset");

    int slow = 0, status = 0;

    for (const auto& row : rows)
    {
        const double x = median (row.factors);
        const bool finite = row.finite;
        slow += x < 100.0 ? 1 : 0;
        status = finite ? status : 1;
        std::printf ("  %7d %12.1f %10.1f  %s%s%s\n", row.program, x, 20.0 * std::log10 (std::max (row.peak, 1e-12f)),
                     row.label.c_str(), x < 100.0 ? "   BELOW 100x" : "", finite ? "" : "   NOT FINITE");
    }

    std::printf ("\n%d of %d presets below 100x realtime; slowest %.1fx, median %.1fx\n", slow, programs,
                 median (rows.front().factors), median ([&] {
                     std::vector<double> all;

                     for (const auto& row : rows)
                         all.push_back (median (row.factors));

                     return all;
                 }()));
    return status;
}

//==================================================================================================
const char* usage =
    "usage: morvanta_peer_bench [--rounds N] [--seconds S] [--min-wall S] [--bundle DIR]\n"
    "       morvanta_peer_bench --presets [--bars N] [--rounds N] [--limit N] [--bundle DIR]\n"
    "       morvanta_peer_bench --profile ardour|changes [--blocks N] [--bundle DIR]\n"
    "  (no mode)     MORVANTA beside mda TalkBox and Calf Vocoder (when installed), taking turns\n"
    "                in rounds (7 by default); each renders at least --seconds of audio (2) and\n"
    "                --min-wall seconds inside run() (0.25) per round\n"
    "  --presets     every factory preset for --bars bars (4) at 120 BPM with key 57 held, slowest\n"
    "                first, in --rounds rounds (3); --limit N takes only the first N presets\n"
    "  --profile     preset 0 with key 57 held for --blocks blocks (2000) and nothing else, the\n"
    "                transport as Ardour sends it (every block) or as jalv does (on changes)\n"
    "  --bundle DIR  the MORVANTA.lv2 to measure (else $MORVANTA_BUNDLE_DIR, else this build's)\n";

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;

        const auto number = [&] (double& out, double least)
        {
            char* end = nullptr;
            out = hasValue ? std::strtod (argv[++i], &end) : 0.0;
            return end != nullptr && *end == '\0' && out >= least;
        };

        double v = 0.0;

        if (a == "--presets")
            o.presets = true;
        else if (a == "--rounds" && number (v, 1.0))
            o.rounds = (int) v;
        else if (a == "--seconds" && number (v, 0.001))
            o.seconds = v;
        else if (a == "--min-wall" && number (v, 0.0))
            o.minWall = v;
        else if (a == "--bars" && number (v, 0.01))
            o.bars = v;
        else if (a == "--limit" && number (v, 1.0))
            o.limit = (int) v;
        else if (a == "--profile" && hasValue && (std::string (argv[i + 1]) == "ardour" || std::string (argv[i + 1]) == "changes"))
            o.profile = argv[++i];
        else if (a == "--blocks" && number (v, 1.0))
            o.blocks = (int) v;
        else if (a == "--bundle" && hasValue)
            o.bundle = argv[++i];
        else
            return false;
    }

    return true;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fputs (usage, stderr);
        return 2;
    }

    try
    {
        Bundle b;
        const auto dir = options.bundle.empty() ? defaultBundleDir() : options.bundle;
        b.world = World::forBundle (dir);
        b.plugin = b.world->findPlugin (morvantaUri);

        if (b.plugin == nullptr)
            throw std::runtime_error ("no " + morvantaUri + " in " + dir);

        b.info = b.world->describe (b.plugin);
        std::printf ("MORVANTA from %s\n", dir.c_str());
        if (! options.profile.empty())
            return profile (b, options.profile, options.blocks);

        return options.presets ? everyPreset (b, options) : comparePeers (b, options);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "morvanta_peer_bench: %s\n", e.what());
        return 1;
    }
}
