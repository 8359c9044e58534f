/*
 * Turns a file, a block of bytes or an open reader into a mono SampleData, or into a Result that
 * holds an error text or the cancelled flag. A file passes checks of its name, type and header and
 * is then decoded in a child process, while bytes and open readers go through decodeHere. Both
 * paths build their sample in finish. The helpers may throw, since each public decoding entry
 * wraps them in a catch-all.
 */
#include "engine/SampleLoader.h"
#include "engine/RegularFileStream.h"
#include "engine/SampleHeaders.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace koband
{
namespace
{
using sampleDecoding::Outcome;

SampleLoader::Result failure (Outcome outcome, const juce::File& file)
{
    // Cancelling leaves the error text empty, as success does, so a caller must look at the flag
    // or the null sample and not at the text alone.
    if (outcome == Outcome::cancelled)
        return { nullptr, {}, true };
    return { nullptr, sampleDecoding::message (outcome, file.getFileName()), false };
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder, pipe or
    // device gives false. So does a path that stat cannot resolve.
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

SampleLoader::Result finish (juce::AudioBuffer<float>&& mono, const sampleDecoding::Plan& plan, const juce::File& file)
{
    SampleData::Ptr sample (new SampleData());
    sample->buffer = std::move (mono);
    sample->sampleRate = plan.rate;
    sample->path = file.getFullPathName();
    // For example, 441000 planned frames of a length of 529200 give true; equal counts give false.
    sample->truncated = plan.frames < plan.length;
    sample->restDamaged = plan.restDamaged;
    return { sample, {}, false };
}

// The whole in-process decode of an open reader: plan, then every planned frame into one mono buffer.
SampleLoader::Result decodeHere (juce::AudioFormatReader& reader, const juce::File& file,
                                 const SampleLoader::StopCheck& stop, juce::int64 soundStart = 0)
{
    sampleDecoding::Plan plan;
    auto outcome = sampleDecoding::plan (reader, plan, soundStart);
    if (outcome != Outcome::ok)
        return failure (outcome, file);

    juce::AudioBuffer<float> mono (1, (int) plan.frames);
    int written = 0;
    outcome = sampleDecoding::read (reader, plan, stop, [&] (const float* frames, int n)
    {
        // Blocks are appended in the order they arrive. Together they must not exceed plan.frames,
        // because copyFrom checks its range only by assertion.
        mono.copyFrom (0, written, frames, n);
        written += n;
        return true;
    });
    if (outcome != Outcome::ok)
        return failure (outcome, file);
    // plan.frames is looked at again after the read: had it dropped from 441000 to 300000, the
    // buffer would shrink to 300000 frames, and the last argument keeps what was decoded.
    mono.setSize (1, (int) plan.frames, true); // the decoder may have run out of file before the header's end
    return finish (std::move (mono), plan, file);
}

SampleLoader::Result decodeFile (const juce::File& file, const SampleLoader::StopCheck& stop,
                                 const SampleLoader::DecodeOptions& options)
{
    const auto name = file.getFileName();
    if (name.isEmpty())
        return { nullptr, "No sample was chosen.", false };
    if (! isRegularFile (file))
        return { nullptr, name + " could not be found - it may have been moved or renamed.", false };

    const auto format = sampleDecoding::formatFor (name);
    if (format.isEmpty())
        return failure (Outcome::notAudio, file);

    // The file can vanish between the check above and this open, so null gets the same message.
    // From here on the header check and the child use this one open stream, not the path.
    auto stream = RegularFileStream::open (file);
    if (stream == nullptr)
        return { nullptr, name + " could not be found - it may have been moved or renamed.", false };

    const auto verdict = sampleHeaders::check (*stream, format, stop);
    if (verdict != sampleHeaders::Verdict::fine)
        return failure (sampleDecoding::outcomeOf (verdict), file);

    auto decoded = decodeChild::decode (stream->getDescriptor(), format, options, stop);
    if (decoded.outcome != Outcome::ok)
        return failure (decoded.outcome, file);

    // The child checks the frames too, but what comes over the pipe is taken as it is only after a look.
    const auto values = sampleDecoding::checkValues (decoded.mono.getReadPointer (0), decoded.mono.getNumSamples());
    if (values != Outcome::ok)
        return failure (values, file);
    return finish (std::move (decoded.mono), decoded.plan, file);
}
} // namespace

SampleLoader::Result SampleLoader::load (const juce::File& file, const StopCheck& shouldStop, const DecodeOptions& options)
{
    try
    {
        return decodeFile (file, shouldStop, options);
    }
    catch (...)
    {
        // Out of memory for a huge header, or a reader that throws: the file is reported, the loader lives on.
        return failure (Outcome::decodeFailed, file);
    }
}

SampleLoader::Result SampleLoader::loadTrusted (const void* data, size_t size, const juce::File& file,
                                                const StopCheck& shouldStop)
{
    try
    {
        // The file is not opened here: its name selects the format and its path is stored in the
        // sample.
        const auto format = sampleDecoding::formatFor (file.getFileName());
        if (format.isEmpty())
            return failure (Outcome::notAudio, file);
        // The false makes the stream read the caller's bytes without a copy, so data must stay
        // valid until this call returns.
        auto opened = sampleDecoding::openReader (format, std::make_unique<juce::MemoryInputStream> (data, size, false),
                                                  shouldStop);
        if (opened.reader == nullptr)
            return failure (opened.outcome, file);
        return decodeHere (*opened.reader, file, shouldStop, opened.soundStart);
    }
    catch (...)
    {
        return failure (Outcome::decodeFailed, file);
    }
}

SampleLoader::Result SampleLoader::read (juce::AudioFormatReader& reader, const juce::File& file,
                                         const StopCheck& shouldStop)
{
    try
    {
        return decodeHere (reader, file, shouldStop);
    }
    catch (...)
    {
        return failure (Outcome::decodeFailed, file);
    }
}

juce::String SampleLoader::truncationNotice (const juce::String& name)
{
    // The 10 is written out here, so a change of maxSeconds needs a change of this text too.
    return "Using the first " + juce::String (10) + " s of " + name + " - this layer is for the attack.";
}

juce::String SampleLoader::damageNotice (double seconds)
{
    // Two decimals are always shown: 1.5 reads as "1.50 s".
    return "Damaged after " + juce::String (seconds, 2) + " s - only the sound before that plays.";
}
} // namespace koband
