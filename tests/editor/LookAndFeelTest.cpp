#include "LookFixture.h"

#include "editor/DrawPanel.h"

using namespace looktest;

namespace
{
class LookAndFeelTest : public LookTest {};

bool isBright (juce::Colour c) { return c.getBrightness() > 0.6f; }
} // namespace

// A toggled button is lit in the accent, with dark text; an idle one is a raised surface.
TEST_F (LookAndFeelTest, ToggledButtonIsLit)
{
    juce::TextButton off ("FRYS"), on ("FRYS");
    on.setClickingTogglesState (true);
    on.setToggleState (true, juce::dontSendNotification);

    std::vector<juce::Image> shots;
    for (auto* b : { &off, &on })
    {
        b->setBounds (0, 0, 90, 26);
        const auto image = render (*b);
        shots.push_back (image);
        const bool lit = b->getToggleState();
        SCOPED_TRACE (lit);

        EXPECT_TRUE (near (image.getPixelAt (6, 4), lit ? C::sodium : C::raised, 4));
        EXPECT_TRUE (near (image.getPixelAt (45, 0), lit ? C::sodium : C::line2, 8));
        const auto label = boundsOf (image, image.getBounds().reduced (3),
                                     [lit] (juce::Colour c) { return near (c, lit ? C::ground : C::text, 30); });
        EXPECT_FALSE (label.isEmpty());
        EXPECT_NEAR (label.getCentreX(), 45, 4);
    }

    saveShot (sheet (shots), "buttons.png");
}

// The selected text never runs under the arrow, however long it is.
TEST_F (LookAndFeelTest, ComboTextStopsBeforeTheArrow)
{
    juce::ComboBox box;
    box.addItem ("Kromatisk Kromatisk Kromatisk Kromatisk", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (0, 0, 160, 24);
    const auto image = render (box);
    saveShot (image, "combo.png");

    const auto text = boundsOf (image, image.getBounds().reduced (2), [] (juce::Colour c) { return near (c, C::text, 40); });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), 6);
    EXPECT_LE (text.getRight(), 160 - 18);

    const auto arrow = boundsOf (image, image.getBounds().reduced (2), [] (juce::Colour c) { return near (c, C::sodium, 30); });
    EXPECT_GE (arrow.getX(), 160 - 19);
    EXPECT_LE (arrow.getRight(), 160 - 9);
}

TEST_F (LookAndFeelTest, PanelTitleLeftSubtitleRight)
{
    juce::Image image (juce::Image::ARGB, 320, 120, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (C::editorBackground);
        morvanta::drawPanel (g, { 10, 10, 300, 100 }, "RYTM", "steg och takter");
    }
    saveShot (image, "panel.png");

    EXPECT_TRUE (near (image.getPixelAt (160, 60), C::panel, 2));
    // The title in the text colour at the left, the subtitle dimmer at the right.
    const auto title = boundsOf (image, { 10, 18, 300, 16 }, [] (juce::Colour c) { return c.getBrightness() > 0.8f; });
    const auto subtitle = boundsOf (image, { 160, 18, 150, 16 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; });
    ASSERT_FALSE (title.isEmpty());
    ASSERT_FALSE (subtitle.isEmpty());
    EXPECT_GE (title.getX(), 22);
    EXPECT_LT (title.getRight(), 160);
    EXPECT_LE (subtitle.getRight(), 298);
    EXPECT_GT (subtitle.getRight(), 280);

    // Nothing of the title strip below it.
    EXPECT_EQ (countPixels (image, { 12, 40, 296, 60 }, isBright), 0);
}
