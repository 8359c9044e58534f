#include "engine/SampleDecoding.h"
#include "engine/FfmpegAudioFormats.h"

#include <cmath>
#include <cstring>

namespace koband::sampleDecoding
{
namespace
{
// The formats in the order they are asked, each claiming files by extension.
juce::OwnedArray<juce::AudioFormat> makeFormats()
{
    juce::OwnedArray<juce::AudioFormat> formats;
    formats.add (new juce::WavAudioFormat());
    formats.add (new juce::AiffAudioFormat());
    formats.add (new juce::FlacAudioFormat());
    formats.add (new juce::OggVorbisAudioFormat());
   #if PLINQ_HAVE_FFMPEG
    // JUCE's own MP3 reader assumes 1152 samples per frame and so refuses every MPEG-2 and 2.5 file
    // (16 to 24 kHz); FFmpeg reads them all.
    formats.add (new Mp3AudioFormat());
    formats.add (new M4aAudioFormat());
   #else
    formats.add (new juce::MP3AudioFormat());
   #endif
    return formats;
}
} // namespace

bool allFinite (const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        if ((bits & 0x7f800000u) == 0x7f800000u)
            return false;
    }
    return true;
}

juce::int64 framesKept (double rate, juce::int64 length)
{
    return std::min ((juce::int64) std::floor (maxSeconds * rate), length);
}

juce::String formatFor (const juce::String& fileName)
{
    const juce::File named ("/" + fileName);
    for (auto* format : makeFormats())
        if (format->canHandleFile (named))
            return format->getFormatName();
    return {};
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::String& formatName,
                                                     std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;
    for (auto* format : makeFormats())
        if (format->getFormatName() == formatName)
            return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));
    return nullptr;
}

Outcome plan (juce::AudioFormatReader& reader, Plan& result)
{
    const double rate = reader.sampleRate;
    if (rate <= 0.0)
        return Outcome::noRate;
    if (! std::isfinite (rate) || rate > maxSampleRate)
        return Outcome::readFailed;

    const juce::int64 length = reader.lengthInSamples;
    if (length <= 1)
        return Outcome::noAudio;

    if (reader.numChannels > (unsigned int) maxChannels)
        return Outcome::readFailed;
    const int channels = std::max (1, (int) reader.numChannels);
    const juce::int64 frames = framesKept (rate, length);

    // Uncompressed audio cannot hold more frames than the file has bytes for; a header that says otherwise
    // belongs to a cut-off or damaged file, whose missing part would otherwise read as silence.
    const bool uncompressed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    if (uncompressed && reader.bitsPerSample > 0 && reader.input != nullptr)
    {
        const juce::int64 bytesPerFrame = (juce::int64) channels * (((juce::int64) reader.bitsPerSample + 7) / 8);
        const juce::int64 available = reader.input->getTotalLength();
        if (available >= 0 && frames > available / bytesPerFrame)
            return Outcome::readFailed;
    }

    result = { rate, length, frames, channels };
    return Outcome::ok;
}

Outcome read (juce::AudioFormatReader& reader, const Plan& plan, const StopCheck& stop, const FrameSink& sink)
{
    const int channels = plan.channels;
    const int chunkFrames = juce::jlimit (256, 16384, (1 << 20) / channels);
    juce::AudioBuffer<float> chunk (channels, chunkFrames);
    std::vector<float> mono ((size_t) chunkFrames);
    const float channelGain = 1.0f / (float) channels;

    for (juce::int64 start = 0; start < plan.frames; start += chunkFrames)
    {
        if (stop && stop())
            return Outcome::cancelled;

        const int n = (int) std::min ((juce::int64) chunkFrames, plan.frames - start);
        chunk.clear();
        if (! reader.read (chunk.getArrayOfWritePointers(), channels, start, n))
            return Outcome::readFailed;

        std::fill (mono.begin(), mono.begin() + n, 0.0f);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::addWithMultiply (mono.data(), chunk.getReadPointer (ch), channelGain, n);

        // A value that is not a number would silence the effect chain for good; such a file is refused.
        if (! allFinite (mono.data(), n) || ! sink (mono.data(), n))
            return Outcome::readFailed;
    }
    return Outcome::ok;
}

juce::String message (Outcome outcome, const juce::String& name)
{
    switch (outcome)
    {
        case Outcome::notAudio:
            return name + " isn't an audio format this build can read. WAV, AIFF, FLAC and Ogg always work; "
                          "MP3 and M4A depend on a decoder the operating system provides.";
        case Outcome::noRate: return name + " reports no sample rate.";
        case Outcome::noAudio: return name + " contains no audio.";
        case Outcome::ok:
        case Outcome::cancelled: return {};
        case Outcome::readFailed:
        default: return name + " could not be read all the way through - it may be truncated.";
    }
}
} // namespace koband::sampleDecoding
