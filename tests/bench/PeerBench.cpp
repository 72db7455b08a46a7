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

#include <Instance.h>
#include <Lv2Host.h>
#include <State.h>
#include <StateBlock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace morvanta::lv2host;

namespace
{

constexpr double rate = 48000.0;
constexpr uint32_t block = 256;
constexpr double pi = 3.14159265358979323846;
constexpr int heldKey = 57;   // A3, 220 Hz: the peers' carrier plays the same pitch

const std::string morvantaUri = "https://trundelvik.audio/plugins/morvanta";

//==================================================================================================
// Wall time inside the plugins' run() only: the host's own work (filling inputs, writing events)
// stays out of the figures.
using Clock = std::chrono::steady_clock;
Clock::time_point runStarted;
double secondsInRun = 0.0;

void beforeRun() { runStarted = Clock::now(); }
void afterRun() { secondsInRun += std::chrono::duration<double> (Clock::now() - runStarted).count(); }

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

//==================================================================================================
// Four seconds of input, looped: a voice-like buzz (a band-limited pulse train gliding around
// 120 Hz, through three formant resonators that move from vowel to vowel, five syllables a second)
// and a band-limited saw at the held key's pitch.
struct Material
{
    static constexpr size_t length = 4 * 48000;
    std::vector<float> voice, saw;
};

// Sum of harmonics 1/k up to maxHz, the fundamental following hz(i).
std::vector<float> buzz (const std::function<double (size_t)>& hz, double maxHz)
{
    std::vector<float> out (Material::length);
    double phase = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const double f0 = hz (i);
        double x = 0.0;

        for (int k = 1; k * f0 < maxHz; ++k)
            x += std::sin (k * phase) / k;

        out[i] = (float) x;
        phase = std::fmod (phase + 2.0 * pi * f0 / rate, 2.0 * pi);
    }

    return out;
}

void normalise (std::vector<float>& x, float peak)
{
    float most = 0.0f;

    for (const float v : x)
        most = std::max (most, std::abs (v));

    for (auto& v : x)
        v *= peak / most;
}

Material makeMaterial()
{
    Material m;
    constexpr double syllable = 0.2 * rate;
    constexpr double formants[5][3] { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 300, 870, 2240 },
                                      { 530, 1840, 2480 }, { 570, 840, 2410 } };

    auto source = buzz ([] (size_t i) { return 120.0 + 20.0 * std::sin (2.0 * pi * 0.7 * (double) i / rate); }, 5000.0);

    // Two-pole resonators, one per formant, their centres jumping with each syllable.
    double state[3][2] {};
    m.voice.resize (Material::length);

    for (size_t i = 0; i < Material::length; ++i)
    {
        const auto s = (size_t) ((double) i / syllable);
        const double within = std::fmod ((double) i, syllable) / syllable;
        const double envelope = 0.15 + 0.85 * std::pow (std::sin (pi * within), 2.0);
        double y = 0.0;

        for (int f = 0; f < 3; ++f)
        {
            const double r = std::exp (-pi * (80.0 + 40.0 * f) / rate);
            const double w = 2.0 * pi * formants[s % 5][f] / rate;
            const double out = source[i] * (1.0 - r) + 2.0 * r * std::cos (w) * state[f][0] - r * r * state[f][1];
            state[f][1] = state[f][0];
            state[f][0] = out;
            y += out / (1.0 + f);
        }

        m.voice[i] = (float) (envelope * y);
    }

    normalise (m.voice, 0.5f);
    m.saw = buzz ([] (size_t) { return 220.0; }, 12000.0);
    normalise (m.saw, 0.5f);
    return m;
}

//==================================================================================================
struct Bundle
{
    std::unique_ptr<World> world;
    const LilvPlugin* plugin = nullptr;
    PluginInfo info;
};

std::string defaultBundleDir()
{
    if (const char* env = std::getenv ("MORVANTA_BUNDLE_DIR"); env != nullptr && *env != '\0')
        return env;

    return MORVANTA_BENCH_BUNDLE_DIR;
}

std::string presetUri (int program) { return morvantaUri + ":preset" + std::to_string (program + 1); }

std::string presetLabel (const Bundle& b, int program)
{
    for (const auto& p : b.info.presets)
        if (p.uri == presetUri (program))
            return p.label;

    throw std::runtime_error ("the bundle has no preset " + presetUri (program));
}

// Index of an audio input among the instance's inputs (they are numbered in port order).
size_t audioInput (const PluginInfo& info, const std::string& symbol)
{
    size_t n = 0;

    for (const auto& port : info.ports)
    {
        if (! (port.isAudio && port.isInput))
            continue;

        if (port.symbol == symbol)
            return n;

        ++n;
    }

    throw std::runtime_error (info.uri + " has no audio input " + symbol);
}

//==================================================================================================
class Contender
{
public:
    Contender (std::string nameIn, std::unique_ptr<Instance> instanceIn, bool mayBeSilentIn)
        : name (std::move (nameIn)), mayBeSilent (mayBeSilentIn), instance (std::move (instanceIn))
    {
        instance->setRunHooks (&beforeRun, &afterRun);
    }

    // Which input plays which part of the material.
    void feed (size_t input, const std::vector<float>& signal) { feeds.emplace_back (input, &signal); }

    // The host's events for each block, queued right before its run().
    void eachBlock (std::function<void (Instance&)> f) { beforeBlock = std::move (f); }

    // Renders at least `seconds` of audio and at least `minWall` seconds inside run(); returns
    // the realtime factor.
    double render (double seconds, double minWall)
    {
        secondsInRun = 0.0;
        size_t frames = 0;

        while ((double) frames < seconds * rate || secondsInRun < minWall)
        {
            for (const auto& [input, signal] : feeds)
                std::memcpy (instance->input (input), signal->data() + position, block * sizeof (float));

            if (beforeBlock)
                beforeBlock (*instance);

            instance->run (block);
            position = (position + block) % Material::length;
            frames += block;

            for (size_t c = 0; c < instance->numOutputs(); ++c)
            {
                for (uint32_t i = 0; i < block; ++i)
                {
                    const float v = std::abs (instance->output (c)[i]);
                    finite = finite && std::isfinite (v);
                    peak = std::isfinite (v) ? std::max (peak, v) : peak;
                }
            }
        }

        return (double) frames / rate / secondsInRun;
    }

    Instance& plugin() { return *instance; }

    const std::string name;
    std::vector<double> factors; // one per round
    float peak = 0.0f; // of the finite samples
    bool finite = true;
    const bool mayBeSilent;

private:
    std::unique_ptr<Instance> instance;
    std::vector<std::pair<size_t, const std::vector<float>*>> feeds;
    std::function<void (Instance&)> beforeBlock;
    size_t position = 0;
};

std::unique_ptr<Instance> newMorvanta (Bundle& b, int program)
{
    auto instance = std::make_unique<Instance> (*b.world, b.plugin, rate, block);
    instance->activate();
    instance->restoreState (State::fromPreset (*b.world, presetUri (program)));
    return instance;
}

// How the host tells the transport: a position only when it changes (jalv, with time:beat), or
// Ardour's way, below.
enum class HostStyle
{
    changes,
    ardour
};

// Ardour's transport at 120 BPM: a time:Position at frame 0 of every block with frame, speed,
// bar, barBeat (rounded down to 1/1920 beat), beatUnit, beatsPerBar and tempo, no time:beat; the
// block's MIDI follows it in the same sequence.
std::function<void (Instance&)> ardourHost (bool playing, bool keyHeld)
{
    Transport transport;
    transport.setSampleRate (rate);
    transport.setStyle (false, 1920);
    transport.setTempo (120.0);
    playing ? transport.start() : transport.stop();

    return [transport, keyDue = keyHeld] (Instance& instance) mutable
    {
        instance.position (0, transport.position());

        if (keyDue)
            instance.noteOn (0, heldKey, 100);

        keyDue = false;
        transport.advance (block);
    };
}

// A MORVANTA scene: preset 0 with these parameters set by patch:Set, the transport at 120 BPM
// rolling or stopped, key 57 held or not.
std::unique_ptr<Contender> morvantaScene (Bundle& b, const std::string& name,
                                          const std::vector<std::pair<std::string, float>>& values, bool playing,
                                          bool keyHeld, HostStyle style = HostStyle::changes)
{
    auto instance = newMorvanta (b, 0);

    for (const auto& [id, value] : values)
        instance->setParameter (0, id, value);

    if (style == HostStyle::ardour)
    {
        auto c = std::make_unique<Contender> (name, std::move (instance), ! playing && ! keyHeld);
        c->eachBlock (ardourHost (playing, keyHeld));
        return c;
    }

    instance->transport().setTempo (120.0);
    playing ? instance->transport().start() : instance->transport().stop();

    if (keyHeld)
        instance->noteOn (0, heldKey, 100);

    return std::make_unique<Contender> (name, std::move (instance), ! playing && ! keyHeld);
}

// The parameters as the instance reports them in its saved state must be what the scene set.
void checkSettings (Contender& c, const std::vector<std::pair<std::string, float>>& values)
{
    const auto saved = c.plugin().saveState().property (morvantaUri + ":StateString");
    const auto doc = saved ? stateXmlFromText (saved->asString()) : std::nullopt;

    if (! doc)
        throw std::runtime_error (c.name + ": no readable saved state");

    for (const auto& [id, value] : values)
        if (const auto v = doc->param (id); ! v || std::abs (*v - value) > 1e-4)
            throw std::runtime_error (c.name + ": " + id + " is " + (v ? std::to_string (*v) : "missing")
                                      + " in the saved state, not " + std::to_string (value));
}

struct Peer
{
    const char* name;
    const char* uri;
    const char* package;
};

const Peer talkBox { "mda TalkBox", "http://drobilla.net/plugins/mda/TalkBox", "mda-lv2" };
const Peer calfVocoder { "Calf Vocoder 32 bands", "http://calf.sourceforge.net/plugins/Vocoder", "calf-plugins" };

// An installed peer, or nullptr after saying in one line why it is left out.
std::unique_ptr<Instance> newPeer (World& installed, const Peer& peer)
{
    const LilvPlugin* plugin = installed.findPlugin (peer.uri);

    if (plugin == nullptr)
    {
        std::printf ("%s is not installed (%s, Debian package %s): left out\n", peer.name, peer.uri, peer.package);
        return nullptr;
    }

    try
    {
        auto instance = std::make_unique<Instance> (installed, plugin, rate, block);
        instance->activate();
        return instance;
    }
    catch (const std::exception& e)
    {
        std::printf ("%s (%s) did not load: %s: left out\n", peer.name, peer.uri, e.what());
        return nullptr;
    }
}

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
// A fixed amount of work for callgrind: preset 0 with key 57 held, the transport rolling, for
// o.blocks blocks in the given host style.
int profile (Bundle& b, const Options& o)
{
    const auto style = o.profile == "ardour" ? HostStyle::ardour : HostStyle::changes;
    auto scene = morvantaScene (b, "MORVANTA preset 0, key 57 held, " + o.profile, {}, true, true, style);

    const double seconds = o.blocks * (double) block / rate;
    const double x = scene->render (seconds - 0.5 / rate, 0.0);

    std::printf ("%s: %d blocks, %.1fx realtime, peak %.1f dBFS\n", scene->name.c_str(), o.blocks, x,
                 20.0 * std::log10 (std::max (scene->peak, 1e-12f)));
    return scene->finite && scene->peak > 1e-6f ? 0 : 1;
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
            return profile (b, options);

        return options.presets ? everyPreset (b, options) : comparePeers (b, options);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "morvanta_peer_bench: %s\n", e.what());
        return 1;
    }
}
