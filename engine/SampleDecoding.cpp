#include "engine/SampleDecoding.h"
#include "engine/DecoderEnd.h"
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

// The input of a reader whose decoder reads the file as it decodes (JUCE's FLAC and Ogg Vorbis readers): a
// read that finds nothing left, or an end-of-file question answered yes, means the decoder has used up the
// file. Neither reader reads further ahead than the block it is filling (libFLAC one frame, JUCE's Ogg reader
// 4096 frames), so the frames the loader asks for after that point are the reader's padding.
//
// While the reader opens, the file can be made to end early (openingEnd): a FLAC whose header gives no length
// is decoded from start to end by JUCE's reader to count its frames, and only the first ten seconds are used.
class EndWatchingStream : public juce::InputStream, public DecoderEnd
{
public:
    EndWatchingStream (std::unique_ptr<juce::InputStream> s, juce::int64 openingEndToUse)
        : source (std::move (s)), openingEnd (openingEndToUse)
    {
    }

    juce::int64 getTotalLength() override
    {
        const auto total = source->getTotalLength();
        return openingEnd >= 0 && total >= 0 ? std::min (total, openingEnd) : total;
    }

    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

    bool isExhausted() override
    {
        const bool exhausted = source->isExhausted() || (openingEnd >= 0 && source->getPosition() >= openingEnd);
        dry = dry || exhausted;
        return exhausted;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (openingEnd >= 0)
            maxBytesToRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxBytesToRead, openingEnd - source->getPosition());
        const int got = maxBytesToRead > 0 ? source->read (destBuffer, maxBytesToRead) : 0;
        dry = dry || got <= 0;
        return got;
    }

    bool hasRunDry() const noexcept override { return dry; }

    // Opening reads the file's end (the Ogg reader finds its length there); only what decoding reads counts,
    // and decoding sees the whole file.
    void forgetOpening() noexcept
    {
        dry = false;
        openingEnd = -1;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 openingEnd;
    bool dry = false;
};

// Where a FLAC file may end while its reader opens: -1 (the whole file) unless the stream information gives
// no length. Then the reader would decode the whole file to count its frames, however long it is; enough of
// the file for a little more than the frames the loader keeps is counted instead. FLAC never takes much more
// room than the samples stored plainly (a verbatim frame adds a header of a few bytes per channel), so the
// metadata blocks, plainly stored samples for the kept frames and a second, a tenth more and 64 KiB hold
// them. A file that does not start with the stream information (an ID3 tag in front, say) is left whole.
juce::int64 flacOpeningEnd (juce::InputStream& in)
{
    uint8_t head[42];
    if (! in.setPosition (0) || in.read (head, (int) sizeof (head)) != (int) sizeof (head)
        || std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0)
        return -1;
    // STREAMINFO after the block's 4-byte header: block sizes (4 bytes), frame sizes (6), then 20 bits of rate,
    // 3 of channels - 1, 5 of bits per sample - 1 and 36 of the total sample count.
    const uint8_t* info = head + 8;
    uint64_t packed = 0;
    for (int i = 10; i < 18; ++i)
        packed = packed << 8 | info[i];
    const auto rate = (double) (packed >> 44);
    const auto channels = (juce::int64) ((packed >> 41) & 0x7) + 1;
    const auto bits = (juce::int64) ((packed >> 36) & 0x1f) + 1;
    const auto total = (juce::int64) (packed & ((uint64_t (1) << 36) - 1));
    if (total != 0 || rate <= 0.0)
        return -1;

    juce::int64 at = 4;
    for (int blocks = 0; blocks < 4096; ++blocks)
    {
        uint8_t blockHead[4];
        if (! in.setPosition (at) || in.read (blockHead, 4) != 4)
            return -1;
        at += 4 + ((juce::int64) blockHead[1] << 16 | (juce::int64) blockHead[2] << 8 | blockHead[3]);
        if ((blockHead[0] & 0x80) != 0)
        {
            const auto plainBytes = (juce::int64) std::ceil ((maxSeconds + 1.0) * rate) * channels * ((bits + 7) / 8);
            return at + plainBytes + plainBytes / 10 + 65536;
        }
    }
    return -1;
}

bool decodesAsItReads (juce::AudioFormat& format)
{
    return dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr
           || dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr;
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

        EndWatchingStream* watch = nullptr;
        if (decodesAsItReads (*format))
        {
            const auto openingEnd = dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr ? flacOpeningEnd (*stream) : -1;
            auto watched = std::make_unique<EndWatchingStream> (std::move (stream), openingEnd);
            watch = watched.get();
            stream = std::move (watched);
        }

        if (! stream->setPosition (0))
            return {};
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return {};
        if (inspection.soundFrames >= 0)
            reader->lengthInSamples = std::min (reader->lengthInSamples, inspection.soundFrames);
        if (watch != nullptr)
            watch->forgetOpening();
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

    const juce::int64 length = reader.lengthInSamples;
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

    const auto* end = dynamic_cast<const DecoderEnd*> (&reader);
    if (end == nullptr)
        end = dynamic_cast<const DecoderEnd*> (reader.input);
    // Once the decoder has run out of file, the chunk in which it did and the next one (a reader may have
    // decoded up to a block ahead of the chunk asked for) are held back, to end where the decoded frames do.
    std::vector<float> held;
    juce::int64 heldFrom = -1;

    for (juce::int64 start = 0; start < plan.frames; start += chunkFrames)
    {
        if (stop && stop())
            return Outcome::cancelled;

        const int n = (int) std::min ((juce::int64) chunkFrames, plan.frames - start);
        chunk.clear();
        if (! reader.read (chunk.getArrayOfWritePointers(), channels, start, n))
            return Outcome::readFailed;

        // A value that is not a number would silence the effect chain for good, and one far beyond any sound
        // is not audio either: such a file is refused. Each channel is looked at before the mix could hide it.
        std::fill (mono.begin(), mono.begin() + n, 0.0f);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto values = checkValues (chunk.getReadPointer (ch), n);
            if (values != Outcome::ok)
                return values;
            juce::FloatVectorOperations::addWithMultiply (mono.data(), chunk.getReadPointer (ch), channelGain, n);
        }

        if (end != nullptr && end->hasRunDry())
        {
            held.insert (held.end(), mono.begin(), mono.begin() + n);
            if (heldFrom >= 0)
                break;
            heldFrom = start;
            continue;
        }

        if (! sink (mono.data(), n))
            return Outcome::readFailed;
    }

    if (heldFrom >= 0)
    {
        auto kept = (juce::int64) held.size();
        const auto madeUp = end->firstMadeUpFrame();
        if (madeUp >= 0)
            kept = juce::jlimit ((juce::int64) 0, kept, madeUp - heldFrom);
        else
            while (kept > 0 && held[(size_t) kept - 1] == 0.0f)
                --kept;

        if (kept > 0 && ! sink (held.data(), (int) kept))
            return Outcome::readFailed;
        plan.frames = plan.length = heldFrom + kept;
        if (plan.frames <= 1)
            return Outcome::noAudio;
    }
    return Outcome::ok;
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
        case Outcome::beyondAudio: return name + " holds sample values far beyond any audio level.";
        case Outcome::ok:
        case Outcome::cancelled: return {};
        case Outcome::decodeFailed:
        default: return name + " could not be decoded - it is likely damaged.";
    }
}
} // namespace koband::sampleDecoding
