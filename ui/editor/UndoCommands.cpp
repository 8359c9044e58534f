#include "ui/editor/UndoCommands.h"

namespace koband::editor
{
void undoLastStep (KobandAudioProcessor& processor)
{
    processor.flushParameterTree();
    processor.undoManager.undo();
}

void redoLastStep (KobandAudioProcessor& processor)
{
    processor.flushParameterTree();
    processor.undoManager.redo();
}

void applyPresetSampleUndoably (KobandAudioProcessor& processor, const std::optional<juce::File>& sample)
{
    if (! sample.has_value())
        return;
    processor.undoManager.perform (new SampleChangeAction (processor, SampleChangeAction::Kind::preset, *sample));
}

namespace
{
void performAsOwnStep (KobandAudioProcessor& processor, const juce::String& name, SampleChangeAction* action)
{
    // Edits still waiting in the tree belong to the step before the sample change, not to it.
    processor.flushParameterTree();
    processor.undoManager.beginNewTransaction (name);
    processor.undoManager.perform (action);
}
} // namespace

void loadSampleUndoably (KobandAudioProcessor& processor, const juce::File& file)
{
    performAsOwnStep (processor, "Load sample", new SampleChangeAction (processor, SampleChangeAction::Kind::file, file));
}

void clearSampleUndoably (KobandAudioProcessor& processor)
{
    performAsOwnStep (processor, "Clear sample", new SampleChangeAction (processor, SampleChangeAction::Kind::clear));
}

SampleChangeAction::SampleChangeAction (KobandAudioProcessor& p, Kind k, const juce::File& s)
    : processor (p),
      kind (k),
      sample (s),
      missingContent (p.presetManager.missingContent),
      sampleProblem (p.presetManager.sampleProblem),
      missingContentSilent (p.presetManager.missingContentSilent)
{
    const juce::ScopedLock sl (processor.sampleMutex);
    previousPath = processor.samplePath;
    previousStatus = processor.sampleStatus;
}

bool SampleChangeAction::perform()
{
    switch (kind)
    {
        case Kind::preset:
            processor.presetManager.missingContent = missingContent;
            processor.presetManager.sampleProblem = sampleProblem;
            processor.presetManager.missingContentSilent = missingContentSilent;
            processor.applyPresetSample (sample);
            break;
        case Kind::file: processor.requestSampleLoad (sample, false); break;
        case Kind::clear: processor.clearSample ({}); break;
    }
    return true;
}

bool SampleChangeAction::undo()
{
    // Ask for the file again rather than keep the decoded sample alive in the history; a file that has gone
    // meanwhile leaves layer B empty with the loader's message rather than keep the undone preset's sample.
    if (previousPath.isNotEmpty() && juce::File::isAbsolutePath (previousPath))
        processor.requestSampleLoad (juce::File (previousPath), true);
    else
        processor.clearSample (previousStatus.message);
    return true;
}
} // namespace koband::editor
