#pragma once

#include "editor/MorvantaColours.h"
#include "editor/MorvantaLnF.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace looktest
{
namespace C = morvanta::MorvantaColours;

// Paints a component and its children for real through the software renderer, over a given
// background, the way the panel would show it.
inline juce::Image render (juce::Component& c, juce::Colour background = C::panel)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, true);
    return image;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& match)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;

    return n;
}

// The bounding box of the matching pixels (empty when none match).
inline juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Rectangle<int> area,
                                      const std::function<bool (juce::Colour)>& match)
{
    juce::Rectangle<int> box;
    bool any = false;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                box = any ? box.getUnion (px) : px;
                any = true;
            }

    return box;
}

// Maximal runs of matching pixels along row y, as [start, end) pairs.
inline std::vector<juce::Range<int>> runsAlongRow (const juce::Image& image, int y,
                                                   const std::function<bool (juce::Colour)>& match)
{
    std::vector<juce::Range<int>> runs;
    int start = -1;

    for (int x = 0; x <= image.getWidth(); ++x)
    {
        const bool m = x < image.getWidth() && match (image.getPixelAt (x, y));

        if (m && start < 0)
            start = x;
        else if (! m && start >= 0)
        {
            runs.push_back ({ start, x });
            start = -1;
        }
    }

    return runs;
}

// Written into the build tree for a person to look at; the tests do not read them back.
inline void saveShot (const juce::Image& image, const char* name)
{
    const juce::File dir (MORVANTA_SCREENSHOT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Lays images out side by side on one sheet for a screenshot.
inline juce::Image sheet (const std::vector<juce::Image>& images, int gap = 8)
{
    int w = gap, h = 0;
    for (const auto& i : images)
    {
        w += i.getWidth() + gap;
        h = juce::jmax (h, i.getHeight());
    }

    juce::Image out (juce::Image::ARGB, w, h + 2 * gap, true, juce::SoftwareImageType());
    juce::Graphics g (out);
    g.fillAll (C::editorBackground);
    int x = gap;
    for (const auto& i : images)
    {
        g.drawImageAt (i, x, gap);
        x += i.getWidth() + gap;
    }
    return out;
}

// A message thread and the editor's look as the default for every component of a test.
class LookTest : public ::testing::Test
{
protected:
    LookTest()  { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    ~LookTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::ScopedJuceInitialiser_GUI gui;
    morvanta::MorvantaLnF lnf;
};
} // namespace looktest
