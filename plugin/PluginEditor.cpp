/*
 * Builds the plugin window from tables of cards, ties the controls to the processor's parameters,
 * lays them out, paints the parts that are not components of their own and carries out the user's
 * commands. Commands act on the processor; the window learns of changes by polling it about every
 * 33 ms, comparing with what it last showed and repainting what differs. The control arrays are
 * flat and run in the order of the cards' cells, which building, measuring, placing and lighting
 * all rely on. Menus, dialogs and deferred deletions answer later, so their callbacks hold a
 * SafePointer and do nothing once the editor is gone.
 */
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/FactorySamples.h"
#include "presets/ContentLibrary.h"
#include "ui/editor/CardPacking.h"
#include "ui/editor/ControlChoice.h"
#include "ui/editor/Dice.h"
#include "ui/editor/EditorPainting.h"
#include "ui/editor/PresetCommands.h"
#include "ui/editor/SampleMenu.h"
#include "ui/editor/UndoCommands.h"
#include "ui/editor/WindowLayout.h"
#include "ui/look/CardLamp.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/FxChoice.h"
#include "ui/look/FxKnob.h"
#include "ui/look/GuardMode.h"
#include "ui/look/GuardSwitch.h"
#include "ui/look/Knob.h"
#include "ui/look/ShelfChoice.h"
#include "ui/look/StageLamp.h"
#include "ui/look/Theme.h"
#include "ui/views/RenderToWav.h"

#include <cmath>

using namespace koband::editor;

namespace
{
std::optional<juce::Rectangle<double>> primaryUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea.toDouble();
    return std::nullopt;
}

// Rounds up, so that a text 40.2 wide is given 41 and is not cut short by a fraction of a pixel.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (pelto::controls::textWidth (font, text));
}

std::unique_ptr<juce::Component> makeControl (ControlKind kind, juce::AudioProcessorValueTreeState& tree,
                                              const KobandAudioProcessorEditor::Cell& cell, juce::Colour hue,
                                              const juce::String& cardTitle)
{
    switch (kind)
    {
        case ControlKind::knob:
            return std::make_unique<Knob> (tree, cell.paramId, cell.label, cell.lowEnd, cell.highEnd, hue);
        case ControlKind::guardSwitch: return std::make_unique<GuardSwitch> (tree, cell.paramId, cell.label, hue);
        case ControlKind::guardMode: return std::make_unique<GuardMode> (tree, cell.paramId, cell.label, hue);
        case ControlKind::shelfChoice: return std::make_unique<ShelfChoice> (tree, cell.paramId, cell.label);
        // A stage lamp has no range to label, so its cell's lowEnd, when filled, serves as the
        // caption in place of the label. measureControl makes the same choice when it measures a
        // switch.
        case ControlKind::stageLamp:
            return std::make_unique<koband::StageLamp> (tree, cell.paramId,
                                                        cell.lowEnd.isNotEmpty() ? cell.lowEnd : cell.label, hue);
        case ControlKind::fxChoice: return std::make_unique<koband::FxChoice> (tree, cell.paramId, cell.label);
        case ControlKind::fxKnob: return std::make_unique<koband::FxKnob> (tree, cell.paramId, cell.label, hue);
        case ControlKind::cardLamp: return std::make_unique<CardLamp> (tree, cell.paramId, cardTitle);
    }
    return {};
}

// The width a shelf control asks for in its card.
int measureControl (juce::Component* control, const KobandAudioProcessorEditor::Cell& cell,
                    juce::AudioProcessorValueTreeState& tree, bool& isLamp)
{
    // The lamp reports width 0 and sets the flag, so that the packer can tell it from a cell that
    // really needs room. The flag is cleared first because the other returns leave it alone.
    isLamp = false;
    if (dynamic_cast<CardLamp*> (control) != nullptr)
    {
        isLamp = true;
        return 0;
    }
    if (auto* fxCell = dynamic_cast<koband::FxCell*> (control))
        return std::max (fxCell->preferredWidth(), 62);

    const auto labelFont = Fonts::forRole (pelto::tokens::type::label);
    if (auto* knob = dynamic_cast<Knob*> (control))
    {
        // A label 40 wide is raised to 56 and gets 6 of margin, 62 in all; one 70 wide gets 76. A
        // knob that shows its range ends needs room on both sides: ends of 20 ask for 2 * 20 + 50
        // = 90, which then wins over either label.
        const int l = std::max (ceilWidth (labelFont, knob->label), 56) + 6;
        const bool hasEnds = knob->rangeLow != nullptr || knob->lowEnd.isNotEmpty() || knob->highEnd.isNotEmpty();
        return hasEnds ? std::max (2 * knob->endsWidth() + 50, l) : l;
    }
    if (auto* choice = dynamic_cast<ShelfChoice*> (control))
    {
        // The widest choice decides, not the selected one, so the card keeps its layout when the
        // selection changes. A widest name of 50 gives 78, then 82 with the margin; a longer label
        // can still ask for more.
        int c = 0;
        if (choice->param != nullptr)
            for (const auto& name : choice->param->choices)
                c = std::max (c, ceilWidth (ShelfChoice::font (name), name) + 28);
        return std::max (std::max (c, 58) + 4,
                         (int) std::ceil (pelto::controls::textWidth (labelFont, choice->label) + 6.0f));
    }
    // The remaining switches are recognised by their parameter, not by their component class. The
    // caption is measured in capitals: 30 wide gives 62 + 8 = 70, while 10 wide falls back on the
    // minimum, 54 + 8 = 62, the same as the default below.
    if (dynamic_cast<juce::AudioParameterBool*> (tree.getParameter (cell.paramId)) != nullptr)
    {
        const auto text = (cell.lowEnd.isNotEmpty() ? cell.lowEnd : cell.label).toUpperCase();
        const auto pillFont = Fonts::forRole (pelto::controls::type::pill);
        return std::max (ceilWidth (pillFont, text) + 32, 54) + 8;
    }
    return 62;
}

void showAt (juce::Component& c, juce::Rectangle<int> bounds) { c.setBounds (bounds); }
} // namespace

//==============================================================================
KobandAudioProcessorEditor::KobandAudioProcessorEditor (KobandAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      envelopeA (p, EnvelopeView::Layer (0), &wholeHitPreview),
      envelopeB (p, EnvelopeView::Layer (1), &wholeHitPreview),
      voiceMeterView (p.voiceMeter, "VOICE"),
      outputMeterView (p.outputMeter, "OUT"),
      padA ("Play Layer A (synth) only", Theme::accent),
      padB ("Play Layer B (sample) only", Theme::layerB),
      presetList (p.presetManager),
      tooltipWindow (this, 600)
{
    dragOut.setTooltip ("Drag the finished hit onto a track in your DAW (24-bit WAV). Click to open the renders folder.");

    // Kept as a function object so that the places that report a problem share one route. The
    // message box answers later and may be given no follow-up, hence the test of dismissed before
    // it is called.
    showProblem = [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this)] (
                      const juce::String& title, const juce::String& message, std::function<void()> dismissed)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK",
                                                safe.getComponent(),
                                                juce::ModalCallbackFunction::create ([dismissed] (int)
                                                                                     {
                                                                                         if (dismissed)
                                                                                             dismissed();
                                                                                     }));
    };

    lookAndFeel = std::make_unique<KobandLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    presetBar.onPrev = [this] { stepPreset (-1); };
    presetBar.onNext = [this] { stepPreset (1); };
    presetBar.onBrowse = [this] { showPresetMenu(); };
    presetBar.onSave = [this] { showSaveMenu(); };
    presetBar.onDice = [this] { rollDice(); };
    presetBar.onDiceMenu = [this] { showDiceMenu(); };
    presetBar.onUndo = [this] { undo(); };
    presetBar.onRedo = [this] { redo(); };
    presetBar.onSolo = [this] (int n) { setSolo (n); };
    addAndMakeVisible (presetBar);

    dragOut.renderHit = [this] { return renderHitToWav (processor); };
    dragOut.onClick = [] { openRendersFolder(); };
    addAndMakeVisible (dragOut);
    addAndMakeVisible (envelopeA);
    addAndMakeVisible (voiceMeterView);
    addAndMakeVisible (outputMeterView);

    padA.onClick = [this] { audition (1); };
    addAndMakeVisible (padA);

    // Has to come before the piano button, the fx bar and the crossfader's attachment: it fills in
    // keyTrackCell, fxCards and layerMixCell, which they read below.
    buildShelf();

    pianoButton = std::make_unique<PianoButton> (processor.apvts, keyTrackCell.paramId);
    addAndMakeVisible (*pianoButton);

    juce::StringArray stageNames, stageIds;
    for (const auto& card : fxCards)
    {
        stageNames.add (card.name);
        // A stage is switched by the first cell of its card. A card without cells still adds an
        // empty id, so that names, ids and the bits worked out in timerCallback() keep the same
        // index for the same stage.
        stageIds.add (card.cells.empty() ? juce::String() : card.cells.front().paramId);
    }
    fxBar = std::make_unique<koband::FxBar> (stageNames, stageIds, processor.apvts);
    // A change of view sets the guard, and the next onChange merely clears it. Without the guard
    // that onChange would flip the view straight back. An onChange that comes with no guard set is
    // taken as a request to toggle.
    fxBar->onViewChange = [this] (koband::FxBar::View v)
    {
        viewChangeGuard = true;
        setShelfView (v == koband::FxBar::View::fx);
    };
    fxBar->onChange = [this]
    {
        if (viewChangeGuard)
        {
            viewChangeGuard = false;
            return;
        }
        setShelfView (! fxView);
    };
    fxBar->onStage = [this] (int i)
    {
        selectedFxCard = i;
        if (fxBar->selectedStage != i)
        {
            fxBar->selectedStage = i;
            fxBar->repaint();
        }
        // The outline of the selected card is painted by the editor, not by the bar, so choosing a
        // stage has to repaint the shelf as well. Clipping to the window leaves nothing to repaint
        // before the first layout.
        const auto area = shelfArea.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    };
    addAndMakeVisible (*fxBar);
    // buildShelf() made both sets of controls visible, one on top of the other. This hides the fx
    // set until resized() applies fxView to both.
    for (auto* control : fxControls)
        control->setVisible (false);

    sampleSlot.onClick = [this] { showSampleMenu(); };
    sampleSlot.onClear = [this] { clearSampleUndoably (processor); };
    addAndMakeVisible (sampleSlot);
    addAndMakeVisible (envelopeB);
    // Raises the pad above the siblings added after it, envelopeB among them. The argument false
    // keeps it from taking the keyboard focus.
    padA.toFront (false);
    padB.onClick = [this] { audition (2); };
    addAndMakeVisible (padB);

    crossfader.setDoubleClickReturnValue (true, 50.0);
    crossfader.setTooltip ("Blend Layer A (synth) and Layer B (sample). Centre = both at full. Double-click to centre.");
    // The percentage beside the slider is drawn in the editor's own paint(), so a moved slider has
    // to ask for that area to be redrawn.
    crossfader.onValueChange = [this]
    {
        const auto area = mixPercentArea.getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    };
    crossfaderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.apvts, layerMixCell.paramId, crossfader);
    addAndMakeVisible (crossfader);

    // Sizing the window runs resized(), which measures and places the shelf controls, so it waits
    // until the children have been made and added.
    setResizable (true, true);
    setResizeLimits (SizeLimits::minWidth, SizeLimits::minHeight, SizeLimits::maxWidth, SizeLimits::maxHeight);
    const auto size = initialEditorSize (primaryUserArea());
    setSize (size.x, size.y);

    // Listening to nested children as well brings presses on knobs and buttons to mouseDown().
    // Without it a press on a child would not open an undo step or clear the note.
    addMouseListener (this, true);

    // Both run once here, so that the first paint already shows the preset's name and the unlit
    // stages instead of waiting for a tick.
    refreshHeader();
    markOffFxStages();
    startTimer (33);
    // The window's peer calls back on every display refresh whether anyone listens or not; ticking from there
    // saves the idle window a wake-up of its own thirty times a second. The timer ticks until the first
    // display refresh arrives, and wherever none does.
    refreshClock = std::make_unique<juce::VBlankAttachment> (this, [this]
                                                             { displayRefreshed (juce::Time::getMillisecondCounterHiRes()); });
}

KobandAudioProcessorEditor::~KobandAudioProcessorEditor()
{
    // The tick sources go first, so that no tick can reach views that are being torn down.
    refreshClock.reset();
    stopTimer();
    // The look is a member and is freed after this body, while the base class still lives. A
    // component must not be left pointing at a look that no longer exists.
    setLookAndFeel (nullptr);
}

//==============================================================================
void KobandAudioProcessorEditor::mouseDown (const juce::MouseEvent&)
{
    // Each press starts a new undo step, and the changes of the drag that follows gather in it.
    // Without this, separate gestures would be undone together.
    processor.undoManager.beginNewTransaction();
    showNote ({});
}

void KobandAudioProcessorEditor::showNote (const juce::String& text)
{
    if (sampleSlot.note != text)
    {
        sampleSlot.note = text;
        sampleSlot.repaint();
    }
}

bool KobandAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The first file decides for the whole drag, because filesDropped() loads just that one. A
    // sample in second place behind another kind of file is therefore refused.
    return ! files.isEmpty() && sampleMenu::isSampleFile (juce::File (files[0]));
}

namespace
{
template <typename View>
void setDragOver (View& view, bool over)
{
    if (view.dragOver != over)
    {
        view.dragOver = over;
        view.repaint();
    }
}
} // namespace

void KobandAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    setDragOver (sampleSlot, true);
    setDragOver (envelopeB, true);
}

void KobandAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    setDragOver (sampleSlot, false);
    setDragOver (envelopeB, false);
}

void KobandAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Takes both highlights off by the same route as a drag that leaves the window, before the
    // load begins.
    fileDragExit (files);
    if (! files.isEmpty())
        loadSampleUndoably (processor, juce::File (files[0]));
}

void KobandAudioProcessorEditor::closeBrowser()
{
    // The browser calls this from its own onClose, so resetting it here would destroy the object
    // whose function is still running. The reset waits for a later message; if two are queued, the
    // second finds a null pointer and does nothing.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this)]
                                     {
                                         if (auto* editor = safe.getComponent())
                                             editor->presetBrowser.reset();
                                     });
}

//==============================================================================
// The shelf

void KobandAudioProcessorEditor::buildShelf()
{
    auto table = makeShelfTable();
    soundCards = std::move (table.soundCards);
    envelopeCardsA = std::move (table.envelopeCardsA);
    envelopeCardsB = std::move (table.envelopeCardsB);
    layerMixCell = table.layerMixCell;
    keyTrackCell = table.keyTrackCell;
    bendLowCell = table.bendLowCell;
    bendHighCell = table.bendHighCell;
    fxCards = std::move (table.fxCards);

    auto& tree = processor.apvts;
    auto addCards = [&] (const std::vector<Group>& cards, CardKind kind, juce::OwnedArray<juce::Component>& controls)
    {
        for (const auto& card : cards)
        {
            // The sound view shows cards from three tables. This joined list gains a card just as
            // its controls are appended, so packCards() can walk the list and soundControls side
            // by side.
            if (kind != CardKind::fx)
                soundViewCards.push_back (card);
            const auto hue = kind == CardKind::fx ? fxCardHue() : soundCardHue (card.name);
            for (size_t i = 0; i < card.cells.size(); ++i)
            {
                const auto& cell = card.cells[i];
                // The last argument marks the first cell of a card. In an fx card that is where
                // markOffFxStages() looks for the lamp.
                const auto controlKind = controlKindFor (kind, tree.getParameter (cell.paramId), i == 0);
                // The array takes over ownership from the unique_ptr, and the raw pointer is kept
                // just to add the control to the window.
                auto* control = controls.add (makeControl (controlKind, tree, cell, hue, card.name).release());
                addAndMakeVisible (control);
            }
        }
    };

    // The order of these calls is the order of the sound view: Layer A's envelope cards, the sound
    // cards, then Layer B's. Changing it moves cards and controls together, because both lists
    // grow in the same call.
    soundViewCards.clear();
    addCards (envelopeCardsA, CardKind::envelope, soundControls);
    addCards (soundCards, CardKind::sound, soundControls);
    addCards (envelopeCardsB, CardKind::envelope, soundControls);

    // Runs after the sound controls exist, since the knob's range comes from two further
    // parameters that have no place in its own cell.
    for (auto* control : soundControls)
        if (auto* knob = dynamic_cast<Knob*> (control))
            if (knob->paramId == "pitchBend")
                knob->attachRange (tree, bendLowCell.paramId, bendHighCell.paramId);

    addCards (fxCards, CardKind::fx, fxControls);
}

void KobandAudioProcessorEditor::markOffFxStages()
{
    // -1 stands for a stage not yet judged. It equals neither 0 nor 1, so the first run goes
    // through each stage and sets its cells, whatever the lamp says; later runs pass over stages
    // whose state has not moved.
    stageLit.resize (fxCards.size(), -1);
    int first = 0;
    for (size_t i = 0; i < fxCards.size(); ++i)
    {
        const int n = (int) fxCards[i].cells.size();
        // Cards of 4 and 3 cells start at controls 0 and 4. The running total is advanced before
        // the early continue below, or the stages after an unchanged one would read the wrong
        // controls.
        const int start = first;
        first += n;

        // A stage whose first control is missing, is not a lamp or has no parameter counts as off.
        auto* lamp = start < fxControls.size() ? dynamic_cast<CardLamp*> (fxControls[start]) : nullptr;
        const bool on = lamp != nullptr && lamp->param != nullptr && lamp->param->getValue() > 0.5f;
        if (stageLit[i] == (on ? 1 : 0))
            continue;
        stageLit[i] = on ? 1 : 0;

        // Starts at 1 to pass over the lamp, which must stay lit and usable as the switch that
        // brings the stage back.
        for (int k = 1; k < n && start + k < fxControls.size(); ++k)
        {
            if (auto* cell = dynamic_cast<koband::FxCell*> (fxControls[start + k]))
            {
                if (cell->off != ! on)
                {
                    cell->off = ! on;
                    cell->offChanged();
                    cell->repaint();
                }
            }
        }
        // The card's frame is painted by the editor and also shows on or off. Before the first
        // layout fxLayout is empty, and there is nothing to repaint.
        if (i < fxLayout.size())
            repaint (fxLayout[i].bounds);
    }
}

//==============================================================================
// Layout

int KobandAudioProcessorEditor::packCards (const std::vector<Group>& groups, juce::OwnedArray<juce::Component>& controls,
                                           juce::Rectangle<int> area, bool place, std::vector<Card>& cards)
{
    // Serves two passes. With place false it works out just the height, and leaves the controls
    // and the cards argument untouched; with place true it also sets the bounds. Measuring is the
    // same in both, so the height that sized the shelf comes from the same widths as the placing.
    std::vector<PackCard> measured;
    measured.reserve (groups.size());
    int index = 0;
    for (const auto& group : groups)
    {
        PackCard card { group.lane, {} };
        for (const auto& cell : group.cells)
        {
            bool isLamp = false;
            // A cell without a control still gets an entry, of width 0, so that the cell numbers
            // the packer returns go on matching those of the group.
            const int width = index < controls.size() ? measureControl (controls[index], cell, processor.apvts, isLamp) : 0;
            card.cells.push_back ({ width, isLamp });
            ++index;
        }
        measured.push_back (std::move (card));
    }

    // The namespace is spelled out because the member function of the same name hides the free one
    // here.
    const auto packed = koband::editor::packCards (measured, area, place);
    if (! place)
        return packed.height;

    cards.assign (groups.size(), Card {});
    // Counts through the controls a second time in the same order. The increment stands in the
    // loop header, so a cell passed over by continue still uses up its number.
    index = 0;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto& placed = packed.cards[g];
        cards[g].bounds = placed.bounds;
        cards[g].title = groups[g].name;
        for (size_t c = 0; c < groups[g].cells.size(); ++c, ++index)
        {
            if (index >= controls.size())
                continue;
            controls[index]->setBounds (placed.cells[c]);
            // The card remembers its lamp for paint(), which reads from it whether the card is
            // drawn on or off. A card without a lamp keeps a null pointer.
            if ((int) c == placed.lampCell)
                cards[g].lamp = dynamic_cast<CardLamp*> (controls[index]);
        }
    }
    return packed.height;
}

void KobandAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    std::vector<Card> unused;
    // Both views are measured, at one width, and the taller sets the height: 180 for sound and 150
    // for fx give a shelf for 180. Switching views then moves nothing else in the window.
    const int measureWidth = shelfMeasureWidth (w);
    const int soundHeight = packCards (soundViewCards, soundControls, { 0, 0, measureWidth, 0 }, false, unused);
    const int fxHeight = packCards (fxCards, fxControls, { 0, 0, measureWidth, 0 }, false, unused);

    const auto mixFont = mixRowFont();
    const auto l = layoutWindow (w, h, std::max (soundHeight, fxHeight), ceilWidth (mixFont, mixLabelAText),
                                 ceilWidth (mixFont, mixLabelBText));

    voiceMeterView.setBounds (l.voiceMeter);
    outputMeterView.setBounds (l.outputMeter);
    headerArea = l.header;
    wordmarkArea = l.wordmark;
    sampleSlot.setBounds (l.sampleSlot);
    presetBar.setBounds (l.presetBar);

    // The button is a child of the editor but sits in a slot of the preset bar, so the slot is
    // shifted by the bar's position. This has to follow the bar's own setBounds. If the bar has no
    // such region, the button gets an empty rectangle and does not show.
    if (pianoButton != nullptr)
    {
        juce::Rectangle<int> slot;
        for (const auto& reg : presetBar.regions)
            if (reg.region == PresetBar::Region::pianoSlot)
                slot = reg.bounds + presetBar.getPosition();
        pianoButton->setBounds (slot);
    }

    fxStripArea = l.fxStrip;
    if (fxBar != nullptr)
        fxBar->setBounds (l.fxStrip);

    shelfArea = l.shelf;
    // Both views are placed, the hidden one too, so setShelfView() can switch by visibility alone
    // without a new layout.
    packCards (soundViewCards, soundControls, l.shelfInner, true, soundLayout);
    packCards (fxCards, fxControls, l.shelfInner, true, fxLayout);
    for (auto* control : soundControls)
        control->setVisible (! fxView);
    for (auto* control : fxControls)
        control->setVisible (fxView);

    mixRowArea = l.mixRow;
    envelopeA.setBounds (l.envelopeA);
    envelopeB.setBounds (l.envelopeB);
    padA.setBounds (l.padA);
    padB.setBounds (l.padB);
    dragOut.setBounds (l.dragOut);
    mixLabelAArea = l.mixLabelA;
    crossfader.setBounds (l.crossfader);
    mixLabelBArea = l.mixLabelB;
    mixPercentArea = l.mixPercent;

    if (presetBrowser != nullptr)
        presetBrowser->setBounds (getLocalBounds());

    // The backdrop of the old size goes; the next paint renders the new one, so a window dragged through
    // many sizes between two paints renders it once.
    backdrop = juce::Image();
}

void KobandAudioProcessorEditor::setShelfView (bool fx)
{
    // The bar is brought into line even when the shelf already shows the wanted view, so the two
    // cannot disagree after the early return below.
    if (fxBar != nullptr)
    {
        const auto view = fx ? koband::FxBar::View::fx : koband::FxBar::View::sound;
        if (fxBar->view != view)
        {
            fxBar->view = view;
            fxBar->repaint();
        }
    }
    if (fx == fxView)
        return;

    fxView = fx;
    if (fx)
    {
        // -1 means that no card is selected. Entering the fx view turns it into 0, the first
        // stage, while a stage picked beforehand, say 2, stays selected.
        selectedFxCard = std::max (selectedFxCard, 0);
        if (fxBar != nullptr && fxBar->selectedStage != selectedFxCard)
        {
            fxBar->selectedStage = selectedFxCard;
            fxBar->repaint();
        }
    }
    else
    {
        selectedFxCard = -1;
    }

    for (auto* control : soundControls)
        control->setVisible (! fx);
    for (auto* control : fxControls)
        control->setVisible (fx);
    // Card frames and titles belong to the editor's own painting, so swapping the controls is not
    // enough to change what the shelf shows.
    repaint();
}

//==============================================================================
// Painting

void KobandAudioProcessorEditor::rebuildBackdrop()
{
    // With no area there is nothing to render. The image stays null, and paint() tries again next
    // time.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    std::vector<painting::Panel> panels { { headerArea, 10.0f }, { shelfArea, 14.0f }, { fxStripArea, 10.0f } };
    for (auto* pane : { &envelopeA, &envelopeB })
        if (pane->isVisible())
            panels.push_back ({ pane->getBounds(), 14.0f });

    // The backdrop is rendered at the display's scale so that it stays sharp. A factor below 1,
    // such as 0.8, is raised to 1, so the image is not made coarser than the window's own units.
    const float scale = std::max ((float) juce::Component::getApproximateScaleFactorForComponent (this), 1.0f);
    backdrop = painting::renderBackdrop (getWidth(), getHeight(), scale, panels);
    ++backdropBuilds;
}

void KobandAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (backdrop.isNull())
        rebuildBackdrop();
    if (backdrop.isValid())
    {
        // An image of the window's own size is copied as it is. A finer one is shrunk to fit: 1600
        // pixels across a window 800 wide are drawn at a factor of 0.5.
        if (backdrop.getWidth() == getWidth() && backdrop.getHeight() == getHeight())
            g.drawImageAt (backdrop, 0, 0);
        else
            g.drawImageTransformed (backdrop, juce::AffineTransform::scale ((float) getWidth() / (float) backdrop.getWidth(),
                                                                            (float) getHeight() / (float) backdrop.getHeight()));
    }

    painting::paintWordmark (g, wordmarkArea);

    const auto& cards = fxView ? fxLayout : soundLayout;
    for (const auto& card : cards)
    {
        // A card without a lamp cannot be switched off and is painted as on. One whose lamp has no
        // parameter is painted as off, as in markOffFxStages().
        const bool on = card.lamp == nullptr || (card.lamp->param != nullptr && card.lamp->param->getValue() > 0.5f);
        if (g.clipRegionIntersects (card.bounds))
            painting::paintCard (g, card.bounds, card.title, card.lamp != nullptr, on);
    }

    // The selection may be set before fxLayout has been filled, hence the test against its size.
    if (fxView && selectedFxCard >= 0 && selectedFxCard < (int) fxLayout.size())
        painting::paintSelectedCardOutline (g, fxLayout[(size_t) selectedFxCard].bounds);

    if (mixRowArea.getWidth() > 0 && mixRowArea.getHeight() > 0)
        painting::paintMixRow (g, mixLabelAArea, mixLabelBArea, mixPercentArea, crossfader.getValue());
}

//==============================================================================
// The refresh tick

void KobandAudioProcessorEditor::displayRefreshed (double nowMs)
{
    constexpr double tickMs = 33.0;
    // The first display refresh takes over from the timer for good. Setting the due time to now
    // lets this same call run a tick, so the change of source leaves no gap.
    if (isTimerRunning())
    {
        stopTimer();
        nextTickMs = nowMs;
    }
    // At 60 Hz refreshes come about 16.7 ms apart: with ticks due at 0, 33 and 66, those at 0,
    // 33.3 and 66.7 run a tick and the ones between return here.
    if (nowMs < nextTickMs)
        return;
    // Due times advance by whole ticks, so at any display rate the ticks average 33 ms apart, each on the
    // first refresh at or after its time; after a stall the next tick is a whole tick away.
    nextTickMs += tickMs;
    // A refresh at 200 for a tick that was due at 33 first gives 66, which is already past, so the
    // next becomes 233. The missed ticks are not made up for in a burst.
    if (nextTickMs <= nowMs)
        nextTickMs = nowMs + tickMs;
    timerCallback();
}

void KobandAudioProcessorEditor::timerCallback()
{
    ++ticksRun;
    // Edits made since the last tick go into the undo step that is open now, before a later press opens
    // another: the tree's own flush can wait up to half a second. Only when a value moved, as copying the
    // tree costs more than the rest of an idle tick.
    if (parameterWatch.changed (processor.getParameters()))
        processor.flushParameterTree();
    // A sample the user picked or dropped becomes an undo step once it has loaded; not while a button is held,
    // which could be in the middle of a drag that must stay one step.
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        recordUserSampleChange (processor);

    flashes.tick (processor.hitCounter.load(), processor.soloMode.load());
    for (auto [pad, level] : { std::pair<TriggerPad*, float> { &padA, flashes.flashA }, { &padB, flashes.flashB } })
    {
        // pad->flash holds the level last painted, not the last one computed, so the small steps
        // of a slow fade add up until they are worth a repaint.
        if (std::abs (level - pad->flash) >= PadFlashes::repaintStep)
        {
            pad->flash = level;
            pad->repaint();
        }
    }

    if (fxBar != nullptr)
    {
        // Packs the stages into one number, bit i for stage i, so that a single comparison finds a
        // change: stages 0 and 2 on give 1 + 4 = 5. An id without a parameter leaves its bit at 0.
        int bits = 0;
        for (int i = 0; i < fxBar->ids.size(); ++i)
            if (auto* param = processor.apvts.getParameter (fxBar->ids[i]))
                if (param->getValue() > 0.5f)
                    bits |= 1 << i;
        if (bits != fxBar->onBits)
        {
            fxBar->onBits = bits;
            fxBar->repaint();
        }
    }

    markOffFxStages();

    {
        // Just the pointer is copied under the lock, which is let go before the preview starts
        // work, so whoever else needs sampleMutex is not kept waiting for it.
        koband::SampleData::Ptr sample;
        {
            const juce::ScopedLock sl (processor.sampleMutex);
            sample = processor.currentSample;
        }
        wholeHitPreview.refresh (processor.apvts, sample, processor.sampleVersion.load());
    }

    // Comes after the preview's refresh, because both envelope views were given a pointer to
    // wholeHitPreview and should find it up to date.
    envelopeB.refresh();

    // The version is read before the status and the sample. If it rises after this read, the next
    // tick sees a difference again and shows the newer state, so the order should not be turned
    // round.
    const int version = (int) processor.sampleVersion.load();
    if (version != lastSampleVersion)
    {
        lastSampleVersion = version;
        showNote ({});
        KobandAudioProcessor::SampleStatus status;
        koband::SampleData::Ptr sample;
        {
            const juce::ScopedLock sl (processor.sampleMutex);
            status = processor.sampleStatus;
        }
        if (status.name != sampleSlot.sampleName || status.message != sampleSlot.message
            || status.isError != sampleSlot.isError)
        {
            sampleSlot.sampleName = status.name;
            sampleSlot.message = status.message;
            sampleSlot.isError = status.isError;
            sampleSlot.repaint();
        }
        {
            const juce::ScopedLock sl (processor.sampleMutex);
            sample = processor.currentSample;
        }
        // Without a sample the duration is an empty text, which also wipes the one shown for the
        // sample before.
        const auto duration = sample != nullptr ? durationText (sample->buffer.getNumSamples(), sample->sampleRate)
                                                : juce::String();
        if (duration != sampleSlot.duration)
        {
            sampleSlot.duration = duration;
            sampleSlot.repaint();
        }
    }

    if (processor.autosaveProblem != sampleSlot.problem)
    {
        sampleSlot.problem = processor.autosaveProblem;
        sampleSlot.repaint();
    }

    // Stands after the flush and the recorded sample step above, both of which can change what
    // undo offers, so the buttons are right within the same tick.
    refreshHeader();
    envelopeA.refresh();
    voiceMeterView.refresh();
    outputMeterView.refresh();
}

void KobandAudioProcessorEditor::refreshHeader()
{
    auto& presets = processor.presetManager;
    // The list is brought up to date before firstNamed() looks in it; otherwise a preset just
    // saved could be shown with the wrong category.
    presetList.refresh();
    const auto name = presets.currentName();
    const auto category = presetCategory (name, presetList.firstNamed (name));
    const bool modified = isPresetModified (processor.getParameters(), presets.baseline);
    // The bar's own fields double as the record of what was last shown. An idle tick finds them
    // equal and paints nothing.
    if (name != presetBar.presetName || category != presetBar.category || modified != presetBar.modified)
    {
        presetBar.presetName = name;
        presetBar.category = category;
        presetBar.modified = modified;
        presetBar.repaint();
    }

    const bool canUndo = processor.undoManager.canUndo(), canRedo = processor.undoManager.canRedo();
    if (canUndo != presetBar.canUndo || canRedo != presetBar.canRedo)
    {
        presetBar.canUndo = canUndo;
        presetBar.canRedo = canRedo;
        presetBar.repaint();
    }

    const int solo = processor.soloMode.load();
    if (solo != presetBar.soloLayer)
    {
        presetBar.soloLayer = solo;
        presetBar.repaint();
    }
}

//==============================================================================
// Commands

void KobandAudioProcessorEditor::stepPreset (int delta) { presetCommands::stepPreset (processor, delta); }
void KobandAudioProcessorEditor::undo() { undoLastStep (processor); }
void KobandAudioProcessorEditor::redo() { redoLastStep (processor); }

void KobandAudioProcessorEditor::setSolo (int layer)
{
    // The new state depends on the present one as well as on the button pressed. The bar is not
    // touched here: refreshHeader() reads soloMode on the next tick and shows it.
    processor.soloMode.store (soloAfterPress (processor.soloMode.load(), layer));
}

void KobandAudioProcessorEditor::audition (int layer)
{
    // Velocity and layer are written before the flag, so a thread that finds triggerPending set
    // also finds the values that belong to it. Raising the flag first could play a hit with the
    // settings of the last one.
    processor.triggerVelocity = 1.0f;
    processor.triggerSolo = layer;
    processor.triggerPending.store (true);
    // Layer 0 is the whole hit, as used after picking a preset, and has no pad to light. 1 and 2
    // are the two pads.
    if (layer > 0)
        flashes.padPressed (layer);
}

juce::Rectangle<int> KobandAudioProcessorEditor::presetBarRegionOnScreen (PresetBar::Region region) const
{
    for (const auto& reg : presetBar.regions)
        if (reg.region == region)
            return presetBar.localAreaToGlobal (reg.bounds);
    // Two equal corners make an empty rectangle at the bar's top left, so a menu still opens near
    // the bar when the region is not found.
    return { presetBar.localPointToGlobal (juce::Point<int>()), presetBar.localPointToGlobal (juce::Point<int>()) };
}

//------------------------------------------------------------------------------
// The sample menu

void KobandAudioProcessorEditor::showSampleMenu()
{
    // The names are copied into the callback, so the number the menu returns is looked up in the
    // very list the menu was built from.
    const auto names = koband::factorySamples::names();
    juce::String current;
    {
        // The name is copied out under the lock, which is released before the menu is built and
        // shown.
        const juce::ScopedLock sl (processor.sampleMutex);
        current = processor.sampleStatus.name;
    }

    toPopupMenu (sampleMenu::build (names, current))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sampleSlot).withMinimumWidth (sampleSlot.getWidth()),
                        [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this), names] (int result)
                        {
                            if (auto* editor = safe.getComponent())
                                editor->handleSampleMenuResult (result, names);
                        });
}

void KobandAudioProcessorEditor::handleSampleMenuResult (int result, const juce::StringArray& names)
{
    const auto choice = sampleMenu::choiceFor (result, names);
    switch (choice.kind)
    {
        case sampleMenu::Choice::Kind::nothing: break;
        case sampleMenu::Choice::Kind::clear: clearSampleUndoably (processor); break;
        case sampleMenu::Choice::Kind::browse: browseForSample(); break;
        case sampleMenu::Choice::Kind::factory: loadFactorySample (choice.name); break;
    }
}

void KobandAudioProcessorEditor::loadFactorySample (const juce::String& name)
{
    const auto file = koband::factorySamples::fileFor (name);
    if (file.existsAsFile())
    {
        loadSampleUndoably (processor, file);
        return;
    }
    // The file could not be written out. Asking the loader for it tries again, and when that fails too the
    // sample slot says why while the current sample keeps playing.
    if (name.isNotEmpty())
        loadSampleUndoably (processor, koband::factorySamples::folder().getChildFile (name));
}

void KobandAudioProcessorEditor::browseForSample()
{
    // Kept in a member because the dialog runs on after this function returns, and destroying the
    // chooser would close it. Opening another replaces the one before.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a sample for the attack layer", juce::File(),
                                                       sampleMenu::filePatterns, true, false, nullptr);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this)] (const juce::FileChooser& chooser)
                              {
                                  auto* editor = safe.getComponent();
                                  // A cancelled dialog yields an empty file, which does not exist,
                                  // so the test below covers cancelling as well as a file that has
                                  // gone.
                                  const auto file = chooser.getResult();
                                  if (editor != nullptr && file.existsAsFile())
                                      loadSampleUndoably (editor->processor, file);
                              });
}

//------------------------------------------------------------------------------
// Saving and the preset browser

void KobandAudioProcessorEditor::showSaveMenu()
{
    const bool defaultExists = processor.presetManager.defaultPresetFile().existsAsFile();
    toPopupMenu (presetCommands::saveMenu (defaultExists))
        .showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (presetBarRegionOnScreen (PresetBar::Region::save)),
                        [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this)] (int result)
                        {
                            if (auto* editor = safe.getComponent())
                                editor->handleSaveMenuResult (result);
                        });
}

void KobandAudioProcessorEditor::handleSaveMenuResult (int result)
{
    auto& presets = processor.presetManager;
    switch (result)
    {
        case presetCommands::saveAs: promptSavePreset (presetCommands::promptInitialName (presets)); break;
        case presetCommands::saveDefault:
        {
            const auto problem = presetCommands::saveAsDefault (processor);
            // An empty text means success. showProblem is tested too, since calling an empty
            // std::function throws.
            if (problem.isNotEmpty() && showProblem)
                showProblem ("Default not saved", problem, {});
            break;
        }
        case presetCommands::resetDefault: presets.resetDefault(); break;
        case presetCommands::showFolder: presetCommands::showPresetsFolder (presets); break;
        default: break;
    }
}

void KobandAudioProcessorEditor::promptSavePreset (const juce::String& initialText)
{
    savePrompt = std::make_unique<SavePrompt> (initialText, this);
    // Holds a reference to the preset manager, not a copy, so a name is checked against the
    // presets as they are while the user types. The processor outlives its editor, which keeps the
    // reference valid.
    savePrompt->checkName = [&presets = processor.presetManager] (const juce::String& typed)
    { return presetCommands::nameProblem (presets, typed); };
    savePrompt->setLookAndFeel (lookAndFeel.get());
    addAndMakeVisible (*savePrompt);
    savePrompt->setCentrePosition (getWidth() / 2, getHeight() / 2);

    auto* prompt = savePrompt.get();
    // The last argument, false, tells JUCE not to delete the prompt when it is dismissed:
    // savePrompt owns it, and a second deletion would follow. The callback watches the editor and
    // the prompt separately, as either may be gone by the time it runs.
    savePrompt->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this),
                                      safePrompt = juce::Component::SafePointer<SavePrompt> (prompt)] (int result)
                                     {
                                         if (auto* editor = safe.getComponent())
                                             if (auto* p = safePrompt.getComponent())
                                                 editor->handlePromptResult (p, result);
                                     }),
                                 false);

    // JUCE focuses the prompt's first button; the name field takes the keys (and keeps them, see SavePrompt).
    if (auto* field = savePrompt->nameField())
        field->grabKeyboardFocus();
}

void KobandAudioProcessorEditor::handlePromptResult (SavePrompt* prompt, int result)
{
    const auto* field = prompt->nameField();
    // The text is copied before the prompt is destroyed, because the message about a failed save
    // may bring it back much later.
    const auto typed = field != nullptr ? field->getText() : juce::String();
    const auto outcome = presetCommands::saveFromPrompt (processor, result, typed);
    if (outcome.saved)
        presetList.invalidate();

    // The prompt goes on a later message, never inside its own callback.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this), prompt]
                                     {
                                         // The raw pointer is compared and not followed. If
                                         // another prompt has taken its place by then, that one
                                         // stays open.
                                         if (auto* editor = safe.getComponent())
                                             if (editor->savePrompt.get() == prompt)
                                                 editor->savePrompt.reset();
                                     });

    if (outcome.keepPrompt && showProblem)
    {
        // Say why, then bring the prompt back with the name as typed.
        showProblem ("Preset not saved", outcome.problem,
                     [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this), typed]
                     {
                         if (auto* editor = safe.getComponent())
                             editor->promptSavePreset (typed);
                     });
    }
}

void KobandAudioProcessorEditor::showPresetMenu()
{
    // The same button opens and closes the browser: a press while it is open closes it.
    if (presetBrowser != nullptr)
    {
        closeBrowser();
        return;
    }

    auto& presets = processor.presetManager;
    const auto entries = presets.entries();
    const auto& factory = koband::presets::factory();

    std::vector<PresetBrowser::Item> items;
    items.reserve (entries.size());
    juce::StringArray categories { "All", "Favourites" };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // A preset counts as available unless it is a factory preset that names content the
        // library does not have. The index is checked against the factory list before it is used
        // there.
        bool available = true;
        if (entry.factory && entry.index >= 0 && entry.index < (int) factory.size()
            && factory[(size_t) entry.index].content.isNotEmpty())
            available = koband::content::has (factory[(size_t) entry.index].content);
        // Each item carries its position in entries, which is the number that comes back through
        // onPick. The category is then read from the stored item, so both factory categories and
        // the user's own heading are listed once, in the order first met.
        items.push_back ({ entry.name, entry.factory ? entry.category : juce::String ("Your presets"), (int) i, available });
        categories.addIfNotAlreadyThere (items.back().category);
    }

    presetBrowser = std::make_unique<PresetBrowser>();
    presetBrowser->isFavourite = [this] (const juce::String& name) { return processor.presetManager.isFavourite (name); };
    presetBrowser->toggleFavourite = [this] (const juce::String& name) { processor.presetManager.toggleFavourite (name); };
    // Captures a copy of the entries, so that an index picked later still means the same preset
    // even if the manager's list has changed while the browser was open.
    presetBrowser->onPick = [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this), entries] (int index)
    {
        if (auto* editor = safe.getComponent())
            editor->pickPreset (entries, index);
    };
    presetBrowser->onClose = [this] { closeBrowser(); };
    addAndMakeVisible (*presetBrowser);
    presetBrowser->setBounds (getLocalBounds());

    // The items, current name and categories are in place before refilter() and
    // recountCategories() run. The search for the current row below reads visible, and so has to
    // follow them.
    presetBrowser->items = std::move (items);
    presetBrowser->currentName = presets.currentName();
    presetBrowser->categories = categories;
    presetBrowser->refilter (false);
    presetBrowser->recountCategories();

    // Rows go through visible to reach an item: with visible holding 4 and 7, row 1 is item 7. The
    // loop does not stop at a match, so among presets of the same name the last one shown is
    // selected.
    for (int row = 0; row < (int) presetBrowser->visible.size(); ++row)
        if (presetBrowser->items[(size_t) presetBrowser->visible[(size_t) row]].name == presetBrowser->currentName)
            presetBrowser->selectedRow = row;
    if (presetBrowser->selectedRow >= 0)
        presetBrowser->scrollRowIntoView (presetBrowser->selectedRow);

    presetBrowser->search.grabKeyboardFocus();
}

void KobandAudioProcessorEditor::pickPreset (const std::vector<PresetManager::Entry>& entries, int index)
{
    if (index < 0 || index >= (int) entries.size())
        return;

    // Has a name so that it lives until the function returns and spans both the preset and its
    // sample; an unnamed temporary would be gone before the next line.
    const SampleCommand command (processor);
    // apply() runs first, as the argument, and what it returns is handed on to deal with the
    // preset's sample.
    applyPresetSampleUndoably (processor, processor.presetManager.apply (entries[(size_t) index]));
    audition (0);
    refreshHeader();
    // Picking leaves the browser open, so that several presets can be tried in a row. Just its
    // mark for the current preset is updated.
    if (presetBrowser != nullptr)
    {
        presetBrowser->currentName = processor.presetManager.currentName();
        presetBrowser->rows.repaint();
    }
}

//------------------------------------------------------------------------------
// Dice

int KobandAudioProcessorEditor::diceParts() const { return dice::partsOf (processor.apvts.state); }

void KobandAudioProcessorEditor::showDiceMenu()
{
    // The parts as they stood when the menu opened travel with the callback, so a ticked or
    // unticked entry is worked out from what the user saw and not from a later state.
    const int parts = diceParts();
    toPopupMenu (dice::menu (parts))
        .showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetBar)
                            .withTargetScreenArea (presetBarRegionOnScreen (PresetBar::Region::dice)),
                        [safe = juce::Component::SafePointer<KobandAudioProcessorEditor> (this), parts] (int result)
                        {
                            if (auto* editor = safe.getComponent())
                                editor->handleDiceMenuResult (result, parts);
                        });
}

void KobandAudioProcessorEditor::handleDiceMenuResult (int result, int partsAtOpening)
{
    const auto choice = dice::choiceFor (result, partsAtOpening);
    // A change of parts is stored without rolling. A dismissed menu brings neither parts nor a
    // roll, and nothing happens.
    if (choice.parts.has_value())
        dice::setParts (processor.apvts.state, *choice.parts);
    else if (choice.roll)
        rollDice();
}

void KobandAudioProcessorEditor::rollDice()
{
    const int parts = diceParts();
    // With no parts chosen there is nothing to roll, so the menu opens to let the user pick some.
    if (parts == 0)
    {
        showDiceMenu();
        return;
    }
    rollDiceOver (koband::presets::factory());
}

void KobandAudioProcessorEditor::rollDiceOver (const std::vector<koband::presets::FactoryPreset>& list)
{
    // The note explains a roll without effect. It stays until the next mouse press or a new sample
    // version clears it through showNote().
    if (dice::roll (processor, random, diceParts(), list) == dice::Outcome::nothingToChange)
        showNote (dice::nothingToChangeNote);
    // Shows a new name, modified mark or undo state at once instead of on the next tick.
    refreshHeader();
}
