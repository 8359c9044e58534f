/*
 * Drives a real editor over a real processor and checks its layout, control bindings, view
 * switching, undo steps, sample handling, preset browser and status line. The tests call the
 * editor's callbacks directly and run its timer work by hand, so the header, lamps and pads are
 * read after a tick. Sample requests go to a loader thread, and a test has to wait for it before
 * it looks at the sample. Edits reach the undo history when the parameter tree is flushed, so many
 * tests turn on what was recorded before the next action began. A few tests also write pictures of
 * the window.
 */
#include "EditorTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/SpecimenSheet.h"
#include "presets/FactorySamples.h"
#include "plugin/PluginEditor.h"
#include "ui/editor/CardPacking.h"
#include "ui/editor/ControlChoice.h"
#include "ui/editor/Dice.h"
#include "ui/editor/EditorPainting.h"
#include "ui/editor/SampleMenu.h"
#include "ui/editor/WindowLayout.h"
#include "ui/look/Controls.h"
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
// Opens an editor on the fixture's processor, and gives the tests ways to ask a control for its
// kind and its parameter.
class EditorFixture : public editortest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first: it provides the processor that the editor is built on.
        ProcessorFixture::SetUp();
        editor = std::make_unique<KobandAudioProcessorEditor> (*processor);
    }

    void TearDown() override
    {
        // The editor goes before the base takes the processor down, because it refers to the
        // processor.
        editor.reset();
        ProcessorFixture::TearDown();
    }

    // The id of the parameter a shelf control is bound to, by its class.
    static juce::String boundId (juce::Component* c)
    {
        // Knob keeps the id itself, while the others below keep a pointer that may be null and
        // then give an empty id. StageLamp is not covered and also gives an empty id, so the
        // binding test checks its caption instead.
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

    // Whatever matches none of the classes counts as a shelfChoice, even a null pointer. The
    // binding test therefore also checks for null and compares the parameter id.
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

    // Does one tick's work at once, without a running message loop.
    void tick() { editor->timerCallback(); }

    std::unique_ptr<KobandAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorFixture, DisplayRefreshesTakeOverTheTickAndKeepIt33MsApartAtAnyRate)
{
    // The timer runs until the first display refresh arrives, and from then on the refreshes have
    // to do its work.
    ASSERT_TRUE (editor->isTimerRunning());
    double now = 1000.0;
    // A tick can fall only on a refresh. At 100 Hz they come every 10 ms, so gaps of 30 and 40 ms
    // have to average 33. Waiting each time for the first refresh past 33 ms would give gaps of 40
    // ms and 75 ticks in three seconds.
    for (const double hz : { 100.0, 60.0, 75.0, 144.0, 30.0 })
    {
        SCOPED_TRACE (hz);
        now += 1000.0; // a stall: the first refresh ticks at once
        const int before = editor->ticksRun;
        const int frames = (int) std::lround (3.0 * hz);
        for (int i = 0; i < frames; ++i)
            editor->displayRefreshed (now + i * 1000.0 / hz);
        EXPECT_FALSE (editor->isTimerRunning()) << "the display's refreshes replace the timer";
        // Three seconds hold 3000 / 33 = 90.9 ticks. At 30 Hz each of the 90 refreshes has to
        // tick, which is within the 1.5 allowed.
        EXPECT_NEAR (editor->ticksRun - before, 3000.0 / 33.0, 1.5);
        // Time goes on from the last refresh. If it jumped back, the next rate would begin with
        // refreshes that lie in the past.
        now += frames * 1000.0 / hz;
    }
}

TEST_F (EditorFixture, OneBoundControlPerCellAtItsIndex)
{
    // One control for each cell of the shelf table: 43 in the sound view, envelopes included, and
    // 48 in the effects view.
    ASSERT_EQ (editor->soundControls.size(), 43);
    ASSERT_EQ (editor->fxControls.size(), 48);

    // Walks the cards and their cells along with the flat array of controls. A cell's control sits
    // at the index of its card's first control plus its place in the card; layout, dimming and
    // lamps use the same rule.
    auto check = [&] (const std::vector<KobandAudioProcessorEditor::Group>& cards,
                      juce::OwnedArray<juce::Component>& controls, bool fx)
    {
        for (size_t g = 0; g < cards.size(); ++g)
        {
            // The sound view's list mixes both kinds of card, and the end of the name tells them
            // apart here.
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
                // A stage lamp is recognised by its text, which comes from the cell's lowEnd.
                if (kindOf (control) == ControlKind::stageLamp)
                    EXPECT_EQ (dynamic_cast<koband::StageLamp*> (control)->caption, cell.lowEnd) << cell.paramId;
                else
                    EXPECT_EQ (boundId (control), cell.paramId);
                // Controls are direct children of the editor and not of a card, so their bounds
                // can be compared with the card bounds in the editor's own coordinates.
                EXPECT_EQ (control->getParentComponent(), editor.get());
            }
        }
    };
    check (editor->soundViewCards, editor->soundControls, false);
    check (editor->fxCards, editor->fxControls, true);

    // The pitch-bend knob carries the two range fields as its own children.
    Knob* bend = nullptr;
    // Found by its parameter and not by index, so the test does not depend on where the table puts
    // the cell.
    for (auto* c : editor->soundControls)
        if (auto* knob = dynamic_cast<Knob*> (c); knob != nullptr && knob->paramId == "pitchBend")
            bend = knob;
    ASSERT_NE (bend, nullptr);
    ASSERT_NE (bend->rangeLow, nullptr);
    EXPECT_EQ (bend->rangeLow->getParentComponent(), bend);
    // The knob carries no end texts of its own when it has the range fields.
    EXPECT_TRUE (bend->lowEnd.isEmpty() && bend->highEnd.isEmpty());
    EXPECT_EQ (editor->pianoButton->param, processor->apvts.getParameter ("keyTrack"));
}

TEST_F (EditorFixture, OpensOnTheSoundViewAtTheSizeForThisDisplay)
{
    // The opening size depends on the display, so the test allows anything from 1220 x 740 to 1280
    // x 860.
    EXPECT_FALSE (editor->fxView);
    EXPECT_EQ (editor->selectedFxCard, -1);
    // The controls of both views exist from the start; switching views changes which of them are
    // visible.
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

TEST_F (EditorFixture, LaysOutEveryPartInsideItsPlaceAtBothSizes)
{
    for (auto size : { juce::Point<int> (1280, 860), juce::Point<int> (1220, 740) })
    {
        // Setting the size makes the editor lay itself out again, so the areas read below belong
        // to this size.
        editor->setSize (size.x, size.y);
        const auto& e = *editor;
        const int w = size.x, h = size.y;

        // The shelf is as tall as the taller view's rows, from the packing itself.
        std::vector<KobandAudioProcessorEditor::Card> unused;
        // The height can be 0 because packing needs only the width here and returns the height it
        // used.
        const juce::Rectangle<int> measure (0, 0, shelfMeasureWidth (w), 0);
        // A row is 114 high with 8 between rows, so adding one more gap makes each row count 122.
        // Three rows take 3 * 114 + 2 * 8 = 358, and (358 + 8) / 122 = 3.
        const int soundRows = (editor->packCards (e.soundViewCards, editor->soundControls, measure, false, unused) + 8) / 122;
        const int fxRows = (editor->packCards (e.fxCards, editor->fxControls, measure, false, unused) + 8) / 122;
        const int rows = std::max (soundRows, fxRows);
        EXPECT_EQ (soundRows, 3);
        EXPECT_EQ (fxRows, 3);
        // For three rows this is 358 + 24 = 382. Both views share the height, so the shelf keeps
        // its size when the view switches.
        EXPECT_EQ (e.shelfArea.getHeight(), rows * 114 + (rows - 1) * 8 + 24);
        // At a height of 860 the strip runs from 810 to 850 and leaves 10 below it. The voice
        // meters end at the same line: 64 + 786 = 850.
        EXPECT_EQ (e.fxStripArea, juce::Rectangle<int> (44, h - 50, w - 88, 40));
        EXPECT_EQ (e.shelfArea.getBottom(), e.fxStripArea.getY() - 8);
        EXPECT_EQ (e.fxBar->getBounds(), e.fxStripArea);
        EXPECT_EQ (e.voiceMeterView.getBounds(), juce::Rectangle<int> (0, 64, 44, h - 74));
        EXPECT_EQ (e.envelopeA.getY(), 64);
        EXPECT_EQ (e.envelopeB.getX() - e.envelopeA.getRight(), 12);
        EXPECT_EQ (e.mixRowArea.getBottom(), e.shelfArea.getY() - 8);
        EXPECT_TRUE (e.mixRowArea.contains (e.crossfader.getBounds()));
        EXPECT_TRUE (e.mixRowArea.contains (e.dragOut.getBounds()));
        EXPECT_TRUE (e.envelopeA.getBounds().contains (e.padA.getBounds()));
        EXPECT_TRUE (e.envelopeB.getBounds().contains (e.padB.getBounds()));
        EXPECT_TRUE (e.presetBar.getBounds().contains (e.pianoButton->getBounds()));
        EXPECT_FALSE (e.pianoButton->getBounds().isEmpty());

        // Every control sits inside its card, the cards inside the shelf, and no two cards overlap.
        for (auto [layout, cards, controls] : { std::tuple { &e.soundLayout, &e.soundViewCards, &e.soundControls },
                                                std::tuple { &e.fxLayout, &e.fxCards, &e.fxControls } })
        {
            // The checks below use one index for both lists, so each card needs exactly one place
            // in the layout, in the same order.
            ASSERT_EQ (layout->size(), cards->size());
            for (size_t g = 0; g < cards->size(); ++g)
            {
                const auto& card = (*layout)[g];
                EXPECT_EQ (card.title, (*cards)[g].name);
                EXPECT_TRUE (e.shelfArea.contains (card.bounds)) << card.title;
                // Starting at g + 1 compares each pair of cards once and keeps a card from being
                // compared with itself.
                for (size_t o = g + 1; o < layout->size(); ++o)
                    EXPECT_FALSE (card.bounds.intersects ((*layout)[o].bounds)) << card.title;
                const int first = firstControlOf (*cards, g);
                for (int k = 0; k < (int) (*cards)[g].cells.size(); ++k)
                    EXPECT_TRUE (card.bounds.contains ((*controls)[first + k]->getBounds())) << card.title << " " << k;
            }
        }
        // On an effect card the lamp is the first cell's control, and the layout has to point at
        // that very object.
        for (size_t g = 0; g < e.fxLayout.size(); ++g)
            EXPECT_EQ (e.fxLayout[g].lamp, e.fxControls[firstControlOf (e.fxCards, g)]);
    }
}

TEST_F (EditorFixture, FileDropsTakeAudioFilesAndLoadOnlyTheFirst)
{
    // The ending is matched without regard to upper and lower case.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/tmp/hat.WAV" }));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/tmp/a.flac", "/tmp/b.txt" }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/hat.wav" })) << "only the first file counts";
    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));

    // Both places that show the sample light up while the file is over the window, wherever the
    // pointer is.
    editor->fileDragEnter ({ "/tmp/hat.wav" }, 10, 10);
    EXPECT_TRUE (editor->sampleSlot.dragOver);
    EXPECT_TRUE (editor->envelopeB.dragOver);
    editor->fileDragExit ({});
    EXPECT_FALSE (editor->sampleSlot.dragOver || editor->envelopeB.dragOver);

    const auto first = writeSample ("First.wav");
    const auto second = writeSample ("Second.wav");
    // Taken just before the drop, so the difference counts the load requests that the drop makes.
    const int generation = processor->loadGeneration.load();
    editor->fileDragEnter ({ first.getFullPathName() }, 0, 0);
    // The drop has to put out the highlight itself, since no separate exit is sent here. Two of
    // the three files are ignored.
    editor->filesDropped ({ first.getFullPathName(), second.getFullPathName(), second.getFullPathName() }, 5, 5);
    EXPECT_FALSE (editor->sampleSlot.dragOver || editor->envelopeB.dragOver);
    EXPECT_EQ (processor->loadGeneration.load(), generation + 1) << "one load";
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (samplePath(), first.getFullPathName());
}

TEST_F (EditorFixture, PadsAuditionTheirLayerAndLightOnlyThemselves)
{
    // Solo is on layer B at first, so the pad for A proves that an audition brings its own solo
    // and does not use the processor's.
    processor->soloMode = 2;
    // The click leaves a request for the audio thread. No audio runs in this test, so the hit is
    // played by raising hitCounter by hand.
    editor->padA.onClick();
    EXPECT_TRUE (processor->triggerPending.load());
    EXPECT_EQ (processor->triggerSolo, 1);
    EXPECT_EQ (processor->triggerVelocity, 1.0f);
    EXPECT_EQ (editor->flashes.lastPad, 1);

    ++processor->hitCounter; // the audio thread played it
    tick();
    // The tick that notices the hit leaves the flash at 0.94.
    EXPECT_FLOAT_EQ (editor->padA.flash, 0.94f);
    EXPECT_EQ (editor->padB.flash, 0.0f) << "solo B does not light pad B for pad A's hit";

    // Nothing takes up the request here, so the test clears it before the next pad.
    processor->triggerPending = false;
    editor->padB.onClick();
    EXPECT_EQ (processor->triggerSolo, 2);
    EXPECT_EQ (editor->flashes.lastPad, 2);

    // A hit from MIDI with solo off lights both.
    editor->flashes.lastPad = -1;
    // With lastPad at -1 the next hit belongs to no pad and is judged by the solo mode; 0 stands
    // for both layers.
    processor->soloMode = 0;
    ++processor->hitCounter;
    tick();
    EXPECT_FLOAT_EQ (editor->padA.flash, 0.94f);
    EXPECT_FLOAT_EQ (editor->padB.flash, 0.94f);
    // After twenty more ticks the flash has to be exactly 0: it ends and does not just come close.
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_EQ (editor->padA.flash, 0.0f);
}

TEST_F (EditorFixture, SoloSwitchesFromThePresetBar)
{
    // Each row holds the solo mode before, the button pressed and the mode after. Pressing the
    // active layer turns solo off (1, 1 gives 0); pressing the other one switches over (1, 2 gives
    // 2).
    const int cases[][3] = { { 0, 1, 1 }, { 1, 1, 0 }, { 1, 2, 2 } };
    for (const auto& c : cases)
    {
        processor->soloMode = c[0];
        editor->presetBar.onSolo (c[1]);
        EXPECT_EQ (processor->soloMode.load(), c[2]);
        // The preset bar takes over the new mode on the tick.
        tick();
        EXPECT_EQ (editor->presetBar.soloLayer, c[2]);
    }
}

TEST_F (EditorFixture, StagesThatAreOffDimTheirCellsBetweenTicks)
{
    // The cells of one effect card without its lamp, which is why k starts at 1. The pointers are
    // used unchecked, so each of these controls has to be an FxCell.
    auto cellsOf = [&] (int card)
    {
        std::vector<koband::FxCell*> cells;
        const int first = firstControlOf (editor->fxCards, (size_t) card);
        for (int k = 1; k < (int) editor->fxCards[(size_t) card].cells.size(); ++k)
            cells.push_back (dynamic_cast<koband::FxCell*> (editor->fxControls[first + k]));
        return cells;
    };

    // Every stage starts off: its cells are dimmed from the first frame, the lamp is not.
    ASSERT_EQ (editor->stageLit.size(), 8u);
    for (int card = 0; card < 8; ++card)
    {
        // stageLit keeps the last state shown, 1 or 0, for each stage and must agree with the
        // parameter in the first cell.
        EXPECT_EQ (editor->stageLit[(size_t) card], param (editor->fxCards[(size_t) card].cells[0].paramId).getValue() > 0.5f ? 1 : 0);
        for (auto* cell : cellsOf (card))
            EXPECT_EQ (cell->off, editor->stageLit[(size_t) card] == 0);
    }

    // Setting the parameter alone changes nothing on screen. The tick compares it with stageLit
    // and then updates the cells.
    setReal ("fxHeatOn", 1.0f);
    for (auto* cell : cellsOf (0))
        EXPECT_TRUE (cell->off) << "nothing changes before the tick";
    tick();
    EXPECT_EQ (editor->stageLit[0], 1);
    for (auto* cell : cellsOf (0))
        EXPECT_FALSE (cell->off);
    // Bit 0 belongs to the first stage.
    EXPECT_TRUE ((editor->fxBar->onBits & 1) != 0);

    // Off and on again between two ticks: nothing to do.
    setReal ("fxHeatOn", 0.0f);
    setReal ("fxHeatOn", 1.0f);
    tick();
    EXPECT_EQ (editor->stageLit[0], 1);
    for (auto* cell : cellsOf (0))
        EXPECT_FALSE (cell->off);

    setReal ("fxHeatOn", 0.0f);
    tick();
    for (auto* cell : cellsOf (0))
        EXPECT_TRUE (cell->off);
}

TEST_F (EditorFixture, ViewSwitchesOnceAndHighlightsTheFirstEffectCard)
{
    // The bar reports a click on its segment as a view change, then as a change.
    editor->fxBar->onViewChange (koband::FxBar::View::fx);
    // The second report belongs to the same click and must not toggle again, or the view would
    // jump straight back to the sound view.
    editor->fxBar->onChange();
    EXPECT_TRUE (editor->fxView);
    EXPECT_EQ (editor->selectedFxCard, 0);
    for (auto* c : editor->fxControls)
        EXPECT_TRUE (c->isVisible());
    for (auto* c : editor->soundControls)
        EXPECT_FALSE (c->isVisible());

    // A change the bar made by itself (arrow keys) toggles.
    editor->fxBar->onChange();
    EXPECT_FALSE (editor->fxView);
    EXPECT_EQ (editor->selectedFxCard, -1);

    // Choosing a stage on the bar also opens its card, and the bar and the shelf have to agree on
    // the number.
    editor->fxBar->onStage (3);
    EXPECT_EQ (editor->selectedFxCard, 3);
    EXPECT_EQ (editor->fxBar->selectedStage, 3);
    // A full round trip: leaving the effects view drops the highlight, so returning starts from
    // card 0 and not from card 3.
    editor->setShelfView (true);
    editor->setShelfView (false);
    editor->setShelfView (true);
    EXPECT_EQ (editor->selectedFxCard, 0) << "the first card again, not the one highlighted before";
    EXPECT_EQ (editor->fxBar->view, koband::FxBar::View::fx);

    // No control moves when the view switches.
    const auto before = editor->soundControls[10]->getBounds();
    // Switching views only shows and hides controls, so the bounds stay the same.
    editor->setShelfView (false);
    EXPECT_EQ (editor->soundControls[10]->getBounds(), before);
}

TEST_F (EditorFixture, EveryPressStartsAnUndoStep)
{
    processor->undoManager.clearUndoHistory();
    // Sends a press on a child control to the editor's own mouseDown, in the editor's coordinates.
    // The undo step begins there, whichever control was pressed.
    auto press = [&] (juce::Component& target)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        editor->mouseDown (e.getEventRelativeTo (editor.get()));
    };

    press (*editor->soundControls[6]);
    setReal ("drive", 10.0f);
    // Writes the parameter into the tree now, where the undo history can see it. Two flushes with
    // no press between them have to stay in one step.
    processor->flushParameterTree();
    setReal ("drive", 20.0f); // the same drag
    processor->flushParameterTree();
    press (*editor->soundControls[7]);
    setReal ("tone", 30.0f);
    processor->flushParameterTree();

    EXPECT_EQ (processor->undoManager.getNumberOfUnitsTakenUpByStoredCommands() > 0, true);
    // The first undo takes back "tone". The second takes back the whole drag of "drive", past 10
    // to the value from before the press.
    editor->undo();
    EXPECT_NEAR (real ("drive"), 20.0f, 1e-3f) << "one press, one step";
    editor->undo();
    EXPECT_NE (real ("drive"), 20.0f);
    EXPECT_NE (real ("drive"), 10.0f) << "a drag is one step";
}

TEST_F (EditorFixture, AQuickSecondPressDoesNotSwallowTheFirstEdit)
{
    processor->undoManager.clearUndoHistory();
    // A press on the editor itself; all that matters here is that it begins a new undo step.
    auto press = [&]
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(),
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        editor->mouseDown (e);
    };

    // A click on a small control changes its parameter on release; the tree records it only when it flushes,
    // which can take half a second. The next tick records it in the click's own step.
    press();
    setReal ("outClipMode", 1.0f);
    // Without this tick the mode change would still be waiting when the next press begins its
    // step, and one undo would take back both edits.
    tick();
    press();
    setReal ("drive", 40.0f);
    tick();

    // The second click alone is undone: "drive" goes back and the mode from the first click stays.
    editor->undo();
    EXPECT_EQ (real ("outClipMode"), 1.0f) << "undo takes back the last click only";
    EXPECT_NE (real ("drive"), 40.0f);
}

TEST_F (EditorFixture, HeaderShowsNameCategoryModifiedMarkAndUndo)
{
    auto& presets = processor->presetManager;
    const auto entries = presets.entries();
    const auto& factory = entries[5];
    // The index refers to the same list that is passed in, so the entry picked is the one compared
    // below.
    editor->pickPreset (entries, 5);
    EXPECT_EQ (editor->presetBar.presetName, factory.name) << "a pick refreshes the header at once";
    EXPECT_EQ (editor->presetBar.category, factory.category);
    EXPECT_FALSE (editor->presetBar.modified);
    EXPECT_TRUE (processor->triggerPending.load()) << "the pick auditions";
    EXPECT_EQ (processor->triggerSolo, 0);
    EXPECT_TRUE (editor->presetBar.canUndo);

    // Each switch is flipped from whatever it is, so there is a real change whichever preset was
    // picked.
    setReal ("outClipOn", real ("outClipOn") > 0.5f ? 0.0f : 1.0f);
    setReal ("keyTrack", real ("keyTrack") > 0.5f ? 0.0f : 1.0f);
    tick();
    EXPECT_FALSE (editor->presetBar.modified) << "the guard and the Piano toggle are not part of the sound";
    // Five away from the preset's own value, which does count as a change to the sound.
    setReal ("drive", real ("drive") + 5.0f);
    tick();
    EXPECT_TRUE (editor->presetBar.modified);

    editor->rollDice();
    EXPECT_EQ (editor->presetBar.presetName, "Dice 1");
    EXPECT_EQ (editor->presetBar.category, "Dice");

    // A user preset saved meanwhile shows as such on the next tick.
    ASSERT_TRUE (presets.presetsFolder.createDirectory());
    // The file bears the name of the current sound, and that is how the header comes to show it as
    // a user preset without it being picked again.
    ASSERT_TRUE (presets.writeState (presets.userPresetFile ("Dice 1"), "Dice 1", {}));
    tick();
    EXPECT_EQ (editor->presetBar.category, "User");
}

TEST_F (EditorFixture, SampleSlotFollowsTheSampleVersion)
{
    // One channel of 44100 samples at 44100 Hz lasts exactly one second, which the slot shows as
    // "1.00 s". The Ptr takes ownership of the new object.
    koband::SampleData::Ptr data = new koband::SampleData();
    data->buffer.setSize (1, 44100);
    data->sampleRate = 44100.0;
    // Publishes the sample directly and passes by the loader, so there is nothing to wait for.
    processor->publishSample (data, "/tmp/One Second.wav", { "One Second.wav", {}, false });
    tick();
    EXPECT_EQ (editor->sampleSlot.sampleName, "One Second.wav");
    EXPECT_EQ (editor->sampleSlot.duration, "1.00 s");

    editor->sampleSlot.onClear();
    // The slot is refreshed by the tick, not by the clear itself.
    tick();
    EXPECT_EQ (editor->sampleSlot.sampleName, "");
    EXPECT_EQ (editor->sampleSlot.duration, "");
    EXPECT_FALSE (editor->sampleSlot.isError);
}

TEST_F (EditorFixture, SampleMenuChoicesLoadClearOrDoNothing)
{
    const auto names = koband::factorySamples::names();
    const auto file = koband::factorySamples::fileFor (names[7]);
    ASSERT_TRUE (file.existsAsFile());
    // Removes the file so that the pick below has to write it out again.
    ASSERT_TRUE (file.deleteFile());

    // Menu ids count from 1 because 0 means dismissed, so 8 picks names[7].
    editor->handleSampleMenuResult (8, names);
    EXPECT_TRUE (file.existsAsFile()) << "a deleted factory sample is written again";
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (samplePath(), file.getFullPathName());

    const int generation = processor->loadGeneration.load();
    // 0 is what a dismissed menu returns, and 126 has to be treated as no choice too. Neither may
    // start a load.
    editor->handleSampleMenuResult (0, names);
    editor->handleSampleMenuResult (126, names);
    EXPECT_EQ (processor->loadGeneration.load(), generation) << "dismissing changes nothing";

    editor->handleSampleMenuResult (koband::editor::sampleMenu::clearId, names);
    // No wait is needed here: the path is already empty when the call returns.
    EXPECT_TRUE (samplePath().isEmpty());
    EXPECT_TRUE (sampletest::statusOf (*processor).message.isEmpty());
}

// The same steps for four ways of changing the sample: each has to undo and redo on its own,
// without touching a knob turn made just before.
TEST_F (EditorFixture, EverySampleChangeOfTheUsersIsAnUndoStepOfItsOwn)
{
    const auto names = koband::factorySamples::names();
    const auto mine = writeSample ("Mine.wav").getFullPathName();
    const auto dropped = writeSample ("Dropped.wav").getFullPathName();
    // names[4] is the entry with menu id 5, which the first case picks.
    const auto picked = koband::factorySamples::fileFor (names[4]).getFullPathName();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::String after;
    };
    const Case cases[] {
        { "a factory sample picked in the menu", [&] { editor->handleSampleMenuResult (5, names); }, picked },
        { "a file dropped on the window", [&] { editor->filesDropped ({ dropped }, 0, 0); }, dropped },
        { "the slot's clear button", [&] { editor->sampleSlot.onClear(); }, {} },
        { "\"Clear the sample\" in the menu", [&] { editor->handleSampleMenuResult (sampleMenu::clearId, names); }, {} },
    };
    // Waits for the loader and then checks path, data and status together: sample data must be
    // there exactly when a path is expected.
    auto expectSample = [&] (const juce::String& path, const char* when)
    {
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        EXPECT_EQ (samplePath(), path) << when;
        EXPECT_EQ (sampletest::currentOf (*processor) != nullptr, path.isNotEmpty()) << when;
        EXPECT_FALSE (sampletest::statusOf (*processor).isError) << when;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts with the same sample loaded. The history is cleared after that load, so
        // the steps counted below belong to the case.
        processor->requestSampleLoad (juce::File (mine), false);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        processor->undoManager.clearUndoHistory();
        const float driveBefore = real ("drive");

        // A knob turn that the tree has not recorded yet, then at once the sample change.
        processor->undoManager.beginNewTransaction();
        setReal ("drive", 61.0f);
        // The sample change has to record the waiting knob turn first, in the step that was opened
        // for it, and then begin a step of its own.
        c.change();
        expectSample (c.after, "after the change");

        // If the two had shared a step, "drive" would go back here as well.
        editor->undo();
        expectSample (mine, "after Undo");
        EXPECT_NEAR (real ("drive"), 61.0f, 1e-3f) << "Undo takes back the sample change only";

        editor->redo();
        expectSample (c.after, "after Redo");
        EXPECT_NEAR (real ("drive"), 61.0f, 1e-3f);

        // After the redo both steps are in place again: the first undo removes the sample change,
        // the second the knob turn.
        editor->undo();
        editor->undo();
        expectSample (mine, "after two Undos");
        EXPECT_NEAR (real ("drive"), driveBefore, 1e-3f) << "the knob turn is the step before";
    }
}

namespace
{
// Keeps the loader's one thread busy until released, so that every request made meanwhile is still under way
// when the next one comes.
class LoaderHold
{
public:
    // Queues a job that waits, and returns once that job is running, so loads requested later line
    // up behind it. Check ready before relying on the hold.
    explicit LoaderHold (KobandAudioProcessor& processor)
    {
        // The job holds its own references to both events, so they stay valid for it even after
        // this object is gone.
        processor.loaderPool.addJob ([started = started, release = release]
                                     {
                                         started->signal();
                                         release->wait (120000);
                                     });
        // Stays false if the job has not started within 120 seconds.
        ready = started->wait (120000);
    }
    // Leaving the scope lets the loader go on, so a test ends the hold just by closing a block.
    // The job also gives up by itself after 120 seconds.
    ~LoaderHold() { release->signal(); }
    void letGo() { release->signal(); }

    bool ready = false;

private:
    std::shared_ptr<juce::WaitableEvent> started = std::make_shared<juce::WaitableEvent>(),
                                         release = std::make_shared<juce::WaitableEvent>();
};
} // namespace

// Four kinds of bad file: text behind a RIFF beginning, a real WAV cut short, plain text with an
// audio ending, and a path with no file. Whether a load fails is known only when the loader has
// tried, yet the drop must leave no undo step behind.
TEST_F (EditorFixture, ARefusedFileMakesNoUndoStep)
{
    const auto mine = writeSample ("Mine.wav").getFullPathName();
    const auto damaged = home.folder.getChildFile ("Damaged.wav");
    ASSERT_TRUE (damaged.replaceWithText ("RIFF....WAVEfmt not really a sound"));
    const auto cutOff = home.folder.getChildFile ("Cut Off.wav");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (writeSample ("Whole.wav").loadFileAsData (bytes));
        // Keeps the first 60 bytes of a file that was written with 4800 samples, so the beginning
        // is real but nearly all of the sound is gone.
        ASSERT_TRUE (cutOff.replaceWithData (bytes.getData(), 60));
    }
    const auto wrongType = home.folder.getChildFile ("Notes.mp3");
    ASSERT_TRUE (wrongType.replaceWithText ("a shopping list, not a sound"));
    const auto gone = home.folder.getChildFile ("Gone.wav");

    for (const auto& file : { damaged, cutOff, wrongType, gone })
    {
        SCOPED_TRACE (file.getFileName());
        // Loads a good sample again for each file, so there is something that has to survive the
        // refusal.
        processor->requestSampleLoad (juce::File (mine), false);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        processor->undoManager.clearUndoHistory();
        const float driveBefore = real ("drive");

        // Nothing to undo but the refusal: the undo button stays off.
        editor->filesDropped ({ file.getFullPathName() }, 0, 0);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        // Makes sure the file really was refused; otherwise the undo check would test an ordinary
        // load.
        ASSERT_TRUE (sampletest::statusOf (*processor).isError) << "the file is refused";
        tick();
        // An empty step would light the button and cost the user an undo that does nothing.
        EXPECT_FALSE (editor->presetBar.canUndo) << "the refusal made an undo step";

        // A knob turn, then the refused drop: Undo takes back the knob turn at once.
        processor->undoManager.beginNewTransaction();
        // This edit is not yet in the tree when the drop arrives, so the drop has to record it
        // without adding a step of its own for the refused file.
        setReal ("drive", 61.0f);
        editor->filesDropped ({ file.getFullPathName() }, 0, 0);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        EXPECT_EQ (samplePath(), mine) << "the sample that played keeps playing";
        editor->undo();
        EXPECT_NEAR (real ("drive"), driveBefore, 1e-3f) << "the first Undo takes back the knob turn";
        // Undoing the knob turn must not disturb the sample, even through a late load.
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        EXPECT_EQ (samplePath(), mine);
    }

    // The sample that plays, dropped again, changes nothing that Undo could take back either.
    processor->undoManager.clearUndoHistory();
    // This load succeeds but leads to the sample that was there already, so it must not count as a
    // change.
    editor->filesDropped ({ mine }, 0, 0);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_FALSE (sampletest::statusOf (*processor).isError);
    tick();
    EXPECT_FALSE (editor->presetBar.canUndo) << "dropping the sample that plays made an undo step";
}

// Two sample changes in a row, with the first either finished or still waiting when the second
// comes. A change that never took effect must not become a step, or Undo would stop at a sample
// that was never heard.
TEST_F (EditorFixture, SampleChangesMadeWhileALoadIsUnderWayUndoToTheSampleThatWasThere)
{
    const auto names = koband::factorySamples::names();
    const auto mine = writeSample ("Mine.wav").getFullPathName();
    const auto dropped = writeSample ("Dropped.wav").getFullPathName();
    const auto first = koband::factorySamples::fileFor (names[4]).getFullPathName();
    const auto second = koband::factorySamples::fileFor (names[40]).getFullPathName();

    struct Case
    {
        const char* what;
        bool loaderBusy;                 // whether the first change is still under way when the second comes
        std::function<void()> a, b;
        juce::String afterA, afterB;     // the sample after each change had its effect
    };
    // Makes a change that picks names[i]; the menu id is one higher. The returned function keeps
    // copies of the names and the index, since it runs later.
    auto pick = [&] (int i) { return [this, names, i] { editor->handleSampleMenuResult (i + 1, names); }; };
    auto drop = [&] (const juce::String& path) { return [this, path] { editor->filesDropped ({ path }, 0, 0); }; };
    auto clear = [this] { editor->sampleSlot.onClear(); };
    // In the busy rows afterA is not checked, because the first change is overtaken before it
    // loads.
    const Case cases[] {
        { "two picks in quick succession", true, pick (4), pick (40), first, second },
        { "a drop, then a clear at once", true, drop (dropped), clear, dropped, {} },
        { "a pick, then a drop at once", true, pick (4), drop (dropped), first, dropped },
        { "two picks, the first one loaded", false, pick (4), pick (40), first, second },
    };
    auto expectSample = [&] (const juce::String& path, const char* when)
    {
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        EXPECT_EQ (samplePath(), path) << when;
        EXPECT_FALSE (sampletest::statusOf (*processor).isError) << when;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->requestSampleLoad (juce::File (mine), false);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        setReal ("drive", 20.0f);
        // Records 20 in the tree before the history is cleared, so the last undo has a definite
        // value to come back to.
        processor->flushParameterTree();
        processor->undoManager.clearUndoHistory();
        const float driveBefore = real ("drive");
        processor->undoManager.beginNewTransaction();
        setReal ("drive", 61.0f);

        {
            // Optional because only the busy cases need it. The closing brace destroys it and
            // frees the loader after both changes have been asked for.
            std::optional<LoaderHold> hold;
            if (c.loaderBusy)
            {
                hold.emplace (*processor);
                // If the loader were not held, the first change could finish early and the case
                // would test something else.
                ASSERT_TRUE (hold->ready) << "the loader never started the job that holds it";
            }
            // Finds the knob turn to 61 still unrecorded, so this change also has to put it in its
            // own step.
            c.a();
            if (! c.loaderBusy)
                expectSample (c.afterA, "after the first change");
            c.b();
        }
        expectSample (c.afterB, "after both changes");

        // The first change only counts when it had its effect before the second came.
        if (! c.loaderBusy)
        {
        editor->undo();
            expectSample (c.afterA, "after one Undo");
        }
        editor->undo();
        expectSample (mine, "Undo brings back the sample from before both changes");
        EXPECT_NEAR (real ("drive"), 61.0f, 1e-3f) << "the knob turn stays";
        // The knob step comes out separately, whichever way the samples loaded.
        editor->undo();
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        EXPECT_NEAR (real ("drive"), driveBefore, 1e-3f) << "the next Undo takes back the knob turn";
        EXPECT_EQ (samplePath(), mine);

        // Redo goes forward through the same steps.
        editor->redo();
        if (! c.loaderBusy)
        {
            editor->redo();
            expectSample (c.afterA, "after Redo of the first change");
        }
        editor->redo();
        expectSample (c.afterB, "after Redo of the last change");
    }
}

// Undo comes while the pick is still waiting for the loader. It has to cancel the pick and must
// not fall through to the knob turn before it.
TEST_F (EditorFixture, UndoWhileAPickIsStillLoadingTakesThePickBack)
{
    const auto names = koband::factorySamples::names();
    const auto mine = writeSample ("Mine.wav").getFullPathName();
    const auto picked = koband::factorySamples::fileFor (names[4]).getFullPathName();
    processor->requestSampleLoad (juce::File (mine), false);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    processor->undoManager.clearUndoHistory();
    processor->undoManager.beginNewTransaction();
    setReal ("drive", 61.0f);

    {
        LoaderHold hold (*processor);
        ASSERT_TRUE (hold.ready) << "the loader never started the job that holds it";
        // Both calls happen while the loader is held, so the picked sample cannot have been
        // published in between.
        editor->handleSampleMenuResult (5, names);
        editor->undo();
    }
    // Once the loader is free again the cancelled request must not take effect late.
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (samplePath(), mine) << "the pick never took effect";
    EXPECT_NEAR (real ("drive"), 61.0f, 1e-3f) << "the knob turn stays";

    // The pick was never loaded the first time, but its step still remembers which sample to ask
    // for.
    editor->redo();
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (samplePath(), picked) << "Redo makes the pick again";
}

TEST_F (EditorFixture, AFactorySampleThatCannotBeWrittenSaysSoAndKeepsTheSample)
{
    const auto names = koband::factorySamples::names();
    // Loads one factory sample while the folder is still in order, so there is a sample to keep.
    editor->handleSampleMenuResult (3, names);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    const auto before = samplePath();
    ASSERT_TRUE (before.isNotEmpty());

    // A file stands where the factory samples' folder should be: nothing can be written out.
    const auto folder = koband::factorySamples::folder();
    // The folder has to go first, since a file cannot take its name while it exists.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    // Picks names[19], whose file went with the folder and would have to be written again.
    editor->handleSampleMenuResult (20, names);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    const auto status = sampletest::statusOf (*processor);
    EXPECT_TRUE (status.isError);
    EXPECT_TRUE (status.message.contains ("could not be written")) << status.message;
    EXPECT_EQ (samplePath(), before) << "the sample that played keeps playing";
    // Takes the obstacle away so that the folder can be made again.
    folder.deleteFile();
}

TEST_F (EditorFixture, BrowserOpensOnTheCurrentPresetAndClosesOnALaterMessage)
{
    auto& presets = processor->presetManager;
    const auto entries = presets.entries();
    // An entry far down the list, so the browser has to scroll to show it.
    presets.apply (entries[300]);
    editor->showPresetMenu();
    ASSERT_NE (editor->presetBrowser, nullptr);
    auto& browser = *editor->presetBrowser;
    EXPECT_EQ (browser.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (browser.items.size(), entries.size());
    EXPECT_EQ (browser.categories[0], "All");
    EXPECT_EQ (browser.categories[1], "Favourites");
    // Checked before it is used as an index; a negative value means that no row is selected.
    ASSERT_GE (browser.selectedRow, 0);
    // Two lookups: the selected row is a place in the visible list, which in turn holds the index
    // into all items.
    EXPECT_EQ (browser.items[(size_t) browser.visible[(size_t) browser.selectedRow]].name, entries[300].name);
    const auto view = browser.viewport.getViewArea();
    // Row r covers r * rowHeight to (r + 1) * rowHeight in the list, and both edges have to lie
    // within the part that is shown.
    EXPECT_GE (browser.selectedRow * PresetBrowser::rowHeight, view.getY());
    EXPECT_LE ((browser.selectedRow + 1) * PresetBrowser::rowHeight, view.getBottom()) << "scrolled into view";

    // A pick applies the preset and marks it in the browser, which stays open.
    browser.onPick (12);
    EXPECT_EQ (presets.currentName(), entries[12].name);
    EXPECT_EQ (browser.currentName, entries[12].name);

    // The browser itself calls this, so destroying it here would delete an object whose code is
    // still running. The editor closes it from a later message instead, and waitFor gives that
    // message time to arrive.
    browser.onClose();
    EXPECT_NE (editor->presetBrowser, nullptr) << "not inside its own callback";
    EXPECT_TRUE (testsupport::waitFor ([this] { return editor->presetBrowser == nullptr; })) << "the browser never closed";
}

TEST_F (EditorFixture, PaintsAStageThatIsOffInInkThreeAndRebuildsTheBackdropOnlyOnResize)
{
    editor->setSize (1280, 860);
    // The effects view has to be showing, or the card would not be in the snapshot.
    editor->setShelfView (true);
    const auto& heat = editor->fxLayout[0];
    // The box of the card's name, worked out with the painter's own layout function, so the lamp
    // beside it is not measured.
    const auto name = painting::layoutTitle (heat.bounds, true, false, 0.0f,
                                             pelto::controls::textWidth (painting::nameFont(), "HEAT")).name.toNearestInt();

    setReal ("fxHeatOn", 0.0f);
    // The tick passes the new switch state on to the card before the picture is taken.
    tick();
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_LE (lookprobe::channelDistance (lookprobe::brightest (image, name), Theme::ink3), 14);

    setReal ("fxHeatOn", 1.0f);
    tick();
    image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_LE (lookprobe::channelDistance (lookprobe::brightest (image, name), Theme::sourceHue), 14);

    // The snapshots above have already built the backdrop for this size, so from here on the count
    // may rise only because of a resize.
    const int builds = editor->backdropBuilds;
    for (int i = 0; i < 3; ++i)
        editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (editor->backdropBuilds, builds) << "painting reuses the backdrop";
    editor->setSize (1300, 880);
    // The count is read after painting at the new size, and must have gone up by exactly one.
    editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (editor->backdropBuilds, builds + 1);
    // The snapshot is taken at scale 1, so the image is as wide as the window.
    EXPECT_EQ (editor->backdrop.getWidth(), 1300);
}

namespace
{
// Renders previews and shows a sample as the window would after a few ticks. The previews render beside the
// message thread: each tick's renders are waited for, so the next tick shows them.
void settle (KobandAudioProcessorEditor& editor)
{
    // A tick may start a render that only a later tick can show, so one round is not enough.
    for (int i = 0; i < 3; ++i)
    {
        editor.timerCallback();
        for (auto* preview : { &editor.wholeHitPreview, &editor.envelopeA.preview, &editor.envelopeB.preview })
            preview->waitForRender();
    }
}
} // namespace

// Writes the window in both views and at both sizes as pictures to look at. The assertions only
// make sure that the preset, the sample and the browser are there to be shown.
TEST_F (EditorFixture, PicturesOfTheWholeWindow)
{
    // A factory sound with three effect stages on and the rest off, so both looks of a card show.
    const auto entries = processor->presetManager.entries();
    const auto found = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.name == "Warm Cassette Hat"; });
    ASSERT_NE (found, entries.end());
    // The position of the found entry is its index in the same list.
    editor->pickPreset (entries, (int) (found - entries.begin()));
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    // With a factory sample as layer B, so the sample slot and the Layer B pane show theirs.
    const auto names = koband::factorySamples::names();
    // A menu id from the middle of the list; it picks the name one place before it.
    editor->handleSampleMenuResult (names.size() / 2, names);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    // Highlights one effect card, so the pictures of the effects view show a selected one.
    editor->fxBar->onStage (2);

    for (auto size : { juce::Point<int> (1280, 860), juce::Point<int> (1220, 740) })
    {
        editor->setSize (size.x, size.y);
        for (bool fx : { false, true })
        {
            editor->setShelfView (fx);
            settle (*editor);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            // Gives names such as "editor-1280x860-fx.png", one for each size and view.
            specimen::write (image, "editor-" + juce::String (size.x) + "x" + juce::String (size.y)
                                        + (fx ? "-fx" : "-sound") + ".png");
        }
    }

    // The preset browser over the window with the factory categories, its category list at the top and
    // wheeled to the end.
    editor->setShelfView (false);
    editor->showPresetMenu();
    ASSERT_NE (editor->presetBrowser, nullptr);
    auto& browser = *editor->presetBrowser;
    for (const bool scrolled : { false, true })
    {
        // The first pass shows the list as it opens. The second sends twelve wheel steps with the
        // pointer in the middle of the category area, so that they are aimed at that list.
        if (scrolled)
            for (int i = 0; i < 12; ++i)
                browser.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                                          browser.categoryArea.getCentre().toFloat(), {}, 1.0f, 0.0f,
                                                          0.0f, 0.0f, 0.0f, &browser, &browser, juce::Time(),
                                                          browser.categoryArea.getCentre().toFloat(), juce::Time(), 0, false),
                                        { 0.0f, -0.2f, false, false, false });
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        specimen::write (image, juce::String ("editor-browser") + (scrolled ? "-scrolled" : "") + ".png");
    }
}

TEST_F (EditorFixture, TheSoundNotKeptOnDiskIsSaidInTheStatusLineUntilAWriteWorks)
{
    koband::SampleData::Ptr data = new koband::SampleData();
    data->buffer.setSize (1, 44100);
    data->sampleRate = 44100.0;
    processor->publishSample (data, "/tmp/One Second.wav", { "One Second.wav", {}, false });
    settle (*editor);
    // The ordinary line is kept to check that it comes back once the problem is over.
    const auto line = editor->sampleSlot.mainText().text;
    ASSERT_EQ (line, "One Second.wav");

    const juce::String problem = "Couldn't keep the sound: no space left on device (~/.config/Plinq.settings)";
    // Set directly in place of a failing write; the editor picks it up on a tick.
    processor->autosaveProblem = problem;
    settle (*editor);
    EXPECT_EQ (editor->sampleSlot.mainText().text, problem);
    EXPECT_EQ (editor->sampleSlot.getTooltip(), problem) << "the whole text, where the line is cut short";
    // The part of the window from the top to just below the sample slot, which holds the status
    // line.
    const auto header = editor->getLocalBounds().withHeight (editor->sampleSlot.getBottom() + 12);
    specimen::write (editor->createComponentSnapshot (header, true, 1.0f), "editor-sound-not-kept.png");

    // A press in the window takes a passing note away, not this: the problem lasts until a write works.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent press (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor->presetBar, &editor->presetBar,
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    // The press goes to the editor in its own coordinates, as in the undo tests.
    editor->mouseDown (press.getEventRelativeTo (editor.get()));
    settle (*editor);
    EXPECT_EQ (editor->sampleSlot.mainText().text, problem);

    // An empty text means there is no problem, and the slot goes back to the sample's name.
    processor->autosaveProblem = {};
    settle (*editor);
    EXPECT_EQ (editor->sampleSlot.mainText().text, line);
}

TEST_F (EditorFixture, ADiceRollThatCanChangeNothingSaysSoInTheStatusLineUntilTheNextPress)
{
    // Dice limited to the effects, over presets that have none, while the effects are at their defaults.
    dice::setParts (processor->apvts.state, dice::fxPart);
    const std::vector<koband::presets::FactoryPreset> plain (12, { "Plain", "Test", {}, {}, {} });
    // Takes any sample away, so the slot has nothing else to say and the note stands alone.
    processor->publishSample (nullptr, {}, {});
    settle (*editor);
    // The history is emptied before the roll, so a lit undo button could only come from the roll
    // itself.
    processor->undoManager.clearUndoHistory();

    // All twelve presets leave the effects at their defaults, where they already are, so no draw
    // can change anything.
    editor->rollDiceOver (plain);
    EXPECT_EQ (editor->sampleSlot.note, dice::nothingToChangeNote);
    EXPECT_EQ (editor->sampleSlot.getTooltip(), dice::nothingToChangeNote);
    EXPECT_EQ (editor->presetBar.presetName, "Init") << "the sound keeps its name";
    EXPECT_FALSE (editor->presetBar.canUndo);
    // The ticks refresh the slot's text, and the note has to outlast them. Only a press takes it
    // away.
    settle (*editor);
    EXPECT_EQ (editor->sampleSlot.note, dice::nothingToChangeNote) << "ticks leave the note";
    const auto header = editor->getLocalBounds().withHeight (editor->sampleSlot.getBottom() + 12);
    specimen::write (editor->createComponentSnapshot (header, true, 1.0f), "editor-dice-nothing-to-change.png");

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent press (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor->presetBar, &editor->presetBar,
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    editor->mouseDown (press.getEventRelativeTo (editor.get()));
    EXPECT_TRUE (editor->sampleSlot.note.isEmpty()) << "the next press in the window takes the note away";

    // A roll that changes something names the sound and leaves no note.
    auto list = plain;
    // One preset of the twelve turns an effect on, so the roll has to go on drawing until it finds
    // that one.
    list[7].values = { { "fxSpaceOn", 1.0f } };
    editor->rollDiceOver (list);
    EXPECT_TRUE (editor->sampleSlot.note.isEmpty());
    // It is number 1 because the roll that could change nothing did not use up a number.
    EXPECT_EQ (editor->presetBar.presetName, "Dice 1");
    EXPECT_GT (real ("fxSpaceOn"), 0.5f);
}
