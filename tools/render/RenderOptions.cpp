#include "RenderOptions.h"

#include "params/ParamTable.h"
#include "params/Presets.h"
#include "text/CaseFold.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace morvanta::render
{

double RenderOptions::lengthSeconds() const noexcept
{
    if (seconds)
        return *seconds;

    return bars ? *bars * 4.0 * 60.0 / bpm : 0.0;
}

namespace
{

struct OptionInfo
{
    const char* name;
    const char* alias;
    bool takesValue;
    bool repeatable;
};

const OptionInfo optionTable[] {
    { "--preset",  nullptr,    true,  false },
    { "--text",    nullptr,    true,  false },
    { "--set",     nullptr,    true,  true  },
    { "--phrase",  nullptr,    true,  true  },
    { "--at",      nullptr,    true,  true  },
    { "--bpm",     nullptr,    true,  false },
    { "--stopped", nullptr,    false, false },
    { "--note",    nullptr,    true,  true  },
    { "--midi",    nullptr,    true,  false },
    { "--input",   nullptr,    true,  false },
    { "--rate",    nullptr,    true,  false },
    { "--block",   nullptr,    true,  false },
    { "--bars",    nullptr,    true,  false },
    { "--seconds", nullptr,    true,  false },
    { "--output",  "-o",       true,  false },
    { "--help",    "-h",       false, false },
};

const OptionInfo* findOption (const std::string& name)
{
    for (const auto& info : optionTable)
        if (name == info.name || (info.alias != nullptr && name == info.alias))
            return &info;

    return nullptr;
}

juce::String utf8 (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

juce::String inQuotes (const std::string& s)
{
    return "\"" + utf8 (s) + "\"";
}

juce::String inQuotes (const juce::String& s)
{
    return "\"" + s + "\"";
}

// Shortest plain form of a limit: 0.6, not 0.60000002.
juce::String formatNumber (double v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) (float) v);
    return text;
}

// Locale-free and whole-string: "12x", "", "1e", "nan" and "inf" are not numbers.
std::optional<double> toNumber (const std::string& s)
{
    const char* begin = s.data();
    const char* end = begin + s.size();

    if (begin != end && *begin == '+')
        ++begin;

    if (begin == end || *begin == '+' || std::isspace ((unsigned char) *begin))
        return std::nullopt;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);

    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

enum class Whole { ok, notNumber, notWhole };

Whole toWhole (const std::string& s, long long& out)
{
    const auto number = toNumber (s);

    if (! number)
        return Whole::notNumber;

    if (*number != std::floor (*number) || std::abs (*number) > 1.0e15)
        return Whole::notWhole;

    out = (long long) *number;
    return Whole::ok;
}

bool sameText (const juce::String& a, const juce::String& b)
{
    return a == b || text::toLower (a) == text::toLower (b);
}

juce::String presetName (int index)
{
    const auto& preset = factoryPresets()[(size_t) index];
    return preset.group + " - " + preset.name;
}

juce::String choiceList (const ParamDef& def)
{
    juce::StringArray names;

    for (int c = 0; c < def.numChoices; ++c)
        names.add (juce::String::fromUTF8 (def.choices[c]));

    return names.joinIntoString (", ");
}

// Each option's value, checked and stored; returns the error or an empty string.
class Parser
{
public:
    explicit Parser (RenderOptions& o) : options (o) {}

    juce::String apply (const OptionInfo& option, const std::string& value)
    {
        const std::string name = option.name;

        if (name == "--preset")   return preset (value);
        if (name == "--text")     { options.text = utf8 (value); return {}; }
        if (name == "--set")      return set (value);
        if (name == "--phrase")   return phrase (value);
        if (name == "--at")       return at (value);
        if (name == "--bpm")      { options.bpmGiven = true; return number ("--bpm", value, kMinBpm, kMaxBpm, options.bpm); }
        if (name == "--stopped")  { options.stopped = true; return {}; }
        if (name == "--note")     return note (value);
        if (name == "--midi")     return path ("--midi", value, options.midiPath);
        if (name == "--input")    return path ("--input", value, options.inputPath);
        if (name == "--rate")     return whole ("--rate", value, kMinRate, kMaxRate, options.sampleRate);
        if (name == "--block")    return whole ("--block", value, 1, kMaxBlock, options.blockSize);
        if (name == "--bars")     return length ("--bars", value, options.bars);
        if (name == "--seconds")  return length ("--seconds", value, options.seconds);
        if (name == "--output")   return path ("-o", value, options.outputPath);

        jassertfalse;
        return "internal error: unhandled option " + juce::String (name);
    }

private:
    juce::String preset (const std::string& value)
    {
        const int count = (int) factoryPresets().size();
        long long index = 0;

        if (toWhole (value, index) == Whole::ok)
        {
            if (index < 0 || index >= count)
                return "preset " + utf8 (value) + " is out of range (0 to " + juce::String (count - 1) + ")";

            options.preset = (int) index;
            return {};
        }

        for (int i = 0; i < count; ++i)
        {
            if (sameText (presetName (i), utf8 (value).trim()))
            {
                options.preset = i;
                return {};
            }
        }

        return "unknown preset " + inQuotes (value);
    }

    juce::String set (const std::string& value)
    {
        ParamSetting setting;

        if (auto error = parseSetting ("--set", value, setting); error.isNotEmpty())
            return error;

        options.settings.push_back (setting);
        return {};
    }

    juce::String phrase (const std::string& value)
    {
        const auto eq = value.find ('=');
        long long slot = 0;

        if (eq == std::string::npos || toWhole (value.substr (0, eq), slot) != Whole::ok)
            return "--phrase needs N=TEXT with N a whole number, got " + inQuotes (value);

        if (slot < 1 || slot > kRenderPhrases)
            return "--phrase " + utf8 (value.substr (0, eq)) + " is out of range (1 to " + juce::String (kRenderPhrases) + ")";

        options.phrases.push_back ({ (int) slot, utf8 (value.substr (eq + 1)) });
        return {};
    }

    juce::String at (const std::string& value)
    {
        const auto colon = value.find (':');

        if (colon == std::string::npos)
            return "--at needs BEAT:ID=VALUE, got " + inQuotes (value);

        const auto beat = toNumber (value.substr (0, colon));

        if (! beat)
            return "--at " + inQuotes (value) + ": beat " + inQuotes (value.substr (0, colon)) + " is not a number";

        if (*beat < 0.0)
            return "--at " + inQuotes (value) + ": beat " + utf8 (value.substr (0, colon)) + " is before beat 0";

        Automation a;
        a.beat = *beat;

        if (auto error = parseSetting ("--at", value.substr (colon + 1), a.setting); error.isNotEmpty())
            return error;

        options.automation.push_back (a);
        return {};
    }

    static juce::String parseSetting (const char* option, const std::string& value, ParamSetting& out)
    {
        const auto eq = value.find ('=');

        if (eq == std::string::npos || eq == 0)
            return juce::String (option) + " needs ID=VALUE, got " + inQuotes (value);

        const std::string id = value.substr (0, eq);
        const std::string text = value.substr (eq + 1);
        const int index = paramIndexOf (id.c_str());

        if (index < 0)
            return "unknown parameter " + inQuotes (id);

        const ParamDef& def = paramDefs()[index];
        const juce::String label = utf8 (id);
        float result = 0.0f;

        switch (def.kind)
        {
            case ParamKind::Float:
            {
                const auto v = toNumber (text);

                if (! v)
                    return label + ": " + inQuotes (text) + " is not a number";

                if (*v < def.minValue || *v > def.maxValue)
                    return label + ": " + utf8 (text) + " is out of range (" + formatNumber (def.minValue)
                           + " to " + formatNumber (def.maxValue) + ")";

                result = (float) *v;
                break;
            }

            case ParamKind::Int:
            {
                long long v = 0;
                const auto kind = toWhole (text, v);

                if (kind != Whole::ok)
                    return label + ": " + inQuotes (text) + (kind == Whole::notNumber ? " is not a number" : " is not a whole number");

                if (v < (long long) def.minValue || v > (long long) def.maxValue)
                    return label + ": " + utf8 (text) + " is out of range (" + formatNumber (def.minValue)
                           + " to " + formatNumber (def.maxValue) + ")";

                result = (float) v;
                break;
            }

            case ParamKind::Choice:
            {
                const juce::String wanted = utf8 (text).trim();
                int found = -1;

                // An exact match first, so case folding can never pick a different choice.
                for (int c = 0; c < def.numChoices && found < 0; ++c)
                    if (juce::String::fromUTF8 (def.choices[c]) == wanted)
                        found = c;

                for (int c = 0; c < def.numChoices && found < 0; ++c)
                    if (sameText (juce::String::fromUTF8 (def.choices[c]), wanted))
                        found = c;

                if (found < 0)
                    return "unknown choice " + inQuotes (text) + " for " + label + " (choices: " + choiceList (def) + ")";

                result = (float) found;
                break;
            }

            case ParamKind::Toggle:
            {
                const juce::String t = utf8 (text).trim().toLowerCase();

                if (t == "1" || t == "on")
                    result = 1.0f;
                else if (t == "0" || t == "off")
                    result = 0.0f;
                else
                    return label + ": " + inQuotes (text) + " is not 0, 1, on or off";

                break;
            }
        }

        out = { index, result };
        return {};
    }

    juce::String note (const std::string& value)
    {
        const juce::String shown = "--note " + inQuotes (value) + ": ";
        juce::StringArray parts;

        for (size_t from = 0;;)
        {
            const auto colon = value.find (':', from);
            parts.add (utf8 (value.substr (from, colon == std::string::npos ? std::string::npos : colon - from)));

            if (colon == std::string::npos)
                break;

            from = colon + 1;
        }

        if (parts.size() != 3)
            return shown + "expected KEY:START:LENGTH";

        NoteSpec n;
        long long key = 0;
        const auto keyKind = toWhole (parts[0].toStdString(), key);

        if (keyKind != Whole::ok)
            return shown + "key " + inQuotes (parts[0]) + " is not a whole number";

        if (key < 0 || key > 127)
            return shown + "key " + parts[0] + " is out of range (0 to 127)";

        const auto start = toNumber (parts[1].toStdString());

        if (! start)
            return shown + "start " + inQuotes (parts[1]) + " is not a number";

        if (*start < 0.0)
            return shown + "start " + parts[1] + " is before beat 0";

        const auto noteLength = toNumber (parts[2].toStdString());

        if (! noteLength)
            return shown + "length " + inQuotes (parts[2]) + " is not a number";

        if (*noteLength <= 0.0)
            return shown + "length must be greater than 0";

        n.key = (int) key;
        n.startBeats = *start;
        n.lengthBeats = *noteLength;
        options.notes.push_back (n);
        return {};
    }

    static juce::String number (const char* name, const std::string& value, double lo, double hi, double& out)
    {
        const auto v = toNumber (value);

        if (! v)
            return juce::String (name) + ": " + inQuotes (value) + " is not a number";

        if (*v < lo || *v > hi)
            return juce::String (name) + ": " + utf8 (value) + " is out of range (" + formatNumber (lo) + " to "
                   + formatNumber (hi) + ")";

        out = *v;
        return {};
    }

    static juce::String whole (const char* name, const std::string& value, int lo, int hi, int& out)
    {
        long long v = 0;
        const auto kind = toWhole (value, v);

        if (kind != Whole::ok)
            return juce::String (name) + ": " + inQuotes (value) + (kind == Whole::notNumber ? " is not a number" : " is not a whole number");

        if (v < lo || v > hi)
            return juce::String (name) + ": " + utf8 (value) + " is out of range (" + juce::String (lo) + " to "
                   + juce::String (hi) + ")";

        out = (int) v;
        return {};
    }

    static juce::String length (const char* name, const std::string& value, std::optional<double>& out)
    {
        const auto v = toNumber (value);

        if (! v)
            return juce::String (name) + ": " + inQuotes (value) + " is not a number";

        if (*v <= 0.0)
            return juce::String (name) + ": " + utf8 (value) + " must be greater than 0";

        out = *v;
        return {};
    }

    static juce::String path (const char* name, const std::string& value, juce::String& out)
    {
        if (value.empty())
            return "option " + juce::String (name) + " needs a value";

        out = utf8 (value);
        return {};
    }

    RenderOptions& options;
};

} // namespace

ParseResult parseArguments (const std::vector<std::string>& args)
{
    ParseResult result;
    RenderOptions& o = result.options;
    Parser parser (o);
    std::set<std::string> seen;

    const auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];

        if (! juce::CharPointer_UTF8::isValidString (arg.data(), (int) arg.size()))
            return fail ("argument " + juce::String ((int) i + 1) + " is not valid UTF-8");

        // --name=value as well as --name value.
        std::string name = arg;
        std::optional<std::string> attached;

        if (arg.rfind ("--", 0) == 0)
        {
            if (const auto eq = arg.find ('='); eq != std::string::npos)
            {
                name = arg.substr (0, eq);
                attached = arg.substr (eq + 1);
            }
        }

        const OptionInfo* option = findOption (name);

        if (option == nullptr)
        {
            if (arg.size() > 1 && arg[0] == '-')
                return fail ("unknown option " + inQuotes (name));

            return fail ("unexpected argument " + inQuotes (arg));
        }

        if (std::string (option->name) == "--help")
        {
            result.help = true;
            return result;
        }

        if (! option->repeatable && ! seen.insert (option->name).second)
            return fail ("option " + utf8 (name) + " given more than once");

        std::string value;

        if (option->takesValue)
        {
            if (attached)
                value = *attached;
            else if (i + 1 < args.size() && args[i + 1].rfind ("--", 0) != 0)
                value = args[++i];
            else
                return fail ("option " + utf8 (name) + " needs a value");

            if (! juce::CharPointer_UTF8::isValidString (value.data(), (int) value.size()))
                return fail ("the value of " + utf8 (name) + " is not valid UTF-8");
        }
        else if (attached)
        {
            return fail ("option " + utf8 (name) + " takes no value");
        }

        if (auto error = parser.apply (*option, value); error.isNotEmpty())
            return fail (error);
    }

    if (o.bars && o.seconds)
        return fail ("--bars and --seconds cannot be used together");

    if (o.midiPath.isNotEmpty() && ! o.notes.empty())
        return fail ("--note and --midi cannot be used together");

    if (! o.bars && ! o.seconds && o.midiPath.isEmpty())
        return fail ("no length: give --bars N or --seconds S");

    if (o.outputPath.isEmpty())
        return fail ("no output: give -o OUT.wav");

    // A song's bars follow its tempo map, known once the file is read.
    if (o.midiPath.isNotEmpty() && ! o.seconds)
        return result;

    if (o.lengthSeconds() > kMaxSeconds)
        return fail ("the render would last " + formatNumber (o.lengthSeconds()) + " s, longer than the "
                     + formatNumber (kMaxSeconds) + " s limit");

    if (std::llround (o.lengthSeconds() * o.sampleRate) < 1)
        return fail ("the render would be shorter than one sample");

    return result;
}

juce::String usageText()
{
    juce::String s;
    s << "usage: morvanta-render [options] (--bars N | --seconds S | --midi FILE.mid) -o OUT.wav\n"
         "Runs the MORVANTA processor offline, as a host would, and writes a 32-bit float stereo WAV.\n"
         "\n"
         "  --preset N | \"GROUP - Name\"  preset to load, by number or name (default: 0, as a new instance)\n"
         "  --text TEXT                 replaces the preset's text (phrase 1)\n"
         "  --phrase N=TEXT             the text of phrase N, 1 to " << kRenderPhrases << "; repeatable (the phrase\n"
         "                              playing is the parameter fras, 1 unless set)\n"
         "  --set ID=VALUE              sets a parameter in its own units, a choice by its text,\n"
         "                              a toggle by 0, 1, on or off; repeatable, applied in order\n"
         "  --at BEAT:ID=VALUE          sets a parameter as --set does, from beat BEAT of the render\n"
         "                              on, on its exact sample (e.g. --at 8:fras=2); repeatable\n"
         "  --bpm BPM                   tempo, " << formatNumber (kMinBpm) << " to " << formatNumber (kMaxBpm) << " (default 120); with --midi,\n"
         "                              the song's ticks at this tempo instead of its own tempo map\n"
         "  --stopped                   the transport stays stopped: only notes start the voice\n"
         "  --note KEY:START:LENGTH     holds MIDI key KEY (0 to 127) from beat START for LENGTH beats;\n"
         "                              repeatable\n"
         "  --midi FILE.mid             plays a Standard MIDI File: the notes, pitch bend, controllers and\n"
         "                              other channel messages of all its tracks and channels, on the\n"
         "                              file's tempo map, which the transport follows; lasts to the song's\n"
         "                              end plus " << formatNumber (kMidiTailSeconds) << " s unless --bars or --seconds says otherwise;\n"
         "                              not with --note\n"
         "  --input FILE.wav            audio at the input (mono feeds both channels); its rate must be\n"
         "                              the render rate; silence follows its end\n"
         "  --rate HZ                   sample rate, " << kMinRate << " to " << kMaxRate << " (default 48000)\n"
         "  --block N                   samples per processing block, 1 to " << kMaxBlock << " (default 256)\n"
         "  --bars N                    length in bars of 4 beats at the tempo (with --midi, the song's)\n"
         "  --seconds S                 length in seconds (at most " << formatNumber (kMaxSeconds) << ")\n"
         "  -o, --output OUT.wav        the file to write; replaced only when the render succeeds\n"
         "  -h, --help                  this text\n"
         "\n"
         "The transport plays from beat 0 unless --stopped. The output is aligned to the timeline: the\n"
         "processor's reported latency is removed.\n"
         "Exit status: 0 rendered, 1 a file could not be read or written, 2 bad arguments or an input\n"
         "file the render cannot take (its rate or channel count, a song longer than the limit).\n"
         "\n"
         "Presets:\n";

    for (int i = 0; i < (int) factoryPresets().size(); ++i)
        s << juce::String (i).paddedLeft (' ', 4) << "  " << presetName (i) << "\n";

    s << "\nParameters (default in brackets):\n";

    for (int i = 0; i < kNumParams; ++i)
    {
        const ParamDef& def = paramDefs()[i];
        s << "  " << juce::String (def.id).paddedRight (' ', 10);

        switch (def.kind)
        {
            case ParamKind::Choice:
            {
                juce::StringArray names;

                for (int c = 0; c < def.numChoices; ++c)
                    names.add (juce::String::fromUTF8 (def.choices[c]));

                s << names.joinIntoString (" | ") << "  [" << names[(int) def.defaultValue] << "]";
                break;
            }

            case ParamKind::Toggle:
                s << "0 | 1  [" << formatNumber (def.defaultValue) << "]";
                break;

            case ParamKind::Float:
            case ParamKind::Int:
            {
                // "note" is a display rule (C3, D#4), not a unit: the value is a MIDI key.
                const juce::String unit = def.unit != nullptr && juce::String (def.unit) != "note" ? def.unit : "";
                s << formatNumber (def.minValue) << " to " << formatNumber (def.maxValue)
                  << (unit.isNotEmpty() ? " " + unit : juce::String()) << "  [" << formatNumber (def.defaultValue) << "]";
                break;
            }
        }

        s << "\n";
    }

    return s;
}

} // namespace morvanta::render
