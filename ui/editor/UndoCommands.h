#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <optional>

#include "plugin/PluginProcessor.h"

// Undo and redo as the editor runs them, and sample changes (the user's own and a preset's) as undoable steps.
// The parameter tree records parameter changes in the undo manager only when it flushes them, so every
// command here flushes first: an undo then takes back exactly the last step, never an edit still waiting
// to be recorded.
//
// A file the user picks or drops becomes an undo step only once it has taken effect: a file the loader refuses,
// or one superseded by a later request before it was loaded, leaves the history as it was. Undo brings back
// the sample that was current at the moment the change took effect, whatever was still loading when the
// change was asked for.
namespace koband::editor
{
void undoLastStep (KobandAudioProcessor& processor);
void redoLastStep (KobandAudioProcessor& processor);

// Asks for a preset's sample (KobandAudioProcessor::applyPresetSample) as a step of the undo transaction that
// is open, so that undoing the preset change also brings back the sample that was there before. Does nothing
// when the result holds no value. Open the preset's transaction inside a SampleCommand.
void applyPresetSampleUndoably (KobandAudioProcessor& processor, const std::optional<juce::File>& sample);

// The user's own sample changes, each an undo step of its own: a file picked or dropped (the current sample
// keeps playing when the file cannot be read, and then there is no step) and clearing layer B. Edits the tree
// has not recorded yet go into the step before.
void loadSampleUndoably (KobandAudioProcessor& processor, const juce::File& file);
void clearSampleUndoably (KobandAudioProcessor& processor);

// Makes the user's last picked or dropped file an undo step once it has taken effect, and forgets it once it
// is known never to. With `evenIfLoading`, a file still being loaded becomes a step as well (Undo then takes
// it back before it lands). The editor calls this on its refresh tick while no mouse button is held, so a
// gesture in progress is never split.
void recordUserSampleChange (KobandAudioProcessor& processor, bool evenIfLoading = false);

// Holds sample publication back for the length of an undoable command, after recording the user's last sample
// change if it took effect: no load can land between the command's look at the history and its own step.
// Commands that open an undo transaction of their own (preset loads, Dice) run inside one.
class SampleCommand
{
public:
    explicit SampleCommand (KobandAudioProcessor& processor, bool evenIfLoading = false);

private:
    const juce::ScopedLock publishing;
};

// The undoable sample change: perform asks for the new sample (except the first time, for a change asked for
// already), undo asks for the sample it replaced (or clears to its status when there was none). Undo of a
// change that is still loading abandons the load; of one that never took effect, changes nothing.
class SampleChangeAction : public juce::UndoableAction
{
public:
    enum class Kind
    {
        preset, // the preset's sample, as applyPresetSample asks for it
        file,   // a file; the current sample stays when it cannot be read
        clear   // no sample and no message
    };

    // A change still to be made.
    SampleChangeAction (KobandAudioProcessor& processor, Kind kind, const juce::File& sample = {});
    // A change asked for already, by this request.
    SampleChangeAction (KobandAudioProcessor& processor, Kind kind, const juce::File& sample,
                        std::shared_ptr<KobandAudioProcessor::SampleRequest> request);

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
    bool madeAlready = false;
    std::shared_ptr<KobandAudioProcessor::SampleRequest> request; // the last time it was made

};
} // namespace koband::editor
