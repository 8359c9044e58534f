#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <optional>

#include "plugin/PluginProcessor.h"

// Undo and redo as the editor runs them, and sample changes (the user's own and a preset's) as undoable steps.
// The parameter tree records parameter changes in the undo manager only when it flushes them, so every
// command here flushes first: an undo then takes back exactly the last step, never an edit still waiting
// to be recorded.
namespace koband::editor
{
void undoLastStep (KobandAudioProcessor& processor);
void redoLastStep (KobandAudioProcessor& processor);

// Asks for a preset's sample (KobandAudioProcessor::applyPresetSample) as a step of the undo transaction that
// is open, so that undoing the preset change also brings back the sample that was there before. Does nothing
// when the result holds no value.
void applyPresetSampleUndoably (KobandAudioProcessor& processor, const std::optional<juce::File>& sample);

// The user's own sample changes, each an undo step of its own: a file picked or dropped (the current sample
// keeps playing when the file cannot be read) and clearing layer B. Edits the tree has not recorded yet go
// into the step before.
void loadSampleUndoably (KobandAudioProcessor& processor, const juce::File& file);
void clearSampleUndoably (KobandAudioProcessor& processor);

// The undoable sample change: perform asks for the new sample, undo asks for the sample that was current
// before (or clears to its status when there was none).
class SampleChangeAction : public juce::UndoableAction
{
public:
    enum class Kind
    {
        preset, // the preset's sample, as applyPresetSample asks for it
        file,   // a file; the current sample stays when it cannot be read
        clear   // no sample and no message
    };

    SampleChangeAction (KobandAudioProcessor& processor, Kind kind, const juce::File& sample = {});

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

private:
    KobandAudioProcessor& processor;
    const Kind kind;
    const juce::File sample;
    // The preset model's notes on why the preset's sample is missing, as they were when the preset was
    // applied: a redo shows the same status as the first time.
    const juce::String missingContent, sampleProblem;
    const bool missingContentSilent;
    juce::String previousPath;
    KobandAudioProcessor::SampleStatus previousStatus;
};
} // namespace koband::editor
