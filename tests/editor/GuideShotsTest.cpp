#include "PanelFixture.h"

using namespace paneltest;

namespace
{
// The pictures of the user guide (docs/guide.md): the real editor on a processor that is playing
// a held key. scripts/guide-shots.sh copies them into docs/guide/, so the guide shows what this
// build draws. Each shot is checked for what the guide says it shows.
class GuideShotsTest : public PanelTest
{
protected:
    // A key held for about a second with the host stopped: in "Takt" the key starts the clock,
    // so the voice speaks, the rhythm row lights a syllable and the meter moves.
    void playHeldKey (int key)
    {
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.9f), 0);

        for (int block = 0; block < 100; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();

            if (block % 3 == 2)   // the editor's timer runs about every three blocks
                tick();
        }
    }

    // Dice show a random face; fixed faces keep the committed pictures the same from run to run.
    juce::Image renderSteady()
    {
        for (auto* c : panel().getChildren())
            if (auto* dice = dynamic_cast<morvanta::DiceButton*> (c))
                dice->face = 5;
        return render();
    }

    void shot (const juce::Image& image, juce::Rectangle<int> area, const char* name)
    {
        looktest::saveShot (image.getClippedImage (area), name);
    }

    const juce::Rectangle<int> header { 0, 0, 1200, 68 }, text { 272, 66, 918, 220 },
        voice { 272, 286, 342, 226 }, pitch { 614, 286, 342, 226 }, vocoder { 956, 286, 234, 226 },
        soundRow { 272, 286, 918, 226 }, effect { 272, 512, 918, 170 }, keyboard { 10, 682, 1180, 96 };
};

TEST_F (GuideShotsTest, EnglishEditorAndItsPanels)
{
    setEnglish (true);
    setParam (P::lang, 1.0f);   // the text read by the English rules
    processor.setText ("robots* sing~~ - all night!", true);
    playHeldKey (57);
    auto pr = probe();

    EXPECT_EQ (pr.textBox().getText(), "robots* sing~~ - all night!");
    EXPECT_GE (processor.engine.currentSyllable.load(), 0);
    EXPECT_GT (pr.meterLevel(), 0.01f);
    EXPECT_EQ (pr.combo (P::lang)->getText(), "English");
    EXPECT_EQ (pr.undo().getButtonText(), "UNDO");
    EXPECT_EQ (pr.combo (P::play)->getText(), "Rate");
    EXPECT_LT (pr.knob (P::bands)->getAlpha(), 0.5f);   // text through the direct path: vocoder dimmed

    const auto image = renderSteady();
    looktest::saveShot (image, "guide-editor-en.png");
    shot (image, header, "guide-header.png");
    shot (image, text, "guide-text.png");
    shot (image, voice, "guide-voice.png");
    shot (image, pitch, "guide-pitch.png");
    shot (image, vocoder, "guide-vocoder.png");
    shot (image, effect, "guide-effect.png");
    shot (image, keyboard, "guide-keyboard.png");
}

// The vocoder played by the audio input: INPUT "Mic / track", and the vocoder's knobs light up.
TEST_F (GuideShotsTest, AudioInputThroughTheVocoder)
{
    setEnglish (true);
    setParam (P::input, 1.0f);
    setParam (P::route, 1.0f);
    tick();
    auto pr = probe();

    EXPECT_EQ (pr.combo (P::input)->getText(), "Mic / track");
    EXPECT_EQ (pr.combo (P::route)->getText(), "Vocoder");
    EXPECT_FLOAT_EQ (pr.knob (P::bands)->getAlpha(), 1.0f);

    shot (renderSteady(), soundRow, "guide-mic.png");
}

TEST_F (GuideShotsTest, SwedishEditor)
{
    playHeldKey (57);
    auto pr = probe();

    EXPECT_FALSE (sprak::engelska());
    EXPECT_EQ (pr.undo().getButtonText(), utf8 ("\xc3\x85NGRA"));
    EXPECT_EQ (pr.presetBox().getText(), morvanta::factoryPresets()[0].name);
    EXPECT_GE (processor.engine.currentSyllable.load(), 0);

    looktest::saveShot (renderSteady(), "guide-editor-sv.png");
}
} // namespace
