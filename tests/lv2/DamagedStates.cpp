#include "DamagedStates.h"

#include <StateBlock.h>

#include <random>
#include <regex>
#include <stdexcept>

namespace morvanta::lv2test
{

using namespace lv2host;

std::vector<DamagedState> damagedStates (const std::vector<uint8_t>& own)
{
    const auto xml = xmlFromBlock (own);

    if (! xml)
        throw std::invalid_argument ("damagedStates needs a block the plugin saved");

    std::vector<DamagedState> all;
    const auto add = [&all] (std::string name, std::vector<uint8_t> block) { all.push_back ({ std::move (name), std::move (block) }); };

    auto badMagic = own;
    badMagic[0] ^= 0xff;
    add ("wrong magic", badMagic);
    auto countBeyondTheBlock = own;
    countBeyondTheBlock[5] = 0x7f;
    add ("count beyond the block", countBeyondTheBlock);
    add ("XML cut short", makeXmlBlock (xml->substr (0, xml->size() / 3)));
    add ("not XML at all", makeXmlBlock ("\x01\x02 definitely not xml"));

    // Well-formed documents that are not this plugin's, our own parameters under another root included.
    add ("foreign root element", makeXmlBlock ("<SOMETHINGELSE a=\"1\"/>"));
    const auto renamed = std::regex_replace (*xml, std::regex ("(</?)MORVANTA\\b"), "$1MORVANTO");

    if (renamed == *xml)
        throw std::invalid_argument ("damagedStates found no MORVANTA element in the block");

    add ("our document under another root", makeXmlBlock (renamed));
    add ("another plugin's parameters",
         makeXmlBlock (R"(<OTHERSYNTH><PARAM id="vol" value="-20"/><PARAM id="play" value="2"/></OTHERSYNTH>)"));
    add ("another JUCE plugin's tree", makeXmlBlock (R"(<PARAMETERS text="fremd"><PARAM id="cutoff" value="0.3"/></PARAMETERS>)"));

    add ("nothing", {});

    for (int i = 0; i < 24; ++i)
    {
        const auto cut = (size_t) ((double) own.size() * i / 24.0) + (i == 0 ? 1 : 0);
        add ("block cut to " + std::to_string (cut), { own.begin(), own.begin() + (long) cut });
    }

    add ("block one short", { own.begin(), own.end() - 1 });

    std::mt19937 rng (424242);

    for (int i = 0; i < 24; ++i)
    {
        std::vector<uint8_t> noise (1 + rng() % 3000);

        for (auto& b : noise)
            b = (uint8_t) rng();

        add ("random block", noise);

        // The right framing around random text: magic, count and terminator all in order.
        std::string text (noise.size(), ' ');

        for (auto& c : text)
            c = (char) (32 + rng() % 95);

        add ("random text in a proper block", makeXmlBlock (text));
    }

    std::vector<uint8_t> huge (1 << 20);

    for (auto& b : huge)
        b = (uint8_t) rng();

    add ("a megabyte of noise", huge);

    for (auto& b : huge)
        b = (uint8_t) (32 + rng() % 95);

    add ("a megabyte of text in a proper block", makeXmlBlock ({ huge.begin(), huge.end() }));
    return all;
}

std::vector<DamagedState> framingBitFlips (const std::vector<uint8_t>& own)
{
    std::vector<DamagedState> all;

    const auto flip = [&] (std::string name, size_t bit)
    {
        auto block = own;
        block[bit / 8] = (uint8_t) (block[bit / 8] ^ (1u << (bit % 8)));
        all.push_back ({ std::move (name), std::move (block) });
    };

    for (size_t bit = 0; bit < 64; ++bit)
        flip ("header bit " + std::to_string (bit), bit);

    for (size_t bit = (own.size() - 1) * 8; bit < own.size() * 8; ++bit)
        flip ("terminator bit " + std::to_string (bit % 8), bit);

    return all;
}

} // namespace morvanta::lv2test
