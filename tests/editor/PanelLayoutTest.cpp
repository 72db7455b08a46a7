#include "PanelFixture.h"

#include "params/ParamTable.h"

using namespace paneltest;
using morvanta::ParamKind;

namespace
{
using PanelLayoutTest = PanelTest;

TEST_F (PanelLayoutTest, EditorIsAFixedWindowWithTheToggleAboveThePanel)
{
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 780);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (panel().getBounds(), editor->getLocalBounds());

    auto& knapp = editor->languageButton();
    EXPECT_EQ (knapp.getBounds(), juce::Rectangle<int> (240, 50, 38, 14));
    EXPECT_EQ (knapp.getParentComponent(), editor.get());
    EXPECT_GT (editor->getIndexOfChildComponent (&knapp), editor->getIndexOfChildComponent (&panel()));
    EXPECT_EQ (knapp.getButtonText(), "SV | EN");
    EXPECT_EQ (knapp.getTooltip(), "Svenska / English");
}

// Every parameter has one control, attached to that parameter: moving the control moves it.
TEST_F (PanelLayoutTest, EveryParameterHasExactlyOneAttachedControl)
{
    auto pr = probe();
    int numKnobs = 0, numCombos = 0;

    for (int i = 0; i < morvanta::kNumParams; ++i)
    {
        const auto& def = morvanta::paramDefs()[i];
        auto& parameter = *processor.apvts.getParameter (def.id);
        auto* knob = pr.knob (i);
        auto* combo = pr.combo (i);
        SCOPED_TRACE (def.id);

        // The phrase is chosen by its eight buttons (below).
        if (i == (int) P::fras)
        {
            EXPECT_EQ (knob, nullptr);
            EXPECT_EQ (combo, nullptr);
            continue;
        }

        switch (def.kind)
        {
            case ParamKind::Float:
            case ParamKind::Int:
            {
                ASSERT_NE (knob, nullptr);
                EXPECT_EQ (combo, nullptr);
                ++numKnobs;
                EXPECT_EQ (knob->label, sprak::trU (def.label));
                EXPECT_EQ (knob->slider.getTooltip(), sprak::trU (morvanta::tipFor (i)));
                EXPECT_EQ (knob->getParentComponent(), &panel());
                EXPECT_NEAR (knob->slider.getDoubleClickReturnValue(), def.defaultValue, 1e-4 * (def.maxValue - def.minValue));
                knob->slider.setValue (knob->slider.getMaximum(), juce::sendNotificationSync);
                EXPECT_FLOAT_EQ (parameter.getValue(), 1.0f);
                knob->slider.setValue (knob->slider.getMinimum(), juce::sendNotificationSync);
                EXPECT_FLOAT_EQ (parameter.getValue(), 0.0f);
                break;
            }
            case ParamKind::Choice:
            {
                EXPECT_EQ (knob, nullptr);
                ASSERT_NE (combo, nullptr);
                ++numCombos;
                ASSERT_EQ (combo->getNumItems(), def.numChoices);
                for (int c = 0; c < def.numChoices; ++c)
                {
                    EXPECT_EQ (combo->getItemId (c), c + 1);
                    EXPECT_EQ (combo->getItemText (c), utf8 (def.choices[c]));
                }
                EXPECT_EQ (combo->getTooltip(), sprak::trU (morvanta::tipFor (i)));
                combo->setSelectedId (def.numChoices, juce::sendNotificationSync);
                EXPECT_FLOAT_EQ (parameter.getValue(), 1.0f);
                combo->setSelectedId (1, juce::sendNotificationSync);
                EXPECT_FLOAT_EQ (parameter.getValue(), 0.0f);
                break;
            }
            case ParamKind::Toggle:
                EXPECT_EQ (knob, nullptr);
                EXPECT_EQ (combo, nullptr);
                EXPECT_EQ (i, (int) P::frys);
                break;
        }
    }

    EXPECT_EQ (numKnobs, 39);
    EXPECT_EQ (numCombos, 15);

    click (pr.freeze());
    EXPECT_FLOAT_EQ (param (P::frys).getValue(), 1.0f);
    click (pr.freeze());
    EXPECT_FLOAT_EQ (param (P::frys).getValue(), 0.0f);

    click (*pr.phraseButtons().getLast());
    EXPECT_FLOAT_EQ (param (P::fras).getValue(), 1.0f);
    click (*pr.phraseButtons().getFirst());
    EXPECT_FLOAT_EQ (param (P::fras).getValue(), 0.0f);
}

TEST_F (PanelLayoutTest, TooltipsFollowTheParameterOrder)
{
    const std::pair<P, const char*> cases[] = {
        { P::lang, "Vilket språk texten läses på" },
        { P::oct, "" },
        { P::kor, "Fler röster: oktav, kvint, ackord. Tangenter = ackordet du håller." },
        { P::bandhits, "Hur många av 16 steg banden är tända" },
        { P::frys, "" },
        { P::sibilans, "S, T och K rakt igenom, så att orden hörs" },
        { P::vol, "Volym" },
    };

    for (const auto& [p, tip] : cases)
        EXPECT_STREQ (morvanta::tipFor ((int) p), tip) << morvanta::paramDef (p).id;

    EXPECT_STREQ (morvanta::tipFor (-1), "");
    EXPECT_STREQ (morvanta::tipFor (morvanta::kNumParams), "");

    for (int i = 0; i < morvanta::kNumParams; ++i)
        if (i != (int) P::oct && i != (int) P::frys)
            EXPECT_TRUE (sprak::karta().count (morvanta::tipFor (i)) == 1) << "no English for " << morvanta::tipFor (i);
}

TEST_F (PanelLayoutTest, ControlsSitWhereTheLayoutPutsThem)
{
    auto pr = probe();
    using R = juce::Rectangle<int>;

    const std::pair<juce::Component*, R> cases[] = {
        { &pr.prev(), { 300, 20, 32, 32 } },
        { &pr.presetBox(), { 338, 20, 330, 32 } },
        { &pr.next(), { 674, 20, 32, 32 } },
        { &pr.mixDice(), { 716, 14, 44, 44 } },
        { &pr.undo(), { 772, 20, 80, 32 } },
        { pr.combo (P::play), { 880, 12, 110, 24 } },
        { pr.knob (P::vol), { 1010, 4, 80, 62 } },
        { pr.knob (P::oct), { 1096, 4, 80, 62 } },
        { pr.groupButtons()[0], { 30, 108, 71, 25 } },
        { pr.groupButtons()[4], { 105, 137, 71, 25 } },
        { pr.groupButtons()[11], { 180, 195, 71, 25 } },
        { &pr.list(), { 24, 246, 234, 422 } },
        { &pr.rhythmDice(), { 330, 79, 20, 20 } },
        { &pr.voiceDice(), { 330, 299, 20, 20 } },
        { &pr.pitchDice(), { 706, 299, 20, 20 } },
        { &pr.vocoderDice(), { 1046, 299, 20, 20 } },
        { &pr.effectDice(), { 344, 525, 20, 20 } },
        { &pr.textBox(), { 290, 104, 528, 40 } },
        { pr.combo (P::uttal), { 827, 111, 112, 26 } },
        { &pr.wordDice(), { 944, 104, 136, 40 } },
        { &pr.freeze(), { 1086, 104, 86, 40 } },
        { &pr.rhythmRow(), { 290, 152, 882, 36 } },
        { &pr.keyboard(), { 16, 688, 1168, 84 } },
        { &pr.about(), { 0, 0, 1200, 780 } },
        // TEXT: combos in 124/104 cells, knob row of 107 wide cells from x 530.
        { pr.combo (P::rytm), { 293, 201, 118, 26 } },
        { pr.combo (P::div), { 417, 201, 98, 26 } },
        { pr.combo (P::bars), { 293, 241, 118, 26 } },
        { pr.combo (P::lang), { 417, 241, 98, 26 } },
        { pr.knob (P::hits), { 530, 192, 107, 84 } },
        { pr.knob (P::taltempo), { 1065, 192, 107, 84 } },
        // RÖST and TONHÖJD: three combos of 102, then 76 wide cells in rows at y + 72 and y + 142.
        { pr.combo (P::input), { 293, 331, 96, 26 } },
        { pr.combo (P::source), { 497, 331, 96, 26 } },
        { pr.knob (P::formant), { 290, 364, 76, 70 } },
        { pr.knob (P::bright), { 290, 434, 76, 70 } },
        { pr.knob (P::sharp), { 366, 434, 76, 70 } },
        { pr.combo (P::kor), { 839, 331, 96, 26 } },
        { pr.knob (P::vibrato), { 860, 364, 76, 70 } },
        { pr.knob (P::spread), { 708, 434, 76, 70 } },
        // VOCODER: 68 wide, rows at 326 and 412.
        { pr.knob (P::bands), { 970, 326, 68, 86 } },
        { pr.knob (P::sibilans), { 1106, 326, 68, 86 } },
        { pr.knob (P::bandhits), { 1038, 412, 68, 86 } },
        // EFFEKT: two combos, then 109 wide cells in rows at 528 and 601.
        { pr.combo (P::tone), { 293, 561, 106, 26 } },
        { pr.combo (P::ekodiv), { 293, 621, 106, 26 } },
        { pr.knob (P::ring), { 408, 528, 109, 73 } },
        { pr.knob (P::width), { 1062, 528, 109, 73 } },
        { pr.knob (P::plat), { 953, 601, 109, 73 } },
    };

    for (const auto& [component, bounds] : cases)
    {
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();
    }

    EXPECT_EQ (pr.logoArea(), R (16, 10, 262, 52));
    EXPECT_EQ (pr.meterArea(), R (880, 42, 110, 20));
    EXPECT_EQ (pr.presetArea(), R (16, 72, 250, 604));
    EXPECT_FLOAT_EQ (pr.keyboard().getKeyWidth(), 31.6111107f);
    EXPECT_EQ (pr.keyboard().getLowestVisibleKey(), 36);
    EXPECT_EQ (pr.keyboard().getRangeStart(), 0);   // down to the phrase keyswitches
    EXPECT_EQ (pr.keyboard().getRangeEnd(), 108);
    EXPECT_FALSE (pr.keyboard().getWantsKeyboardFocus());
    EXPECT_FALSE (pr.about().isVisible());
}

// The fourteenth EFFEKT cell (second row, last column) holds nothing, and no two controls overlap.
TEST_F (PanelLayoutTest, EffectGridLeavesItsLastCellEmpty)
{
    const juce::Rectangle<int> lastCell (408 + 6 * 109, 601, 109, 73);
    std::vector<juce::Component*> controls;

    for (auto* child : panel().getChildren())
        if (child != &probe().about() && child->isVisible() && child->getName() != "tooltip")
            controls.push_back (child);

    for (auto* c : controls)
        EXPECT_FALSE (c->getBounds().intersects (lastCell)) << c->getName() << " " << c->getBounds().toString();

    for (size_t a = 0; a < controls.size(); ++a)
        for (size_t b = a + 1; b < controls.size(); ++b)
            EXPECT_FALSE (controls[a]->getBounds().intersects (controls[b]->getBounds()))
                << controls[a]->getBounds().toString() << " and " << controls[b]->getBounds().toString();
}
} // namespace
