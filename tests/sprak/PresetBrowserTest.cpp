#include "../editor/PanelFixture.h"

#include <map>
#include <set>
#include <vector>

using namespace paneltest;

namespace
{
// The software renderer, noting every glyph it draws: its number, its font and where it lands in
// the image. Whitespace is never drawn, so texts are read back from the gaps between glyphs. A
// dimmed component paints into a layer of its own whose origin is the layer's corner.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        int number;
        juce::Font font;
        juce::Point<float> at;
        int fontSet;   // glyphs drawn after different setFont calls belong to different texts
    };

    explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void setFont (const juce::Font& font) override
    {
        juce::LowLevelGraphicsSoftwareRenderer::setFont (font);
        ++fontSets;
    }

    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const juce::Point<float> local (t.getTranslationX(), t.getTranslationY());
        const auto h = getFont().getHeight();

        // Glyphs clipped away entirely (list rows scrolled out of view) are not visible text.
        if (clipRegionIntersects (juce::Rectangle<float> (local.x, local.y - h, h, h).getSmallestIntegerContainer()))
            glyphs.push_back ({ number, getFont(),
                                local.transformedBy (stack->transform.getTransform()) + layerOrigin.toFloat(), fontSets });

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

    void beginTransparencyLayer (float opacity) override
    {
        const auto corner = stack->clip != nullptr ? stack->clip->getClipBounds().getPosition() : juce::Point<int>();
        layers.push_back (corner);
        layerOrigin += corner;
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }

    void endTransparencyLayer() override
    {
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
        layerOrigin -= layers.back();
        layers.pop_back();
    }

    std::vector<Glyph> glyphs;

private:
    int fontSets = 0;
    juce::Point<int> layerOrigin;
    std::vector<juce::Point<int>> layers;
};

// Glyph numbers back to characters, per typeface, through the typeface's own character map.
juce::juce_wchar characterOf (const juce::Font& font, int glyph)
{
    static std::map<juce::String, std::map<int, juce::juce_wchar>> maps;
    auto typeface = font.getTypefacePtr();
    auto& map = maps[typeface->getName() + "/" + typeface->getStyle()];

    if (map.empty())
    {
        juce::String repertoire;
        for (juce::juce_wchar c = 33; c < 0x180; ++c)
            if (c < 127 || c > 160)
                repertoire += juce::String::charToString (c);
        repertoire += juce::String::fromUTF8 ("\xe2\x97\x80\xe2\x96\xb6\xe2\x80\xa6");   // ◀ ▶ …

        juce::Array<int> numbers;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (repertoire, numbers, offsets);

        int i = 0;
        for (auto p = repertoire.getCharPointer(); ! p.isEmpty(); ++i)
        {
            const auto c = p.getAndAdvance();
            if (i < numbers.size() && numbers[i] > 0)
                map.emplace (numbers[i], c);
        }
    }

    const auto found = map.find (glyph);
    return found != map.end() ? found->second : (juce::juce_wchar) 0xFFFD;
}

struct ShownText
{
    juce::String text;
    juce::Point<float> at;
};

// Consecutive glyphs of one font on one baseline, moving right (kerning may pull a glyph back a
// little), are one text; a gap of about a space's width between two of them is a space.
std::vector<ShownText> textsOf (const std::vector<GlyphRecorder::Glyph>& glyphs)
{
    std::vector<ShownText> texts;
    const auto advance = [] (const GlyphRecorder::Glyph& g)
    { return g.font.getStringWidthFloat (juce::String::charToString (characterOf (g.font, g.number))); };

    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const auto& g = glyphs[i];
        bool fresh = i == 0;

        if (! fresh)
        {
            const auto& prev = glyphs[i - 1];
            const auto space = g.font.getStringWidthFloat (" ");
            const auto gap = g.at.x - (prev.at.x + advance (prev));
            fresh = g.fontSet != prev.fontSet || std::abs (g.at.y - prev.at.y) > 0.5f
                 || gap < -0.25f * g.font.getHeight();

            if (! fresh && gap > 0.5f * space)
                texts.back().text += juce::String::repeatedString (" ", juce::jmax (1, juce::roundToInt (gap / space)));
        }

        if (fresh)
            texts.push_back ({ {}, g.at });

        texts.back().text += juce::String::charToString (characterOf (g.font, g.number));
    }

    return texts;
}

class PresetBrowserTest : public PanelTest
{
protected:
    // The preset browser: the column of groups and presets, and the preset row of the header.
    static bool inBrowser (juce::Point<int> p)
    {
        return juce::Rectangle<int> (16, 72, 250, 604).contains (p) || juce::Rectangle<int> (296, 10, 560, 52).contains (p);
    }

    // What the browser shows, painted for real; the image is kept for the screenshot.
    std::vector<ShownText> paintedTexts()
    {
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            editor->paintEntireComponent (g, false);
        }

        std::vector<ShownText> shown;
        for (auto& t : textsOf (recorder.glyphs))
            if (inBrowser (t.at.toInt()))
                shown.push_back (t);
        return shown;
    }

    // English from the dictionary, or a name: presets, groups as their buttons read, row numbers.
    bool readsInEnglish (const juce::String& text) const
    {
        if (names.count (text) > 0 || english.count (text) > 0)
            return true;

        // "205 sounds"
        const auto number = text.upToFirstOccurrenceOf (" ", false, false);
        if (number.containsOnly ("0123456789") && number.isNotEmpty()
            && english.count (text.fromFirstOccurrenceOf (" ", false, false)) > 0)
            return true;

        // "Random sound · CHOIR": an English text, then a group's name as it reads in English.
        for (const auto& group : morvanta::presetGroups())
            if (text.endsWith (" " + sprak::tr (group))
                && english.count (text.dropLastCharacters (sprak::tr (group).length() + 1)) > 0)
                return true;

        return false;
    }

    void SetUp() override
    {
        setEnglish (true);
        tick();

        for (int i = 0; i < sprak::kOrdlistaAntal; ++i)
            english.insert (utf8 (sprak::kOrdlista[i].en));

        for (const auto& preset : morvanta::factoryPresets())
            names.insert (preset.name);

        for (const auto& group : morvanta::presetGroups())
            names.insert (sprak::tr (group));

        for (int row = 1; row <= 99; ++row)
            names.insert (juce::String (row).paddedLeft ('0', 2));

        names.insert (utf8 ("\xe2\x97\x80"));   // ◀
        names.insert (utf8 ("\xe2\x96\xb6"));   // ▶
    }

    std::set<juce::String> english, names;
    juce::Image image;
};

// Every group in turn, English chosen: each text the browser paints is English or a name, the
// group's description reads whole under the buttons, and the buttons read as their groups do.
TEST_F (PresetBrowserTest, EveryPaintedTextReadsInEnglish)
{
    auto pr = probe();
    ASSERT_EQ (pr.groupButtons().size(), 12);

    for (auto* button : pr.groupButtons())
    {
        const auto group = button->getName();
        SCOPED_TRACE (group);
        click (*button);
        ASSERT_EQ (pr.shownGroup(), group);

        std::set<juce::String> seen;
        for (const auto& t : paintedTexts())
        {
            EXPECT_TRUE (readsInEnglish (t.text)) << "'" << t.text << "' at " << t.at.toString();
            seen.insert (t.text);
        }

        EXPECT_EQ (seen.count (sprak::tr (morvanta::groupInfo (group))), 1u) << "description not shown whole";
        EXPECT_NE (sprak::tr (morvanta::groupInfo (group)), morvanta::groupInfo (group));
        for (auto* b : pr.groupButtons())
            EXPECT_EQ (seen.count (sprak::tr (b->getName())), 1u) << b->getName();
        EXPECT_EQ (seen.count ("SENDS"), 1u);
        EXPECT_EQ (seen.count (morvanta::factoryPresets()[(size_t) pr.rows()[0]].name), 1u);
    }

    // The buttons Swedish users know by Swedish names read in English.
    std::set<juce::String> buttonTexts;
    for (auto* b : pr.groupButtons())
        buttonTexts.insert (b->getButtonText());
    for (const char* name : { "CHOIR", "MEGAPHONE", "GHOST", "FREEZE", "ROBOT", "ACID" })
        EXPECT_EQ (buttonTexts.count (name), 1u) << name;

    // A rolled sound names its group the way the buttons do.
    processor.loadPreset (firstOfGroup (utf8 ("K\xc3\x96R")));
    processor.dice (MorvantaProcessor::kMixDice);
    tick();
    EXPECT_EQ (pr.presetBox().getText(), utf8 ("Random sound \xc2\xb7 CHOIR"));
    bool rolledShown = false;
    for (const auto& t : paintedTexts())
    {
        EXPECT_TRUE (readsInEnglish (t.text)) << "'" << t.text << "'";
        rolledShown = rolledShown || t.text == pr.presetBox().getText();
    }
    EXPECT_TRUE (rolledShown);

    // The browser as a musician sees it: a MEGAFON preset loaded, its group listed.
    processor.loadPreset (firstOfGroup ("MEGAFON") + 2);
    tick();
    // The picture the same run after run: a fixed dice face, and no button still flashing from a
    // click (that lasts until a timer fires).
    for (auto* c : panel().getChildren())
    {
        if (auto* dice = dynamic_cast<morvanta::DiceButton*> (c))
            dice->face = 5;
        if (auto* button = dynamic_cast<juce::Button*> (c))
            button->setState (juce::Button::buttonNormal);
    }
    for (const auto& t : paintedTexts())
        EXPECT_TRUE (readsInEnglish (t.text)) << "'" << t.text << "'";
    looktest::saveShot (image.getClippedImage ({ 8, 8, 856, 676 }), "guide-presets.png");
}

// The texts that show on hover or in the preset box's menu: tooltips, headings and items.
TEST_F (PresetBrowserTest, TooltipsAndTheMenuReadInEnglish)
{
    auto pr = probe();

    for (auto* button : pr.groupButtons())
        EXPECT_EQ (button->getTooltip(), sprak::tr (morvanta::groupInfo (button->getName())));

    for (auto* c : panel().getChildren())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (c); client != nullptr && inBrowser (c->getPosition()))
            EXPECT_TRUE (client->getTooltip().isEmpty() || readsInEnglish (client->getTooltip()))
                << "'" << client->getTooltip() << "'";

    juce::StringArray headings, items;
    for (juce::PopupMenu::MenuItemIterator it (*pr.presetBox().getRootMenu()); it.next();)
        (it.getItem().isSectionHeader ? headings : items).add (it.getItem().text);

    const auto& groups = morvanta::presetGroups();
    ASSERT_EQ (headings.size(), groups.size());
    for (int i = 0; i < groups.size(); ++i)
    {
        EXPECT_EQ (headings[i], sprak::tr (groups[i]) + utf8 ("  \xc2\xb7  ") + sprak::tr (morvanta::groupInfo (groups[i])));
        EXPECT_TRUE (readsInEnglish (headings[i].upToFirstOccurrenceOf (utf8 ("  \xc2\xb7  "), false, false)));
        EXPECT_TRUE (readsInEnglish (headings[i].fromFirstOccurrenceOf (utf8 ("  \xc2\xb7  "), false, false)));
    }

    // Preset names are names: the same in both languages.
    ASSERT_EQ (items.size(), (int) morvanta::factoryPresets().size());
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i], morvanta::factoryPresets()[(size_t) i].name);
}
} // namespace
