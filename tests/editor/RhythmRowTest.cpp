#include "LookFixture.h"

#include "../support/ProcessorHarness.h"
#include "editor/RhythmRow.h"

using namespace looktest;

namespace
{
constexpr int kHeight = 40;
constexpr int kAboveText = 9;                  // a row inside the cells, clear of their text
constexpr int kTopOutline = 5;                 // the cells' top edge
constexpr int kMiddle = 5 + (kHeight - 10) / 2; // the dash's row

bool isCell (juce::Colour c)  { return ! near (c, C::ground, 3); }
bool isLabel (juce::Colour c) { return c.getBrightness() > 0.55f; }

void setChoice (MorvantaProcessor& p, const char* id, float index)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (index));
}

class RhythmRowTest : public LookTest
{
protected:
    RhythmRowTest() { setChoice (processor, "lang", 0.0f); }

    juce::Image show (const juce::String& text, int width)
    {
        processor.setText (text, false);
        row.setBounds (0, 0, width, kHeight);
        return render (row, C::editorBackground);
    }

    // The syllable cells, left to right, as they cross a row just inside their tops.
    static std::vector<juce::Range<int>> cells (const juce::Image& image)
    {
        auto runs = runsAlongRow (image, kAboveText, isCell);
        // The row's own outline at both ends is not a cell.
        runs.erase (std::remove_if (runs.begin(), runs.end(), [] (auto r) { return r.getLength() < 3; }), runs.end());
        return runs;
    }

    MorvantaProcessor processor;
    morvanta::RhythmRow row { processor };
};
} // namespace

TEST_F (RhythmRowTest, EmptyPhraseShowsTheHintInTheMiddle)
{
    const auto image = show ({}, 600);
    ASSERT_EQ (processor.getScratchPhrase().numEvents, 0);
    saveShot (image, "rhythmrow-empty.png");

    const auto hint = boundsOf (image, image.getBounds().reduced (2), [] (juce::Colour c) { return c.getBrightness() > 0.3f; });
    ASSERT_FALSE (hint.isEmpty());
    EXPECT_NEAR (hint.getCentreX(), 300, 6);
    EXPECT_NEAR (hint.getCentreY(), kHeight / 2, 4);
    EXPECT_GT (hint.getWidth(), 80);
    EXPECT_LT (hint.getWidth(), 300);
    EXPECT_TRUE (cells (image).empty());
}

// A long phrase in a narrow row: every cell and every step shrinks by the same factor.
TEST_F (RhythmRowTest, LongPhraseShrinksEveryCellByOneFactor)
{
    const juce::String text = juce::String::repeatedString (juce::String::fromUTF8 ("kasta lana - ja~~~ västra kaffe "), 6);
    const auto wide = show (text, 6000);
    const auto full = cells (wide);
    ASSERT_GT (full.size(), 30u);

    const int span = full.back().getEnd() - 4;
    const auto narrow = show (text, juce::roundToInt (span * 0.75) + 8);
    const auto shrunk = cells (narrow);
    saveShot (narrow, "rhythmrow-long.png");
    ASSERT_EQ (shrunk.size(), full.size());

    const double factor = (shrunk.back().getEnd() - 4) / (double) span;
    EXPECT_NEAR (factor, 0.75, 0.02);

    for (size_t i = 0; i < full.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (shrunk[i].getStart() - 4, factor * (full[i].getStart() - 4), 1.5);
        EXPECT_NEAR (shrunk[i].getLength(), factor * full[i].getLength(), 1.5);
    }
}

// The cells may shrink to a third; the text only to 70 % of its size.
TEST_F (RhythmRowTest, TextShrinksNoFurtherThanSeventyPercent)
{
    // One long-stretched syllable keeps room for its letter however small the cells get.
    const juce::String text = "a~~~~~~~ " + juce::String::repeatedString ("a ", 60);
    const auto textHeight = [] (const juce::Image& image, juce::Range<int> cell)
    {
        return boundsOf (image, { cell.getStart() + 2, 7, cell.getLength() - 4, kHeight - 14 }, isLabel).getHeight();
    };

    const auto wide = show (text, 6000);
    const auto full = cells (wide);
    const int span = full.back().getEnd() - 4;

    // At this size the thin cells may touch, so the first is located by the overall factor.
    const auto narrow = show (text, juce::roundToInt (span * 0.3) + 8);
    saveShot (narrow, "rhythmrow-floor.png");
    const double factor = (cells (narrow).back().getEnd() - 4) / (double) span;
    EXPECT_NEAR (factor, 0.3, 0.02);
    const juce::Range<int> first (4, 4 + juce::roundToInt (factor * full[0].getLength()));

    const int before = textHeight (wide, full[0]), after = textHeight (narrow, first);
    ASSERT_GT (before, 6);
    EXPECT_NEAR (after / (double) before, 0.7, 0.13);
}

TEST_F (RhythmRowTest, WordStartsGapsAndTheSpokenSyllable)
{
    // KAS TA LA NA - HEJ: three words, one rest.
    setChoice (processor, "play", 2.0f); // "Tangent": each key says the next syllable
    const auto before = show ("kasta lana - hej", 600);
    const auto& phrase = processor.getScratchPhrase();
    ASSERT_EQ (phrase.numEvents, 6);
    ASSERT_EQ (phrase.events[4].syllable, -1);

    auto boxes = cells (before);
    ASSERT_EQ (boxes.size(), 5u);

    const bool starts[] = { true, false, true, false, true };
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto edge = before.getPixelAt (boxes[i].getStart() + boxes[i].getLength() / 2, kTopOutline);
        EXPECT_TRUE (near (edge, starts[i] ? C::sodiumDk : C::line2, 6)) << edge.toDisplayString (false);
        EXPECT_FALSE (near (before.getPixelAt (boxes[i].getStart() + 3, kAboveText), C::cold, 30));
    }

    // The rest between NA and HEJ: no box, a short dash across its middle.
    const juce::Range<int> rest (boxes[3].getEnd(), boxes[4].getStart());
    for (int x = rest.getStart() + 1; x < rest.getEnd() - 1; ++x)
        EXPECT_TRUE (near (before.getPixelAt (x, kAboveText), C::ground, 3));

    int dash = 0;
    for (int x = rest.getStart(); x < rest.getEnd(); ++x)
        dash += near (before.getPixelAt (x, kMiddle), C::line2, 6) ? 1 : 0;
    EXPECT_GE (dash, 5);
    EXPECT_LE (dash, rest.getLength() / 2 + 1);

    // Two key presses through real blocks: the engine says the second syllable.
    BlockRunner runner (processor);
    for (int note : { 60, 62 })
    {
        runner.midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        runner.run (256);
        runner.midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        runner.run (256);
    }

    const int cur = processor.engine.currentSyllable.load();
    ASSERT_GE (cur, 0);
    ASSERT_LT (cur, 4);

    const auto lit = render (row, C::editorBackground);
    saveShot (lit, "rhythmrow.png");
    boxes = cells (lit);
    ASSERT_EQ (boxes.size(), 5u);

    for (size_t i = 0; i < boxes.size(); ++i)
    {
        SCOPED_TRACE (i);
        const int syllable = phrase.events[i < 4 ? i : 5].syllable;
        const auto fill = lit.getPixelAt (boxes[i].getStart() + 3, kAboveText);
        EXPECT_EQ (near (fill, C::cold, 6), syllable == cur) << fill.toDisplayString (false);
    }

    // The spoken syllable's label is dark on the yellow.
    const auto& spoken = boxes[(size_t) cur];
    EXPECT_GT (countPixels (lit, { spoken.getStart() + 2, 12, spoken.getLength() - 4, kHeight - 24 },
                            [] (juce::Colour c) { return near (c, C::ground, 40); }), 5);
}
