#include "engine/SampleDecoding.h"
#include "engine/DecodingReader.h"
#include "engine/FfmpegAudioFormats.h"
#include "engine/LibFlacAudioFormat.h"
#include "engine/VorbisFileAudioFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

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
    // JUCE's own FLAC and Ogg Vorbis readers trust every frame to match the stream's header (and read past
    // their buffers when one does not), and cannot tell damage or a chained stream from sound.
    formats.add (new LibFlacAudioFormat());
    formats.add (new VorbisFileAudioFormat());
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

// JUCE's WAV reader hands a WAV that holds Ogg Vorbis to JUCE's Ogg Vorbis reader; it is read as every Ogg
// Vorbis file is instead (the decoder finds the stream's pages inside the file).
std::unique_ptr<juce::AudioFormatReader> readVorbisInWaveAsOgg (std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr || reader->getFormatName() != "Ogg-Vorbis file"
        || dynamic_cast<DecodingReader*> (reader.get()) != nullptr)
        return reader;
    std::unique_ptr<juce::InputStream> stream (reader->input);
    reader->input = nullptr;
    reader.reset();
    if (! stream->setPosition (0))
        return {};
    return std::unique_ptr<juce::AudioFormatReader> (VorbisFileAudioFormat().createReaderFor (stream.release(), true));
}
} // namespace

Outcome checkValues (const float* x, int n) noexcept
{
    static const uint32_t levelBits = []
    {
        uint32_t bits;
        std::memcpy (&bits, &maxLevel, sizeof (bits));
        return bits;
    }();

    // Without the sign bit, the bits of floats order as their magnitudes do; all exponent bits set is an
    // infinity or not a number.
    bool beyond = false;
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        bits &= 0x7fffffffu;
        if (bits >= 0x7f800000u)
            return Outcome::notNumbers;
        beyond = beyond || bits > levelBits;
    }
    return beyond ? Outcome::beyondAudio : Outcome::ok;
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

Outcome outcomeOf (sampleHeaders::Verdict verdict)
{
    using sampleHeaders::Verdict;
    switch (verdict)
    {
        case Verdict::fine: return Outcome::ok;
        case Verdict::notThisFormat: return Outcome::notThisFormat;
        case Verdict::unsupported: return Outcome::unsupported;
        case Verdict::noSoundData: return Outcome::noAudio;
        case Verdict::noRate: return Outcome::noRate;
        case Verdict::stopped: return Outcome::cancelled;
        case Verdict::damaged:
        default: return Outcome::damaged;
    }
}

Opened openReader (const juce::String& formatName, std::unique_ptr<juce::InputStream> stream, const StopCheck& stop)
{
    if (stream == nullptr)
        return {};
    for (auto* format : makeFormats())
    {
        if (format->getFormatName() != formatName)
            continue;

        auto inspection = sampleHeaders::inspect (*stream, formatName, stop);
        if (inspection.verdict != sampleHeaders::Verdict::fine)
            return { nullptr, outcomeOf (inspection.verdict) };
        stream = sampleHeaders::withoutMetadata (std::move (stream), std::move (inspection.padding));

        if (! stream->setPosition (0))
            return {};
        std::unique_ptr<juce::AudioFormatReader> created (format->createReaderFor (stream.release(), true));
        auto reader = readVorbisInWaveAsOgg (std::move (created));
        if (reader == nullptr)
            return {};
        if (inspection.soundFrames >= 0)
            reader->lengthInSamples = std::min (reader->lengthInSamples, inspection.soundFrames);
        return { std::move (reader), Outcome::ok, inspection.soundStart };
    }
    return {};
}

Outcome plan (juce::AudioFormatReader& reader, Plan& result, juce::int64 soundStart)
{
    const double rate = reader.sampleRate;
    if (rate <= 0.0)
        return Outcome::noRate;
    if (! std::isfinite (rate) || rate > maxSampleRate)
        return Outcome::damaged;

    // A compressed stream's header gives its length, if at all, only as it was written or estimated: its frames
    // are decoded to the stream's end instead, up to the frames kept, and read settles the length.
    const bool decodedToItsEnd = dynamic_cast<const DecodingReader*> (&reader) != nullptr;
    const juce::int64 length = decodedToItsEnd ? std::numeric_limits<juce::int64>::max() : reader.lengthInSamples;
    if (length <= 1)
        return Outcome::noAudio;

    if (reader.numChannels > (unsigned int) maxChannels)
        return Outcome::damaged;
    const int channels = std::max (1, (int) reader.numChannels);
    const juce::int64 frames = framesKept (rate, length);

    // Uncompressed audio cannot hold more frames than the file has bytes for after the start of its sound data;
    // a header that says otherwise belongs to a cut-off or damaged file, whose missing part would otherwise read
    // as silence. (The header and any metadata before the sound hold none of its frames.)
    const bool uncompressed = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    if (uncompressed && reader.bitsPerSample > 0 && reader.input != nullptr)
    {
        const juce::int64 bytesPerFrame = (juce::int64) channels * (((juce::int64) reader.bitsPerSample + 7) / 8);
        const juce::int64 total = reader.input->getTotalLength();
        if (total >= 0 && frames > std::max ((juce::int64) 0, total - soundStart) / bytesPerFrame)
            return Outcome::readFailed;
    }

    result = { rate, length, frames, channels };
    return Outcome::ok;
}

Outcome read (juce::AudioFormatReader& reader, Plan& plan, const StopCheck& stop, const FrameSink& sink)
{
    const int channels = plan.channels;
    const int chunkFrames = juce::jlimit (256, 16384, (1 << 20) / channels);
    juce::AudioBuffer<float> chunk (channels, chunkFrames);
    std::vector<float> mono ((size_t) chunkFrames);
    const float channelGain = 1.0f / (float) channels;

    // A compressed stream is read until its decoder ends it, up to the frames kept and one more, which tells
    // whether the stream holds more than is kept.
    auto* stream = dynamic_cast<DecodingReader*> (&reader);
    const juce::int64 toRead = stream != nullptr ? plan.frames + 1 : plan.frames;

    for (juce::int64 start = 0; start < toRead; start += chunkFrames)
    {
        if (stop && stop())
            return Outcome::cancelled;

        const int n = (int) std::min ((juce::int64) chunkFrames, toRead - start);
        chunk.clear();
        if (! reader.read (chunk.getArrayOfWritePointers(), channels, start, n))
            return Outcome::readFailed;

        // The frames of this chunk that are kept: none past the frames planned, none past the stream's end.
        auto end = plan.frames;
        if (stream != nullptr && stream->end() != DecodingReader::End::none)
            end = std::min (end, stream->endFrame());
        const int kept = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, end - start);

        // A value that is not a number would silence the effect chain for good, and one far beyond any sound
        // is not audio either: such a file is refused. Each channel is looked at before the mix could hide it.
        std::fill (mono.begin(), mono.begin() + kept, 0.0f);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto values = checkValues (chunk.getReadPointer (ch), kept);
            if (values != Outcome::ok)
                return values;
            juce::FloatVectorOperations::addWithMultiply (mono.data(), chunk.getReadPointer (ch), channelGain, kept);
        }

        if (kept > 0 && ! sink (mono.data(), kept))
            return Outcome::readFailed;
        if (kept < n)
            break;
    }

    if (stream == nullptr)
        return Outcome::ok;

    // A stream that holds more than the frames kept: whatever comes after them is left unread.
    const auto ended = stream->end();
    if (ended == DecodingReader::End::none || stream->endFrame() > plan.frames)
    {
        plan.length = plan.frames + 1;
        return Outcome::ok;
    }

    plan.frames = plan.length = stream->endFrame();
    if (ended == DecodingReader::End::rateChanged)
        return Outcome::ratesDiffer;
    if (ended == DecodingReader::End::damaged)
    {
        plan.restDamaged = true;
        return plan.frames <= 1 ? Outcome::decodeFailed : Outcome::ok;
    }
    return plan.frames <= 1 ? Outcome::noAudio : Outcome::ok;
}

juce::String message (Outcome outcome, const juce::String& name)
{
    switch (outcome)
    {
        case Outcome::notAudio:
        {
            // Named by what this build opens, so that a file of a readable kind under another extension (an
            // Ogg Vorbis file named .oga) is told which one to use.
            juce::StringArray extensions;
            for (auto* format : makeFormats())
                extensions.addArray (format->getFileExtensions());
            extensions.removeDuplicates (true);
            const auto last = extensions.strings.getLast();
            extensions.remove (extensions.size() - 1);
            return name + " isn't a file type this build opens. It opens " + extensions.joinIntoString (", ")
                   + " and " + last + " files.";
        }
        case Outcome::notThisFormat:
        {
            auto kind = formatFor (name).upToLastOccurrenceOf (" file", false, false).replaceCharacter ('-', ' ');
            return name + " isn't a readable " + (kind.isEmpty() ? juce::String ("audio") : kind)
                   + " file - its header is missing or damaged.";
        }
        case Outcome::noRate: return name + " reports no sample rate.";
        case Outcome::noAudio: return name + " contains no audio.";
        case Outcome::readFailed: return name + " could not be read all the way through - it may be truncated.";
        case Outcome::damaged: return name + " has a damaged header or chunk and can't be read.";
        case Outcome::unsupported:
            return name + " uses a sample encoding this build can't decode. It reads 8, 16, 24 and 32-bit PCM "
                          "and 32-bit float.";
        case Outcome::notNumbers: return name + " holds sample values that are not numbers.";
        case Outcome::ratesDiffer: return name + " changes its sample rate partway through and can't be read.";
        case Outcome::beyondAudio: return name + " holds sample values far beyond any audio level.";
        case Outcome::ok:
        case Outcome::cancelled: return {};
        case Outcome::decodeFailed:
        default: return name + " could not be decoded - it is likely damaged.";
    }
}
} // namespace koband::sampleDecoding
