#include "PanelFixture.h"

using namespace paneltest;
using looktest::countPixels;
using looktest::near;

namespace
{
using PanelLookTest = PanelTest;

// The meter's bar row: label 11 pixels, then the 7 pixel bar.
constexpr int kBarY = 42 + 11 + 3;

bool isInk (juce::Colour c) { return c.getBrightness() > 0.2f; }

TEST_F (PanelLookTest, ScreenshotsOfTheWholeEditor)
{
    processor.loadPreset (firstOfGroup ("ROBOT") + 1);
    processor.outputPeak.store (0.5f);
    tick();
    auto image = render();
    looktest::saveShot (image, "editor.png");

    // Ground between the scan lines, the scan lines a faint green over it.
    EXPECT_EQ (image.getPixelAt (5, 5), C::ground);
    EXPECT_TRUE (near (image.getPixelAt (5, 6), C::ground.overlaidWith (C::sodium.withAlpha (0.025f)), 1));
    EXPECT_TRUE (near (image.getPixelAt (20, 200), C::panel, 1));   // inside the preset panel

    setEnglish (true);
    tick();
    looktest::saveShot (render(), "editor-en.png");
}

TEST_F (PanelLookTest, OnlyThePlayComboHasNoLabel)
{
    const auto image = render();
    auto pr = probe();

    for (auto p : { P::play, P::rytm, P::lang, P::input, P::kor, P::tone, P::ekodiv })
    {
        const auto box = pr.combo (p)->getBounds();
        const int ink = countPixels (image, { box.getX(), box.getY() - 11, box.getWidth(), 10 }, isInk);
        SCOPED_TRACE (morvanta::paramDef (p).id);

        if (p == P::play)
            EXPECT_EQ (ink, 0);
        else
            EXPECT_GT (ink, 10);
    }
}

// Fill width from the level in dB over a 60 dB span; yellow while the limiter works.
TEST_F (PanelLookTest, MeterFillFollowsLevelAndLimiting)
{
    const auto fillOf = [&] (juce::Colour colour)
    {
        const auto image = render();
        const auto runs = looktest::runsAlongRow (image, kBarY, [&] (juce::Colour c) { return near (c, colour, 24); });
        int width = 0;
        for (auto r : runs)
            if (r.getStart() >= 880 && r.getEnd() <= 990)
                width += r.getLength();
        return width;
    };

    struct Case { float level, reduction; juce::Colour colour; int width; };
    const Case cases[] = {
        { 1.0f, 0.0f, C::sodium, 110 },
        { 2.0f, 0.0f, C::sodium, 110 },
        { 0.1f, 0.0f, C::sodium, 73 },    // -20 dB: two thirds
        { 0.1f, 0.3f, C::cold, 73 },
        { 0.001f, 0.0f, C::sodium, 0 },   // -60 dB: empty
    };

    for (const auto& c : cases)
    {
        // A fresh panel holds no earlier peak.
        processor.outputPeak.store (c.level);
        processor.gainReduction.store (c.reduction);
        editor->rebuildPanel();
        panel().stopTimer();
        SCOPED_TRACE (juce::String (c.level) + " " + juce::String (c.reduction));
        EXPECT_NEAR (fillOf (c.colour), c.width, 2);
    }
}

TEST_F (PanelLookTest, LoadedPresetRowIsHighlighted)
{
    const int first = firstOfGroup ("CHIP");
    processor.loadPreset (first + 2);
    tick();
    const auto image = render();
    const auto list = probe().list().getBounds();
    const auto rowPixel = [&] (int row) { return image.getPixelAt (list.getX() + 10, list.getY() + 24 * row + 3); };

    EXPECT_TRUE (near (rowPixel (2), C::panel.overlaidWith (C::sodium.withAlpha (0.9f)), 3));
    EXPECT_TRUE (near (rowPixel (0), C::panel.overlaidWith (C::raised.withAlpha (0.5f)), 3));
    EXPECT_TRUE (near (rowPixel (1), C::panel, 2));
    EXPECT_TRUE (near (rowPixel (4), C::panel.overlaidWith (C::raised.withAlpha (0.5f)), 3));
}
} // namespace
