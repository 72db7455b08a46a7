#include "LookFixture.h"

#include "editor/AboutOverlay.h"
#include "sprak/Sprak.h"

using namespace looktest;

namespace
{
constexpr int kW = 1200, kH = 780;
constexpr int kCx = (kW - 680) / 2, kCy = (kH - 540) / 2;

bool isText (juce::Colour c) { return c.getBrightness() > 0.45f; }

class AboutOverlayTest : public LookTest
{
protected:
    AboutOverlayTest()
    {
        about.title = "MORVANTA";
        about.subtitle = juce::String::fromUTF8 ("Röstmaskin: text, vocoder, talkbox och autotune · v0.2");
        about.setBounds (0, 0, kW, kH);
    }

    morvanta::AboutOverlay about;
};

// The interface language is process-wide: a test that switches it restores it.
struct ScopedEnglish
{
    ScopedEnglish() : wasLoaded (sprak::laddat()), wasEnglish (sprak::lage())
    {
        sprak::laddat() = true;
        sprak::lage() = true;
    }
    ~ScopedEnglish()
    {
        sprak::laddat() = wasLoaded;
        sprak::lage() = wasEnglish;
    }
    bool wasLoaded, wasEnglish;
};
} // namespace

TEST_F (AboutOverlayTest, CardWithStripesAndStory)
{
    const auto image = render (about, C::editorBackground);
    saveShot (image, "about.png");

    // Outside the card the panel shows through, darkened.
    EXPECT_TRUE (near (image.getPixelAt (10, 10), C::editorBackground.overlaidWith (C::ground.withAlpha (0.9f)), 2));
    EXPECT_TRUE (near (image.getPixelAt (kCx, kCy + 270), C::sodium, 40));
    EXPECT_TRUE (near (image.getPixelAt (kCx + 679, kCy + 270), C::sodium, 40));

    // The warning stripes: about 34 green bands along the top edge, none below it.
    const auto stripes = runsAlongRow (image, kCy + 5, [] (juce::Colour c) { return near (c, C::sodium, 40); });
    EXPECT_GE (stripes.size(), 30u);
    EXPECT_LE (stripes.size(), 36u);
    EXPECT_GE (stripes.front().getStart(), kCx);
    EXPECT_LE (stripes.back().getEnd(), kCx + 680);
    EXPECT_EQ (countPixels (image, { kCx + 20, kCy + 12, 640, 20 }, isText), 0);

    // Heading, story and footer each leave text in their own band, inside the card's margins.
    const juce::Rectangle<int> bands[] = {
        { kCx + 44, kCy + 36, 592, 16 }, { kCx + 44, kCy + 52, 592, 48 }, { kCx + 44, kCy + 100, 592, 16 },
        { kCx + 44, kCy + 138, 592, 30 }, { kCx + 44, kCy + 178, 592, 100 }, { kCx + 44, kCy + 502, 592, 18 },
    };
    for (const auto& band : bands)
        EXPECT_GT (countPixels (image, band, isText), 20) << band.toString();

    const auto all = boundsOf (image, { kCx + 10, kCy + 12, 660, 515 }, isText);
    EXPECT_GE (all.getX(), kCx + 44);
    EXPECT_LE (all.getRight(), kCx + 44 + 592);
}

TEST_F (AboutOverlayTest, EveryStoryTextHasItsEnglishRow)
{
    const auto& map = sprak::karta();
    EXPECT_EQ (map.count (morvanta::AboutOverlay::kHeading), 1u);

    for (int i = 0; i < morvanta::AboutOverlay::kStoryRuns; i += 2)
        EXPECT_EQ (map.count (morvanta::AboutOverlay::kStory[i]), 1u) << morvanta::AboutOverlay::kStory[i];

    ScopedEnglish english;
    EXPECT_EQ (sprak::trU (morvanta::AboutOverlay::kHeading), "A sound from the concrete");

    const auto image = render (about, C::editorBackground);
    saveShot (image, "about-en.png");
    const auto all = boundsOf (image, { kCx + 10, kCy + 12, 660, 515 }, isText);
    EXPECT_LE (all.getRight(), kCx + 44 + 592);
    // The English story still ends well above the footer.
    EXPECT_EQ (countPixels (image, { kCx + 44, kCy + 440, 592, 60 }, isText), 0);
}

TEST_F (AboutOverlayTest, AnyClickHidesIt)
{
    about.setVisible (true);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 40.0f, 30.0f }, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &about, &about, now, { 40.0f, 30.0f }, now, 1, false);
    about.mouseDown (click);
    EXPECT_FALSE (about.isVisible());
}
