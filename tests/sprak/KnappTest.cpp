#include "SprakFixture.h"

using namespace sprakt;

namespace
{
constexpr juce::uint32 sodium = 0xFF6DFF95;

struct Halves
{
    int left = 0, right = 0;
};

// Opaque pixels of exactly this colour in the left (SV) and right (EN) half.
Halves count (const juce::Image& img, juce::uint32 argb)
{
    Halves h;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt (x, y).getARGB() == argb)
                (x < img.getWidth() / 2 ? h.left : h.right)++;
    return h;
}

juce::Image paint (sprak::Knapp& k, bool highlighted)
{
    juce::Image img (juce::Image::ARGB, k.getWidth(), k.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (img);
    k.paintButton (g, highlighted, false);
    return img;
}

TEST (Knapp, CurrentLanguageLitInItsColour)
{
    struct Case { bool loaded; bool english; bool enLit; };
    const Case cases[] {
        { false, false, false },
        { false, true,  false },   // nothing loaded: Swedish shows, whatever the flag holds
        { true,  false, false },
        { true,  true,  true },
    };

    for (const auto& c : cases)
    {
        sprak::laddat() = c.loaded;
        sprak::lage() = c.english;

        sprak::Knapp k;
        k.setColour (sprak::Knapp::aktivTextColourId, juce::Colour (sodium));
        k.setBounds (0, 0, 76, 28);
        const auto img = paint (k, false);
        const auto lit = count (img, sodium);
        const auto dim = count (img, 0xFF8B8E91);

        EXPECT_GT (c.enLit ? lit.right : lit.left, 10) << c.loaded << c.english;
        EXPECT_EQ (c.enLit ? lit.left : lit.right, 0) << c.loaded << c.english;
        EXPECT_GT (c.enLit ? dim.left : dim.right, 10) << c.loaded << c.english;
        EXPECT_EQ (c.enLit ? dim.right : dim.left, 0) << c.loaded << c.english;
    }
}

// The outline: the border colour at rest, the active colour at 70 % under the mouse; the inside
// stays clear. At the editor's size, 38 by 14, the letters still light.
TEST (Knapp, OutlineAndEditorSize)
{
    sprak::laddat() = true;
    sprak::lage() = false;
    sprak::Knapp k;
    k.setBounds (0, 0, 38, 14);

    const auto rest = paint (k, false);
    EXPECT_EQ (rest.getPixelAt (19, 0).getARGB(), 0xFF34383Bu);
    EXPECT_EQ (rest.getPixelAt (0, 7).getARGB(), 0xFF34383Bu);
    EXPECT_EQ (rest.getPixelAt (19, 1).getAlpha(), 0);
    EXPECT_GT (count (rest, 0xFFFF8A1F).left, 0);   // the class's own active colour
    EXPECT_EQ (count (rest, 0xFFFF8A1F).right, 0);

    const auto over = paint (k, true);
    const auto edge = over.getPixelAt (19, 0);
    EXPECT_NEAR (edge.getFloatAlpha(), 0.7f, 0.01f);
    const juce::Colour active (0xFFFF8A1F);
    EXPECT_NEAR (edge.getRed(), active.getRed(), 3);
    EXPECT_NEAR (edge.getGreen(), active.getGreen(), 3);
    EXPECT_NEAR (edge.getBlue(), active.getBlue(), 3);

    // For a person to look at.
    const auto dir = juce::File (MORVANTA_SCREENSHOT_DIR);
    dir.createDirectory();
    sprak::lage() = true;
    k.setColour (sprak::Knapp::aktivTextColourId, juce::Colour (sodium));
    const auto file = dir.getChildFile ("knapp.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (paint (k, true).rescaled (38 * 4, 14 * 4, juce::Graphics::lowResamplingQuality), out);
}
} // namespace
