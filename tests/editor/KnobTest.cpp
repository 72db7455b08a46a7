#include "LookFixture.h"

#include "editor/Knob.h"
#include "processor/MorvantaProcessor.h"

using namespace looktest;

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kStart = 1.25f * kPi, kEnd = 2.75f * kPi, kTop = 2.0f * kPi;

// Whether a ray from the dial's centre at one angle crosses a pixel of the given colour.
bool rayMeets (const juce::Image& image, juce::Point<float> centre, float angle, juce::Colour colour, int tolerance)
{
    for (float d = 0.0f; d < 60.0f; d += 0.5f)
    {
        const auto p = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * d;
        const int x = juce::roundToInt (p.x), y = juce::roundToInt (p.y);
        if (! image.getBounds().contains (x, y))
            break;
        if (near (image.getPixelAt (x, y), colour, tolerance))
            return true;
    }

    return false;
}

// The value arc's soft glow, as it lands on the panel colour.
bool isGlow (juce::Colour c)
{
    return near (c, C::panel.overlaidWith (C::sodium.withAlpha (0.16f)), 8);
}

bool isValueText (juce::Colour c) { return c.getBrightness() > 0.5f; }

class KnobTest : public LookTest
{
protected:
    KnobTest()
    {
        knob.label = "FORMANT";
        knob.attachment = std::make_unique<juce::SliderParameterAttachment> (
            *processor.apvts.getParameter ("formant"), knob.slider);
        knob.setBounds (0, 0, 72, 98);
    }

    juce::Point<float> dialCentre() const { return knob.slider.getBounds().toFloat().getCentre(); }

    MorvantaProcessor processor;
    morvanta::Knob knob;
};
} // namespace

// formant runs from -12 to +12 st: its arc grows from the top, not from the dial's start.
TEST_F (KnobTest, BipolarArcGrowsFromTheTop)
{
    // Whether the value arc shows just after the dial's start, just before and after the top,
    // and just before the end.
    struct Case { double value; bool afterStart, beforeTop, afterTop, beforeEnd; };
    const Case cases[] = {
        { -12.0, true,  true,  false, false },
        {   0.0, false, false, false, false },
        {  12.0, false, false, true,  true },
        {   6.0, false, false, true,  false },
    };

    std::vector<juce::Image> shots;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        knob.slider.setValue (c.value, juce::sendNotificationSync);
        const auto image = render (knob);
        shots.push_back (image);

        const auto arcAt = [&] (float angle) { return rayMeets (image, dialCentre(), angle, C::sodium, 10); };
        EXPECT_EQ (arcAt (kStart + 0.15f), c.afterStart);
        EXPECT_EQ (arcAt (kTop - 0.15f), c.beforeTop);
        EXPECT_EQ (arcAt (kTop + 0.15f), c.afterTop);
        EXPECT_EQ (arcAt (kEnd - 0.15f), c.beforeEnd);

        // The track runs the whole way round underneath.
        if (c.value == 0.0)
            for (float angle : { kStart + 0.15f, kTop - 0.15f, kTop + 0.15f, kEnd - 0.15f })
                EXPECT_TRUE (rayMeets (image, dialCentre(), angle, C::line, 4)) << angle;

        // Not even the glow's round caps may leave a dot at the centre value.
        const int glow = countPixels (image, image.getBounds(), isGlow);
        if (c.value == 0.0)
            EXPECT_EQ (glow, 0);
        else
            EXPECT_GT (glow, 20);

        // The value text is the parameter's own, drawn under the caption.
        EXPECT_GT (countPixels (image, { 0, 98 - 14, 72, 14 }, isValueText), 10);
    }

    knob.setEnabled (false);
    knob.slider.setValue (12.0, juce::sendNotificationSync);
    shots.push_back (render (knob));
    saveShot (sheet (shots), "knob.png");
}

TEST_F (KnobTest, DisabledArcIsMutedWithoutGlow)
{
    knob.slider.setValue (12.0, juce::sendNotificationSync);
    knob.setEnabled (false);
    const auto image = render (knob);

    EXPECT_TRUE (rayMeets (image, dialCentre(), kEnd - 0.15f, C::muted, 8));
    EXPECT_FALSE (rayMeets (image, dialCentre(), kTop - 0.15f, C::muted, 8));
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return near (c, C::sodium, 40); }), 0);
    EXPECT_EQ (countPixels (image, image.getBounds(), isGlow), 0);
}

TEST_F (KnobTest, EmptyLabelLeavesOnlyTheValueLine)
{
    knob.label = {};
    knob.resized();
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 72, 85));

    knob.slider.setValue (-12.0, juce::sendNotificationSync);
    const auto image = render (knob);

    // Below the dial only the value line shows, in the bottom 13 rows.
    const auto text = boundsOf (image, { 0, 98 - 26, 72, 26 }, isValueText);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getY(), 85);
}
