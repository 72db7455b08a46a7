#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace morvanta::render
{

// A held key, in beats from the start of the render.
struct NoteSpec
{
    int key = 60;
    double startBeats = 0.0;
    double lengthBeats = 1.0;
};

// One --set: a row of the parameter table and a value in the parameter's own units (a choice's
// index for choice parameters).
struct ParamSetting
{
    int index = -1;
    float value = 0.0f;
};

// One --phrase: a phrase slot (1 to 8) and its text.
struct PhraseSpec
{
    int slot = 1;
    juce::String text;
};

// One --at: a parameter setting that takes effect at a beat of the render.
struct Automation
{
    double beat = 0.0;
    ParamSetting setting;
};

constexpr int kRenderPhrases = 8;

struct RenderOptions
{
    std::optional<int> preset;            // none: the first preset, as a new instance starts
    std::optional<juce::String> text;
    std::vector<ParamSetting> settings;   // applied in order, so a later one wins
    std::vector<PhraseSpec> phrases;      // --phrase; a later one for the same slot wins
    std::vector<Automation> automation;   // --at, in the order given
    double bpm = 120.0;
    bool bpmGiven = false;                // a --midi song keeps its own tempo map unless given
    bool stopped = false;
    std::vector<NoteSpec> notes;
    juce::String midiPath;                // empty: only the --note notes
    juce::String inputPath;               // empty: silence at the input
    int sampleRate = 48000;
    int blockSize = 256;
    std::optional<double> bars;
    std::optional<double> seconds;
    juce::String outputPath;

    // A --midi render's length in bars depends on the song's tempo map: the renderer decides it.
    double lengthSeconds() const noexcept;
};

struct ParseResult
{
    RenderOptions options;
    bool help = false;
    juce::String error;   // one line without the program name; empty when the arguments are good

    bool ok() const noexcept { return error.isEmpty(); }
};

// The arguments after the program name, as the UTF-8 bytes a shell passes.
ParseResult parseArguments (const std::vector<std::string>& args);

// Usage, then the presets and parameters the options accept.
juce::String usageText();

// Limits the parser enforces, shared with the renderer and its tests.
constexpr double kMinBpm = 30.0;
constexpr double kMaxBpm = 300.0;
constexpr int kMinRate = 22050;
constexpr int kMaxRate = 192000;
constexpr int kMaxBlock = 8192;
constexpr double kMaxSeconds = 3600.0;
constexpr double kMidiTailSeconds = 2.0;   // after a song's end: the voice's release and the effects' tails

} // namespace morvanta::render
