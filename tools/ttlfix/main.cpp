// Mends the plugin description that the framework generates, in place, after every build.
//
// dsp.ttl
//  - Scale points: hosts send a chosen scale point's rdf:value as the parameter's value, and the
//    plugin reads parameter values in their own units, but the generator writes them normalised to
//    0..1. Choosing "Oktav" (index 1 of 0..9) would send 0.111 and select index 0. Each value is
//    rewritten as minimum + value * (maximum - minimum), rounded to a whole number (scale points
//    exist only for choice and on/off parameters).
//  - The plugin is declared a doap:Project, which doap:maintainer and doap:release require, and
//    carries its licence.
//  - The property that the bundle's program presets store is defined, so validators and hosts
//    that check presets know it.
// manifest.ttl
//  - An instrument's class, lv2:InstrumentPlugin, is stated as the LV2 core vocabulary states it.
//    lilv learns plugin classes only from what it reads at start-up (manifests and installed
//    vocabularies, never a plugin's own data file), and without the vocabulary (on Debian it comes
//    only with lv2-dev) it reports the plugin as a bare lv2:Plugin. Ardour then takes it for an
//    effect, since it has audio inputs, and strict I/O (its default for new tracks) gives it as
//    many audio outputs as a MIDI track has audio inputs: none. The statements are the
//    vocabulary's own, so where it is installed nothing changes.
// ui.ttl
//  - ui:noUserResize is a feature, not extension data, and opts:interface is extension data, not
//    a feature: both statements are dropped where they are misfiled. Hosts query extension data
//    by calling the UI, never from the description, so nothing a host does changes.
//
// A file this tool has mended starts with a marker and is left alone, so reruns are harmless.

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const std::string marker = "# mended after generation";

using Lines = std::vector<std::string>;

bool startsWith (const std::string& s, const std::string& prefix)
{
    return s.compare (0, prefix.size(), prefix) == 0;
}

std::string trimLeft (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t");
    return first == std::string::npos ? std::string() : s.substr (first);
}

// "lv2:minimum 24 ;" -> 24, independent of the locale.
bool numberAfter (const std::string& line, const std::string& key, double& out)
{
    const auto t = trimLeft (line);

    if (! startsWith (t, key + " "))
        return false;

    std::istringstream in (t.substr (key.size()));
    in.imbue (std::locale::classic());
    return static_cast<bool> (in >> out);
}

bool read (const std::string& path, Lines& lines)
{
    std::ifstream in (path);

    if (! in)
        return false;

    for (std::string line; std::getline (in, line);)
        lines.push_back (line);

    return true;
}

bool write (const std::string& path, const Lines& lines)
{
    std::ofstream out (path, std::ios::trunc);
    out << marker << "\n";

    for (const auto& line : lines)
        out << line << "\n";

    return static_cast<bool> (out);
}

int mendScalePoints (Lines& lines)
{
    double minimum = 0.0, maximum = 1.0;
    int rewritten = 0;

    for (auto& line : lines)
    {
        double v = 0.0;

        if (line.find ("a lv2:Parameter") != std::string::npos)
        {
            minimum = 0.0;
            maximum = 1.0;
        }
        else if (numberAfter (line, "lv2:minimum", v))
        {
            minimum = v;
        }
        else if (numberAfter (line, "lv2:maximum", v))
        {
            maximum = v;
        }
        else if (numberAfter (line, "rdf:value", v))
        {
            std::ostringstream value;
            value.imbue (std::locale::classic());
            value << (long long) std::llround (minimum + v * (maximum - minimum));

            line = line.substr (0, line.find ("rdf:value")) + "rdf:value " + value.str() + " ;";
            ++rewritten;
        }
    }

    return rewritten;
}

bool mendPluginDescription (Lines& lines, const std::string& uri)
{
    bool found = false;

    for (size_t i = 0; i + 1 < lines.size(); ++i)
    {
        if (lines[i] == "<" + uri + ">" && lines[i + 1].find ("ui:ui") != std::string::npos)
            ++i;

        if (lines[i] == "\ta lv2:InstrumentPlugin ;" || lines[i] == "\ta lv2:Plugin ;")
        {
            lines[i] = lines[i].substr (0, lines[i].size() - 2) + " , doap:Project ;";
            lines.insert (lines.begin() + (long) i + 1,
                          "\tdoap:license <http://opensource.org/licenses/GPL-3.0> ;");
            found = true;
            break;
        }
    }

    lines.push_back ("");
    lines.push_back ("<" + uri + ":Program>");
    lines.push_back ("\ta rdf:Property ;");
    lines.push_back ("\trdfs:label \"program\" ;");
    lines.push_back ("\trdfs:comment \"Number of the factory program that a preset selects.\" ;");
    lines.push_back ("\trdfs:range xsd:int .");
    return found;
}

void mendUi (Lines& lines)
{
    std::string section;
    Lines kept;

    for (const auto& line : lines)
    {
        const auto t = trimLeft (line);

        if (startsWith (line, "\tlv2:") || startsWith (line, "\topts:"))
            section = t.substr (0, t.find_first_of (" \t"));

        if ((section == "lv2:extensionData" && startsWith (t, "ui:noUserResize"))
            || (section == "lv2:optionalFeature" && startsWith (t, "opts:interface")))
            continue;

        kept.push_back (line);
    }

    lines = kept;
}

bool declaresPrefix (const Lines& lines, const std::string& prefix, const std::string& iri)
{
    for (const auto& line : lines)
        if (startsWith (line, "@prefix " + prefix + ":") && line.find ("<" + iri + ">") != std::string::npos)
            return true;

    return false;
}

bool isInstrument (const Lines& dsp)
{
    for (const auto& line : dsp)
        if (line == "\ta lv2:InstrumentPlugin ;")
            return true;

    return false;
}

bool mendManifest (Lines& lines)
{
    if (! declaresPrefix (lines, "lv2", "http://lv2plug.in/ns/lv2core#")
        || ! declaresPrefix (lines, "rdfs", "http://www.w3.org/2000/01/rdf-schema#"))
        return false;

    lines.push_back ("");
    lines.push_back ("lv2:InstrumentPlugin");
    lines.push_back ("\ta rdfs:Class ;");
    lines.push_back ("\trdfs:subClassOf lv2:GeneratorPlugin ;");
    lines.push_back ("\trdfs:label \"Instrument Plugin\" .");
    return true;
}

// The plugin's URI, from the "plug:" prefix the generator declares as "<uri>:".
std::string pluginUri (const Lines& dsp)
{
    for (const auto& line : dsp)
    {
        if (startsWith (line, "@prefix plug:"))
        {
            const auto open = line.find ('<'), close = line.rfind (":>");

            if (open != std::string::npos && close != std::string::npos && close > open)
                return line.substr (open + 1, close - open - 1);
        }
    }

    return {};
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: morvanta-ttlfix BUNDLE_DIR\n";
        return 2;
    }

    const std::string dir = std::string (argv[1]) + "/";
    Lines dsp, ui, manifest;

    if (! read (dir + "dsp.ttl", dsp) || ! read (dir + "ui.ttl", ui) || ! read (dir + "manifest.ttl", manifest))
    {
        std::cerr << "morvanta-ttlfix: cannot read the description in " << dir << "\n";
        return 1;
    }

    if (! dsp.empty() && dsp.front() == marker)
        return 0;

    const auto uri = pluginUri (dsp);

    if (uri.empty())
    {
        std::cerr << "morvanta-ttlfix: no plugin URI in " << dir << "dsp.ttl\n";
        return 1;
    }

    const bool instrument = isInstrument (dsp);
    const int points = mendScalePoints (dsp);

    if (! mendPluginDescription (dsp, uri))
    {
        std::cerr << "morvanta-ttlfix: plugin class statement not found in " << dir << "dsp.ttl\n";
        return 1;
    }

    if (instrument && (manifest.empty() || manifest.front() != marker))
    {
        if (! mendManifest (manifest))
        {
            std::cerr << "morvanta-ttlfix: the lv2: and rdfs: prefixes are not declared in " << dir << "manifest.ttl\n";
            return 1;
        }

        if (! write (dir + "manifest.ttl", manifest))
            return 1;
    }

    if (ui.empty() || ui.front() != marker)
    {
        mendUi (ui);

        if (! write (dir + "ui.ttl", ui))
            return 1;
    }

    if (! write (dir + "dsp.ttl", dsp))
    {
        std::cerr << "morvanta-ttlfix: cannot write " << dir << "dsp.ttl\n";
        return 1;
    }

    std::cout << "morvanta-ttlfix: " << points << " scale points in parameter units\n";
    return 0;
}
