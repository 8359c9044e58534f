#include "plugin/PluginProcessor.h"
#include "engine/SampleLoader.h"
#include "presets/ContentFolders.h"

// Sample requests and their publication. Decoding runs on loaderPool, one request at a time in the order
// made; publishing holds publishLock, so a clear or a newer request can never be overtaken by an older
// result. The audio thread only ever tries sampleSwapLock.

namespace
{
class SampleDecodeJob : public juce::ThreadPoolJob
{
public:
    SampleDecodeJob (KobandAudioProcessor& p, std::shared_ptr<KobandAudioProcessor::SampleRequest> r, bool clear)
        : juce::ThreadPoolJob ("Sample decode"), processor (p), request (std::move (r)), file (request->file),
          clearOnFailure (clear), generation (request->generation), decodeOptions (p.decodeOptions)
    {
    }

    JobStatus runJob() override
    {
        try
        {
            run();
        }
        catch (...)
        {
            // Nothing may leave the job; the loader's own failures arrive as status messages.
        }

        // A job that ended without saying what became of its request published nothing.
        const juce::ScopedLock publishing (processor.publishLock);
        if (request->outcome == Outcome::pending)
            request->outcome = Outcome::superseded;
        return jobHasFinished;
    }

private:
    using Outcome = KobandAudioProcessor::SampleRequest::Outcome;

    bool superseded() const { return processor.loadGeneration.load() != generation; }

    void run()
    {
        if (shouldExit() || superseded())
            return;

        // Paths are compared as this file system compares them (letter case counts), so a correct factory
        // file is never thrown away for a relocation.
        const auto repaired = koband::repairSamplePath (file);
        const auto& resolved = repaired.file;
        const auto name = resolved.getFileName();

        // The factory samples are compiled in and decode here; every other file decodes in a child process.
        const auto stop = [this] { return shouldExit() || superseded(); };
        // (Only while the file is on disk, so that the path a state or preset keeps names a real file.)
        const auto embedded = resolved.existsAsFile() ? koband::factorySamples::embeddedBytesFor (resolved)
                                                      : koband::factorySamples::EmbeddedBytes {};
        auto result = embedded.data != nullptr
                          ? koband::SampleLoader::loadTrusted (embedded.data, (size_t) embedded.size, resolved, stop)
                          : koband::SampleLoader::load (resolved, stop, decodeOptions);
        if (result.sample == nullptr && repaired.error.isNotEmpty())
            result.error = repaired.error; // a factory sample that could not be written says why

        // The processor is going away, or the decode was abandoned: nothing to publish.
        if (shouldExit() || result.cancelled)
            return;

        const juce::ScopedLock publishing (processor.publishLock);
        if (superseded())
            return;

        KobandAudioProcessor::SampleStatus status;
        if (result.sample != nullptr)
        {
            status.name = name;
            const auto& sample = *result.sample;
            if (sample.restDamaged)
                status.message = koband::SampleLoader::damageNotice (sample.buffer.getNumSamples() / sample.sampleRate);
            else if (sample.truncated)
                status.message = koband::SampleLoader::truncationNotice (name);
            request->replaced = processor.sampleState();
            processor.publishSample (result.sample, result.sample->path, status);
            request->published = { result.sample->path, status };
            request->outcome = Outcome::published;
        }
        else if (clearOnFailure)
        {
            status.message = result.error;
            status.isError = true;
            request->replaced = processor.sampleState();
            processor.publishSample (nullptr, file.getFullPathName(), status);
            request->published = { file.getFullPathName(), status };
            request->outcome = Outcome::published;
        }
        else
        {
            {
                const juce::ScopedLock sl (processor.sampleMutex);
                processor.sampleStatus.message = result.error;
                processor.sampleStatus.isError = true;
            }
            ++processor.sampleVersion;
            request->outcome = Outcome::refused;
        }
    }

    KobandAudioProcessor& processor;
    const std::shared_ptr<KobandAudioProcessor::SampleRequest> request;
    const juce::File file;
    const bool clearOnFailure;
    const int generation;
    const koband::SampleLoader::DecodeOptions decodeOptions;
};
} // namespace

std::shared_ptr<KobandAudioProcessor::SampleRequest> KobandAudioProcessor::requestSampleLoad (const juce::File& file,
                                                                                             bool clearOnFailure)
{
    auto request = std::make_shared<SampleRequest>();
    request->file = file;
    request->generation = ++loadGeneration;
    loaderPool.addJob (new SampleDecodeJob (*this, request, clearOnFailure), true);
    return request;
}

std::shared_ptr<KobandAudioProcessor::SampleRequest> KobandAudioProcessor::clearSample (const juce::String& message)
{
    auto request = std::make_shared<SampleRequest>();
    ++clearsWaiting;
    const juce::ScopedLock publishing (publishLock);
    --clearsWaiting;
    request->generation = ++loadGeneration;
    request->replaced = sampleState();
    request->published = { {}, { {}, message, message.isNotEmpty() } };
    publishSample (nullptr, {}, request->published.status);
    request->outcome = SampleRequest::Outcome::published;
    return request;
}

KobandAudioProcessor::SampleState KobandAudioProcessor::sampleState() const
{
    const juce::ScopedLock sl (sampleMutex);
    return { samplePath, sampleStatus };
}

void KobandAudioProcessor::publishSample (koband::SampleData::Ptr sample, const juce::String& path,
                                          const SampleStatus& status)
{
    const juce::ScopedLock publishing (publishLock);

    {
        const juce::ScopedLock sl (sampleMutex);
        // Growing the keep-alive list is the only step that can fail; it comes first so that a failure
        // leaves everything as it was.
        if (sample != nullptr && ! sampleKeepAlive.contains (sample.get()))
            sampleKeepAlive.add (sample);
        currentSample = sample;
        samplePath = path;
        sampleStatus = status;
    }

    {
        const juce::SpinLock::ScopedLockType sl (sampleSwapLock);
        pendingSample = sample;
        pendingSampleReady = true;
    }

    {
        // Samples that only the list still holds are freed here, on the publishing thread; the one the audio
        // thread plays is held by audioSample and survives.
        const juce::ScopedLock sl (sampleMutex);
        for (int i = sampleKeepAlive.size(); --i >= 0;)
            if (sampleKeepAlive.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
                sampleKeepAlive.remove (i);
    }

    ++sampleVersion;
}

void KobandAudioProcessor::abandonSampleLoads()
{
    const juce::ScopedLock publishing (publishLock);
    ++loadGeneration;
}
