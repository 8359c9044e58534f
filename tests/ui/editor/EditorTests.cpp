#include "EditorTestSupport.h"
#include "ui/SpecimenSheet.h"
#include "presets/FactorySamples.h"
#include "plugin/PluginEditor.h"
#include "ui/editor/CardPacking.h"
#include "ui/editor/ControlChoice.h"
#include "ui/editor/WindowLayout.h"
#include "ui/look/CardLamp.h"
#include "ui/look/FxChoice.h"
#include "ui/look/FxKnob.h"
#include "ui/look/GuardMode.h"
#include "ui/look/GuardSwitch.h"
#include "ui/look/Knob.h"
#include "ui/look/PixelProbe.h"
#include "ui/look/ShelfChoice.h"
#include "ui/look/StageLamp.h"
#include "ui/look/Theme.h"

using namespace koband::editor;

namespace
{
class EditorFixture : public editortest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        editor = std::make_unique<KobandAudioProcessorEditor> (*processor);
    }

    void TearDown() override
    {
        editor.reset();
        ProcessorFixture::TearDown();
    }

    // The id of the parameter a shelf control is bound to, by its class.
    static juce::String boundId (juce::Component* c)
    {
        if (auto* knob = dynamic_cast<Knob*> (c))
            return knob->paramId;
        if (auto* fxKnob = dynamic_cast<koband::FxKnob*> (c))
            return fxKnob->param != nullptr ? fxKnob->param->paramID : juce::String();
        if (auto* choice = dynamic_cast<koband::FxChoice*> (c))
            return choice->param != nullptr ? choice->param->paramID : juce::String();
        if (auto* lamp = dynamic_cast<CardLamp*> (c))
            return lamp->param != nullptr ? lamp->param->paramID : juce::String();
        if (auto* mode = dynamic_cast<GuardMode*> (c))
            return mode->param != nullptr ? mode->param->paramID : juce::String();
        if (auto* sw = dynamic_cast<GuardSwitch*> (c))
            return sw->param != nullptr ? sw->param->paramID : juce::String();
        if (auto* shelf = dynamic_cast<ShelfChoice*> (c))
            return shelf->param != nullptr ? shelf->param->paramID : juce::String();
        return {};
    }

    static ControlKind kindOf (juce::Component* c)
    {
        if (dynamic_cast<Knob*> (c) != nullptr) return ControlKind::knob;
        if (dynamic_cast<koband::FxKnob*> (c) != nullptr) return ControlKind::fxKnob;
        if (dynamic_cast<koband::FxChoice*> (c) != nullptr) return ControlKind::fxChoice;
        if (dynamic_cast<koband::StageLamp*> (c) != nullptr) return ControlKind::stageLamp;
        if (dynamic_cast<CardLamp*> (c) != nullptr) return ControlKind::cardLamp;
        if (dynamic_cast<GuardMode*> (c) != nullptr) return ControlKind::guardMode;
        if (dynamic_cast<GuardSwitch*> (c) != nullptr) return ControlKind::guardSwitch;
        return ControlKind::shelfChoice;
    }

    void tick() { editor->timerCallback(); }

    std::unique_ptr<KobandAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorFixture, OneBoundControlPerCellAtItsIndex)
{
    ASSERT_EQ (editor->soundControls.size(), 43);
    ASSERT_EQ (editor->fxControls.size(), 48);

    auto check = [&] (const std::vector<KobandAudioProcessorEditor::Group>& cards,
                      juce::OwnedArray<juce::Component>& controls, bool fx)
    {
        for (size_t g = 0; g < cards.size(); ++g)
        {
            const bool envelope = cards[g].name.endsWith ("ENVELOPE");
            const auto cardKind = fx ? CardKind::fx : envelope ? CardKind::envelope : CardKind::sound;
            const int first = firstControlOf (cards, g);
            for (size_t k = 0; k < cards[g].cells.size(); ++k)
            {
                const auto& cell = cards[g].cells[k];
                auto* control = controls[first + (int) k];
                ASSERT_NE (control, nullptr);
                EXPECT_EQ (kindOf (control), controlKindFor (cardKind, processor->apvts.getParameter (cell.paramId), k == 0))
                    << cell.paramId;
                if (kindOf (control) == ControlKind::stageLamp)
                    EXPECT_EQ (dynamic_cast<koband::StageLamp*> (control)->caption, cell.lowEnd) << cell.paramId;
                else
                    EXPECT_EQ (boundId (control), cell.paramId);
                EXPECT_EQ (control->getParentComponent(), editor.get());
            }
        }
    };
    check (editor->soundViewCards, editor->soundControls, false);
    check (editor->fxCards, editor->fxControls, true);

    // The pitch-bend knob carries the two range fields as its own children.
    Knob* bend = nullptr;
    for (auto* c : editor->soundControls)
        if (auto* knob = dynamic_cast<Knob*> (c); knob != nullptr && knob->paramId == "pitchBend")
            bend = knob;
    ASSERT_NE (bend, nullptr);
    ASSERT_NE (bend->rangeLow, nullptr);
    EXPECT_EQ (bend->rangeLow->getParentComponent(), bend);
    EXPECT_TRUE (bend->lowEnd.isEmpty() && bend->highEnd.isEmpty());
    EXPECT_EQ (editor->pianoButton->param, processor->apvts.getParameter ("keyTrack"));
}

TEST_F (EditorFixture, OpensOnTheSoundViewAtTheSizeForThisDisplay)
{
    EXPECT_FALSE (editor->fxView);
    EXPECT_EQ (editor->selectedFxCard, -1);
    for (auto* c : editor->fxControls)
        EXPECT_FALSE (c->isVisible());
    for (auto* c : editor->soundControls)
        EXPECT_TRUE (c->isVisible());
    EXPECT_GE (editor->getWidth(), 1220);
    EXPECT_LE (editor->getWidth(), 1280);
    EXPECT_GE (editor->getHeight(), 740);
    EXPECT_LE (editor->getHeight(), 860);
    EXPECT_TRUE (editor->isResizable());
}

namespace
{
// Renders previews and shows a sample as the window would after a few ticks.
void settle (KobandAudioProcessorEditor& editor)
{
    for (int i = 0; i < 3; ++i)
        editor.timerCallback();
}
} // namespace

TEST_F (EditorFixture, PicturesOfTheWholeWindow)
{
    processor->requestSampleLoad (koband::factorySamples::fileFor (koband::factorySamples::names()[4]), false);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));

    for (auto size : { juce::Point<int> (1280, 860), juce::Point<int> (1220, 740) })
    {
        editor->setSize (size.x, size.y);
        for (bool fx : { false, true })
        {
            editor->setShelfView (fx);
            settle (*editor);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            specimen::write (image, "editor-" + juce::String (size.x) + "x" + juce::String (size.y)
                                        + (fx ? "-fx" : "-sound") + ".png");
        }
    }
}
