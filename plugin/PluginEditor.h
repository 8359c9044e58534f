#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

#include "presets/FactoryPresets.h"
#include "ui/editor/HeaderRules.h"
#include "ui/editor/PresetListCache.h"
#include "ui/editor/SavePrompt.h"
#include "ui/editor/ShelfTable.h"
#include "ui/look/Crossfader.h"
#include "ui/look/KobandLookAndFeel.h"
#include "ui/look/PianoButton.h"
#include "ui/look/TriggerPad.h"
#include "ui/views/DragOut.h"
#include "ui/views/EdgeMeter.h"
#include "ui/views/EnvelopeView.h"
#include "ui/views/FxBar.h"
#include "ui/views/PresetBar.h"
#include "ui/views/PresetBrowser.h"
#include "ui/views/SampleSlot.h"
#include "ui/views/WaveformPreview.h"

class KobandAudioProcessor;
class CardLamp;

// The main window: the header (wordmark, preset bar with the Piano toggle, sample slot), an edge meter down
// each side, the Layer A and Layer B envelope panes with their audition pads, the A/B mix row with the
// drag-out handle, the control shelf of titled cards (SOUND or FX view) and the FX strip that switches them.
// Every press in the window starts an undo step; an audio file dropped anywhere on it becomes layer B.
class KobandAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::FileDragAndDropTarget,
                                   public juce::Timer
{
public:
    using Cell = koband::editor::ShelfCell;
    using Group = koband::editor::ShelfGroup;

    // A placed card of a view.
    struct Card
    {
        juce::Rectangle<int> bounds;
        juce::String title;
        CardLamp* lamp = nullptr; // the stage lamp of an effect card; not owned
    };

    explicit KobandAudioProcessorEditor (KobandAudioProcessor& processor);
    ~KobandAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;
    // One display refresh: runs the refresh tick when it is due, so ticks stay 33 ms apart on average.
    void displayRefreshed (double nowMs);

    // Removes the preset browser on a later message.
    void closeBrowser();

    // The shelf: the card table, one control per cell, and the dimming of effect stages that are off.
    void buildShelf();
    void markOffFxStages();

    // Layout: packs a view's cards into rows in an area and returns the height they need; with place true it
    // also gives the controls their bounds and rewrites the placed cards.
    int packCards (const std::vector<Group>& groups, juce::OwnedArray<juce::Component>& controls,
                   juce::Rectangle<int> area, bool place, std::vector<Card>& cards);
    void setShelfView (bool fx);
    void rebuildBackdrop();

    void refreshHeader();

    // Commands.
    void stepPreset (int delta);
    void undo();
    void redo();
    void setSolo (int layer);
    void audition (int layer);
    void showSampleMenu();
    void handleSampleMenuResult (int result, const juce::StringArray& names);
    void browseForSample();
    void loadFactorySample (const juce::String& name);
    void showSaveMenu();
    void handleSaveMenuResult (int result);
    void promptSavePreset (const juce::String& initialText);
    void handlePromptResult (SavePrompt* prompt, int result);
    void showPresetMenu();
    void pickPreset (const std::vector<PresetManager::Entry>& entries, int index);
    int diceParts() const;
    void showDiceMenu();
    void handleDiceMenuResult (int result, int partsAtOpening);
    void rollDice();
    // One roll over a list of presets; rollDice rolls over the factory list.
    void rollDiceOver (const std::vector<koband::presets::FactoryPreset>& list);
    // A passing note in the header's status line (the sample slot), until the next mouse press in the window or
    // the next change of the sample.
    void showNote (const juce::String& text);

    // The preset bar's region of a kind in screen coordinates; an empty rectangle at the bar's origin when the
    // bar has none.
    juce::Rectangle<int> presetBarRegionOnScreen (PresetBar::Region region) const;

    KobandAudioProcessor& processor;
    std::unique_ptr<KobandLookAndFeel> lookAndFeel;
    PresetBar presetBar;
    std::unique_ptr<PianoButton> pianoButton;
    juce::Rectangle<int> headerArea, wordmarkArea;
    std::unique_ptr<SavePrompt> savePrompt;
    std::unique_ptr<PresetBrowser> presetBrowser;
    juce::Random random;
    juce::Image backdrop;
    std::vector<Group> soundCards, fxCards, envelopeCardsA, envelopeCardsB, soundViewCards;
    Cell layerMixCell, keyTrackCell, bendLowCell, bendHighCell;
    juce::OwnedArray<juce::Component> soundControls, fxControls;
    std::vector<Card> soundLayout, fxLayout;
    std::unique_ptr<koband::FxBar> fxBar;
    bool fxView = false;
    int selectedFxCard = -1;
    bool viewChangeGuard = false;
    std::vector<int> stageLit;
    WaveformPreview wholeHitPreview;
    EnvelopeView envelopeA, envelopeB;
    Crossfader crossfader;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> crossfaderAttachment;
    juce::Rectangle<int> mixRowArea, mixLabelAArea, mixLabelBArea, mixPercentArea;
    DragOut dragOut;
    EdgeMeter voiceMeterView, outputMeterView;
    TriggerPad padA, padB;
    koband::editor::PadFlashes flashes; // the last pad pressed, the hit counter last seen and both flash levels
    SampleSlot sampleSlot;
    std::unique_ptr<juce::FileChooser> fileChooser;
    int lastSampleVersion = -1;
    juce::Rectangle<int> shelfArea, fxStripArea;
    koband::editor::PresetListCache presetList;
    koband::editor::ParameterWatch parameterWatch;
    int backdropBuilds = 0; // how often the backdrop was rendered; for tests
    int ticksRun = 0;       // how many refresh ticks ran; for tests
    // Shows a problem to the user in a message box over the editor; replaceable in tests.
    std::function<void (const juce::String& title, const juce::String& message, std::function<void()> dismissed)> showProblem;
    // Drives the refresh tick from the window's display refresh once the editor is on screen (see the tick).
    std::unique_ptr<juce::VBlankAttachment> refreshClock;
    double nextTickMs = 0.0;
    juce::TooltipWindow tooltipWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KobandAudioProcessorEditor)
};
