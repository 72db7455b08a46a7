// The peer bench's host side: the input material, the bundle under test, a contender (one plugin
// instance with its inputs and the events its host sends each block) and the scenes built from
// them, MORVANTA's and its peers'.
#pragma once

#include <Instance.h>
#include <Lv2Host.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvanta::peerbench
{

using namespace morvanta::lv2host;

inline constexpr double rate = 48000.0;
inline constexpr uint32_t block = 256;
inline constexpr int heldKey = 57;   // A3, 220 Hz: the peers' carrier plays the same pitch

inline const std::string morvantaUri = "https://trundelvik.audio/plugins/morvanta";

double median (std::vector<double> v);

//==================================================================================================
// Four seconds of input, looped: a voice-like buzz (a band-limited pulse train gliding around
// 120 Hz, through three formant resonators that move from vowel to vowel, five syllables a second)
// and a band-limited saw at the held key's pitch.
struct Material
{
    static constexpr size_t length = 4 * 48000;
    std::vector<float> voice, saw;
};

Material makeMaterial();

//==================================================================================================
struct Bundle
{
    std::unique_ptr<World> world;
    const LilvPlugin* plugin = nullptr;
    PluginInfo info;
};

std::string defaultBundleDir();
std::string presetUri (int program);
std::string presetLabel (const Bundle& b, int program);

// Index of an audio input among the instance's inputs (they are numbered in port order).
size_t audioInput (const PluginInfo& info, const std::string& symbol);

//==================================================================================================
class Contender
{
public:
    Contender (std::string nameIn, std::unique_ptr<Instance> instanceIn, bool mayBeSilentIn);

    // Which input plays which part of the material.
    void feed (size_t input, const std::vector<float>& signal) { feeds.emplace_back (input, &signal); }

    // The host's events for each block, queued right before its run().
    void eachBlock (std::function<void (Instance&)> f) { beforeBlock = std::move (f); }

    // Renders at least `seconds` of audio and at least `minWall` seconds inside run(); returns
    // the realtime factor.
    double render (double seconds, double minWall);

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

std::unique_ptr<Instance> newMorvanta (Bundle& b, int program);

// How the host tells the transport: a position only when it changes (jalv, with time:beat), or
// Ardour's way: a position every block (see ardourHost).
enum class HostStyle
{
    changes,
    ardour
};

using Settings = std::vector<std::pair<std::string, float>>;

// A MORVANTA scene: preset 0 with these parameters set by patch:Set, the transport at 120 BPM
// rolling or stopped, key 57 held or not.
std::unique_ptr<Contender> morvantaScene (Bundle& b, const std::string& name, const Settings& values, bool playing,
                                          bool keyHeld, HostStyle style = HostStyle::changes);

// The parameters as the instance reports them in its saved state must be what the scene set.
void checkSettings (Contender& c, const Settings& values);

// A fixed amount of work for callgrind: preset 0 with key 57 held, the transport rolling, for
// `blocks` blocks in the host style named "ardour" or "changes".
int profile (Bundle& b, const std::string& styleName, int blocks);

//==================================================================================================
struct Peer
{
    const char* name;
    const char* uri;
    const char* package;
};

inline const Peer talkBox { "mda TalkBox", "http://drobilla.net/plugins/mda/TalkBox", "mda-lv2" };
inline const Peer calfVocoder { "Calf Vocoder 32 bands", "http://calf.sourceforge.net/plugins/Vocoder", "calf-plugins" };

// An installed peer, or nullptr after saying in one line why it is left out.
std::unique_ptr<Instance> newPeer (World& installed, const Peer& peer);

} // namespace morvanta::peerbench
