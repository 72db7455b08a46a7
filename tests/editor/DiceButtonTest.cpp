#include "LookFixture.h"

#include "editor/DiceButton.h"

#include <set>

using namespace looktest;

namespace
{
// Separate blobs of bright pixels, 4-connected: the pips, once the outline is cut away.
int countBlobs (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& match)
{
    std::vector<char> seen ((size_t) (image.getWidth() * image.getHeight()), 0);
    int blobs = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (seen[(size_t) (y * image.getWidth() + x)] || ! match (image.getPixelAt (x, y)))
                continue;

            ++blobs;
            std::vector<juce::Point<int>> stack { { x, y } };
            seen[(size_t) (y * image.getWidth() + x)] = 1;

            while (! stack.empty())
            {
                const auto p = stack.back();
                stack.pop_back();

                for (const auto n : { p.translated (1, 0), p.translated (-1, 0), p.translated (0, 1), p.translated (0, -1) })
                {
                    if (! area.contains (n) || seen[(size_t) (n.y * image.getWidth() + n.x)]
                        || ! match (image.getPixelAt (n.x, n.y)))
                        continue;
                    seen[(size_t) (n.y * image.getWidth() + n.x)] = 1;
                    stack.push_back (n);
                }
            }
        }

    return blobs;
}

bool isPip (juce::Colour c) { return c.getGreen() > 170; }

class DiceButtonTest : public LookTest {};
} // namespace

TEST_F (DiceButtonTest, EachFaceShowsItsPips)
{
    morvanta::DiceButton dice ({});
    dice.setBounds (0, 0, 48, 48);
    // Inset past the outline, rounded corners included.
    const auto inside = dice.getLocalBounds().reduced (7);
    std::vector<juce::Image> shots;

    for (int face = 1; face <= 6; ++face)
    {
        SCOPED_TRACE (face);
        dice.face = face;
        const auto image = render (dice);
        shots.push_back (image);
        EXPECT_EQ (countBlobs (image, inside, isPip), face);

        // The centre pip belongs to the odd faces only.
        EXPECT_EQ (isPip (image.getPixelAt (24, 24)), face % 2 == 1);
    }

    saveShot (sheet (shots), "dice.png");
}

TEST_F (DiceButtonTest, EveryClickShowsAnotherFace)
{
    morvanta::DiceButton dice ({});
    ASSERT_GE (dice.face, 1);
    ASSERT_LE (dice.face, 6);

    std::set<int> seen;
    for (int i = 0; i < 600; ++i)
    {
        const int before = dice.face;
        dice.clicked();
        ASSERT_NE (dice.face, before) << "click " << i;
        ASSERT_GE (dice.face, 1);
        ASSERT_LE (dice.face, 6);
        seen.insert (dice.face);
    }

    EXPECT_EQ (seen.size(), 6u);
}

TEST_F (DiceButtonTest, EmptyTooltipFallsBackToSlumpa)
{
    EXPECT_EQ (morvanta::DiceButton ({}).getTooltip(), "Slumpa");
    EXPECT_EQ (morvanta::DiceButton ("Slumpa ord").getTooltip(), "Slumpa ord");
}
