#include "engine/SampleLoader.h"
#include "engine/M4aAudioFormat.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace koband
{
namespace
{
// An input stream over a file that is known to be a regular file. Opening never blocks: a FIFO or a device
// with an audio file's name is refused instead of waiting for a writer.
class RegularFileStream : public juce::InputStream
{
public:
    static std::unique_ptr<juce::InputStream> open (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;

        struct stat info {};
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return nullptr;
        }
        return std::unique_ptr<juce::InputStream> (new RegularFileStream (fd, (juce::int64) info.st_size));
    }

    ~RegularFileStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0)
            return false;
        position = newPosition;
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        int total = 0;
        auto* dest = static_cast<char*> (destBuffer);
        while (total < maxBytesToRead)
        {
            const auto got = ::pread (fd, dest + total, (size_t) (maxBytesToRead - total), (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            total += (int) got;
            position += got;
        }
        return total;
    }

private:
    RegularFileStream (int f, juce::int64 s) : fd (f), size (s) {}

    int fd;
    juce::int64 size;
    juce::int64 position = 0;
};

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

SampleLoader::Result failure (const juce::String& error) { return { nullptr, error, false }; }

juce::String readFailure (const juce::String& name)
{
    return name + " could not be read all the way through - it may be truncated.";
}

SampleLoader::Result decodeFrom (juce::AudioFormatReader& reader, const juce::File& file,
                                 const SampleLoader::StopCheck& stop)
{
    const auto name = file.getFileName();
    const double rate = reader.sampleRate;
    if (rate <= 0.0)
        return failure (name + " reports no sample rate.");
    if (! std::isfinite (rate) || rate > SampleLoader::maxSampleRate)
        return failure (readFailure (name));

    const juce::int64 length = reader.lengthInSamples;
    if (length <= 1)
        return failure (name + " contains no audio.");

    if (reader.numChannels > (unsigned int) SampleLoader::maxChannels)
        return failure (readFailure (name));
    const int channels = std::max (1, (int) reader.numChannels);

    const auto keptFrames = (juce::int64) std::floor (SampleLoader::maxSeconds * rate);
    const juce::int64 frames = std::min (keptFrames, length);

    // Uncompressed audio cannot hold more frames than the file has bytes for; a header that says otherwise
    // belongs to a cut-off or damaged file, whose missing part would otherwise read as silence.
    const bool uncompressed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    if (uncompressed && reader.bitsPerSample > 0 && reader.input != nullptr)
    {
        const juce::int64 bytesPerFrame = (juce::int64) channels * (((juce::int64) reader.bitsPerSample + 7) / 8);
        const juce::int64 available = reader.input->getTotalLength();
        if (available >= 0 && frames > available / bytesPerFrame)
            return failure (readFailure (name));
    }

    juce::AudioBuffer<float> mono (1, (int) frames);
    mono.clear();

    const int chunkFrames = juce::jlimit (256, 16384, (1 << 20) / channels);
    juce::AudioBuffer<float> chunk (channels, chunkFrames);
    const float channelGain = 1.0f / (float) channels;

    for (juce::int64 start = 0; start < frames; start += chunkFrames)
    {
        if (stop && stop())
            return { nullptr, {}, true };

        const int n = (int) std::min ((juce::int64) chunkFrames, frames - start);
        if (! reader.read (chunk.getArrayOfWritePointers(), channels, start, n))
            return failure (readFailure (name));

        for (int ch = 0; ch < channels; ++ch)
            mono.addFrom (0, (int) start, chunk, ch, 0, n, channelGain);
    }

    SampleData::Ptr sample (new SampleData());
    sample->buffer = std::move (mono);
    sample->sampleRate = rate;
    sample->path = file.getFullPathName();
    sample->truncated = keptFrames < length;
    return { sample, {}, false };
}

SampleLoader::Result decode (const juce::File& file, const SampleLoader::StopCheck& stop)
{
    const auto name = file.getFileName();
    if (name.isEmpty())
        return failure ("No sample was chosen.");
    if (! isRegularFile (file))
        return failure (name + " could not be found - it may have been moved or renamed.");

    juce::OwnedArray<juce::AudioFormat> formats;
    formats.add (new juce::WavAudioFormat());
    formats.add (new juce::AiffAudioFormat());
    formats.add (new juce::FlacAudioFormat());
    formats.add (new juce::OggVorbisAudioFormat());
    formats.add (new juce::MP3AudioFormat());
   #if PLINQ_HAVE_FFMPEG
    formats.add (new M4aAudioFormat());
   #endif

    std::unique_ptr<juce::AudioFormatReader> reader;
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;
        auto stream = RegularFileStream::open (file);
        if (stream == nullptr)
            continue;
        reader.reset (format->createReaderFor (stream.release(), true));
        if (reader != nullptr)
            break;
    }

    if (reader == nullptr)
        return failure (name + " isn't an audio format this build can read. WAV, AIFF, FLAC and Ogg always work; "
                               "MP3 and M4A depend on a decoder the operating system provides.");

    return decodeFrom (*reader, file, stop);
}
} // namespace

SampleLoader::Result SampleLoader::load (const juce::File& file, const StopCheck& shouldStop)
{
    try
    {
        return decode (file, shouldStop);
    }
    catch (...)
    {
        // Out of memory for a huge header, or a reader that throws: the file is reported, the loader lives on.
        return failure (readFailure (file.getFileName()));
    }
}

SampleLoader::Result SampleLoader::read (juce::AudioFormatReader& reader, const juce::File& file,
                                         const StopCheck& shouldStop)
{
    try
    {
        return decodeFrom (reader, file, shouldStop);
    }
    catch (...)
    {
        return failure (readFailure (file.getFileName()));
    }
}

juce::String SampleLoader::truncationNotice (const juce::String& name)
{
    return "Using the first " + juce::String (10) + " s of " + name + " - this layer is for the attack.";
}
} // namespace koband
