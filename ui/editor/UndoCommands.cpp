#include "ui/editor/UndoCommands.h"

namespace koband::editor
{
namespace
{
using SampleState = KobandAudioProcessor::SampleState;
using Outcome = KobandAudioProcessor::SampleRequest::Outcome;

bool sameState (const SampleState& a, const SampleState& b)
{
    return a.path == b.path && a.status.name == b.status.name && a.status.message == b.status.message
           && a.status.isError == b.status.isError;
}

void performAsOwnStep (KobandAudioProcessor& processor, const juce::String& name, SampleChangeAction* action)
{
    // Edits still waiting in the tree belong to the step before the sample change, not to it; and whatever
    // comes after it opens a step of its own.
    processor.flushParameterTree();
    processor.undoManager.beginNewTransaction (name);
    processor.undoManager.perform (action);
    processor.undoManager.beginNewTransaction();
}
} // namespace

SampleCommand::SampleCommand (KobandAudioProcessor& processor, bool evenIfLoading) : publishing (processor.publishLock)
{
    recordUserSampleChange (processor, evenIfLoading);
}

void recordUserSampleChange (KobandAudioProcessor& processor, bool evenIfLoading)
{
    auto& request = processor.userSampleRequest;
    if (request == nullptr)
        return;

    const juce::ScopedLock publishing (processor.publishLock);
    auto outcome = request->outcome;
    if (outcome == Outcome::pending && processor.loadGeneration.load() != request->generation)
        outcome = Outcome::superseded; // its job has not got round to finding out yet
    if (outcome == Outcome::pending && ! evenIfLoading)
        return;

    auto taken = std::move (request);
    if (outcome == Outcome::refused || outcome == Outcome::superseded)
        return;
    // The sample that was already playing, picked again: nothing changed that Undo could take back (a message
    // it cleared from the slot would not come back either).
    if (outcome == Outcome::published && taken->published.path == taken->replaced.path
        && taken->published.status.name == taken->replaced.status.name)
        return;
    const auto file = taken->file;
    performAsOwnStep (processor, "Load sample",
                      new SampleChangeAction (processor, SampleChangeAction::Kind::file, file, std::move (taken)));
}

void undoLastStep (KobandAudioProcessor& processor)
{
    // A file still being loaded is the user's last step: Undo takes it back (its load is superseded).
    const SampleCommand command (processor, true);
    processor.flushParameterTree();
    processor.undoManager.undo();
}

void redoLastStep (KobandAudioProcessor& processor)
{
    const SampleCommand command (processor);
    processor.flushParameterTree();
    processor.undoManager.redo();
}

void applyPresetSampleUndoably (KobandAudioProcessor& processor, const std::optional<juce::File>& sample)
{
    if (! sample.has_value())
        return;
    processor.undoManager.perform (new SampleChangeAction (processor, SampleChangeAction::Kind::preset, *sample));
}

void loadSampleUndoably (KobandAudioProcessor& processor, const juce::File& file)
{
    // The step is made once the loader has published the file (recordUserSampleChange); a request still
    // pending from before is superseded by this one.
    const SampleCommand command (processor);
    processor.flushParameterTree();
    processor.userSampleRequest = processor.requestSampleLoad (file, false);
}

void clearSampleUndoably (KobandAudioProcessor& processor)
{
    const SampleCommand command (processor);
    processor.userSampleRequest.reset(); // a file still being loaded never lands now
    processor.flushParameterTree();
    auto request = processor.clearSample ({});
    if (sameState (request->replaced, request->published))
        return; // there was nothing to clear
    performAsOwnStep (processor, "Clear sample",
                      new SampleChangeAction (processor, SampleChangeAction::Kind::clear, {}, std::move (request)));
}

SampleChangeAction::SampleChangeAction (KobandAudioProcessor& p, Kind k, const juce::File& s)
    : processor (p),
      kind (k),
      sample (s),
      missingContent (p.presetManager.missingContent),
      sampleProblem (p.presetManager.sampleProblem),
      missingContentSilent (p.presetManager.missingContentSilent)
{
}

SampleChangeAction::SampleChangeAction (KobandAudioProcessor& p, Kind k, const juce::File& s,
                                        std::shared_ptr<KobandAudioProcessor::SampleRequest> r)
    : SampleChangeAction (p, k, s)
{
    madeAlready = true;
    request = std::move (r);
}

bool SampleChangeAction::perform()
{
    if (madeAlready)
    {
        madeAlready = false;
        return true;
    }

    switch (kind)
    {
        case Kind::preset:
            processor.presetManager.missingContent = missingContent;
            processor.presetManager.sampleProblem = sampleProblem;
            processor.presetManager.missingContentSilent = missingContentSilent;
            request = processor.applyPresetSample (sample);
            break;
        case Kind::file: request = processor.requestSampleLoad (sample, false); break;
        case Kind::clear: request = processor.clearSample ({}); break;
    }
    return true;
}

bool SampleChangeAction::undo()
{
    if (request == nullptr)
        return true;

    // Settled under the lock: a load cannot land between the look at it and what undo does about it.
    const juce::ScopedLock publishing (processor.publishLock);
    switch (request->outcome)
    {
        case Outcome::published:
        {
            // Ask for the file again rather than keep the decoded sample alive in the history; a file that has
            // gone meanwhile leaves layer B empty with the loader's message rather than keep the undone
            // change's sample.
            const auto& replaced = request->replaced;
            if (replaced.path.isNotEmpty() && juce::File::isAbsolutePath (replaced.path))
                processor.requestSampleLoad (juce::File (replaced.path), true);
            else
                processor.clearSample (replaced.status.message);
            break;
        }
        case Outcome::pending:
            // Still loading: it replaces nothing now.
            if (processor.loadGeneration.load() == request->generation)
                processor.abandonSampleLoads();
            break;
        case Outcome::refused:
        case Outcome::superseded: break; // it never changed anything
    }
    return true;
}
} // namespace koband::editor
