#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "engine/SampleDecoding.h"
#include "engine/SampleLoader.h"
#include "SampleTestSupport.h"
#include "CompressedTestFiles.h"

using koband::SampleLoader;
#if PLINQ_HAVE_FFMPEG
using compressedfiles::encodeWithFfmpeg;
#endif

namespace
{
constexpr double rate = 44100.0;
constexpr int frames = 22050; // half a second
constexpr double toneHz = 440.0;


class SampleLoadFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeUniqueTempFolder ("plinq-formats");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // The decoded tone: one channel at the file's rate, the tone's pitch and level, about the right length.
    void expectTone (const juce::File& file, int frameTolerance)
    {
        const auto result = SampleLoader::load (file);
        ASSERT_NE (result.sample, nullptr) << file.getFileName() << ": " << result.error;
        const auto& s = *result.sample;
        EXPECT_EQ (s.sampleRate, rate) << file.getFileName();
        EXPECT_EQ (s.buffer.getNumChannels(), 1);
        EXPECT_NEAR (s.buffer.getNumSamples(), frames, frameTolerance) << file.getFileName();
        EXPECT_FALSE (s.truncated);
        EXPECT_EQ (s.path, file.getFullPathName());

        const float* x = s.buffer.getReadPointer (0);
        EXPECT_NEAR (sampletest::zeroCrossingHz (x, 4000, 18000, rate), toneHz, 1.0) << file.getFileName();
        EXPECT_NEAR (sampletest::rms (x, 4000, 18000), 0.5 / std::sqrt (2.0), 0.03) << file.getFileName();
    }

    // Writes the stereo tone (or another signal) through one of JUCE's writers.
    bool writeTone (juce::AudioFormat& format, const juce::File& file, int bits, int quality,
                    const sampletest::Signal& signal = {})
    {
        const auto& source = signal ? signal : tone;
        file.deleteFile();
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, bits, {}, quality));
        if (writer == nullptr)
            return false;
        stream.release();
        juce::AudioBuffer<float> buffer (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (ch, i, source (ch, i));
        return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    juce::File folder;
    const sampletest::Signal tone = sampletest::sine (toneHz, rate);
};

// A stream that remembers how far into it anything was read.
struct FurthestReadStream : public juce::InputStream
{
    explicit FurthestReadStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }
    int read (void* destBuffer, int maxBytesToRead) override
    {
        const int got = source->read (destBuffer, maxBytesToRead);
        furthest = std::max (furthest, source->getPosition());
        return got;
    }

    std::unique_ptr<juce::InputStream> source;
    juce::int64 furthest = 0;
};

// Where a file's header states its length in frames, rewritten to claim `claimed` instead. False when the
// field is not found.
using Bytes = std::string;

uint32_t readBE32 (const Bytes& b, size_t at)
{
    return (uint32_t) (uint8_t) b[at] << 24 | (uint32_t) (uint8_t) b[at + 1] << 16 | (uint32_t) (uint8_t) b[at + 2] << 8
           | (uint32_t) (uint8_t) b[at + 3];
}

void writeBE32 (Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (char) (v >> (24 - 8 * i));
}

// FLAC: the 36-bit total sample count at the end of the 64 bits after STREAMINFO's block and frame sizes.
bool claimFlac (Bytes& b, juce::int64 claimed)
{
    if (b.compare (0, 4, "fLaC") != 0 || b.size() < 26)
        return false;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | (uint8_t) b[18 + (size_t) i];
    v = (v & ~((uint64_t (1) << 36) - 1)) | (uint64_t) claimed;
    for (int i = 0; i < 8; ++i)
        b[18 + (size_t) i] = (char) (v >> (56 - 8 * i));
    return true;
}

// Ogg: the granule position of the last page, which gives the stream's length; the page's checksum is made
// anew so that the page stays valid.
bool claimOgg (Bytes& b, juce::int64 claimed)
{
    const auto last = b.rfind ("OggS");
    if (last == Bytes::npos || last + 27 > b.size())
        return false;
    for (int i = 0; i < 8; ++i)
        b[last + 6 + (size_t) i] = (char) (claimed >> (8 * i));
    const size_t segments = (uint8_t) b[last + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += (uint8_t) b[last + 27 + i];
    std::fill_n (b.begin() + (long) last + 22, 4, '\0');
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= (uint32_t) (uint8_t) b[last + i] << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        b[last + 22 + (size_t) i] = (char) (crc >> (8 * i));
    return true;
}

// MP3: the frame count of the Xing or Info header that the encoder put in the first frame.
bool claimMp3 (Bytes& b, juce::int64 claimed)
{
    auto at = b.find ("Xing");
    if (at == Bytes::npos)
        at = b.find ("Info");
    if (at == Bytes::npos || at + 12 > b.size() || (readBE32 (b, at + 4) & 1) == 0)
        return false;
    writeBE32 (b, at + 8, (uint32_t) (claimed / 1152));
    return true;
}

// MP4: the duration of the last packets in the sample table, and the durations of the movie, the track, its
// media and its edit, each in its own time scale.
bool claimMp4 (Bytes& b, juce::int64 claimed)
{
    const auto mdhd = b.find ("mdhd");
    const auto mvhd = b.find ("mvhd");
    const auto stts = b.find ("stts");
    if (mdhd == Bytes::npos || mvhd == Bytes::npos || stts == Bytes::npos || b[mdhd + 4] != 0 || b[mvhd + 4] != 0)
        return false;
    const auto seconds = (double) claimed / rate;
    const auto mediaTicks = (uint32_t) (seconds * readBE32 (b, mdhd + 16));
    const auto entries = readBE32 (b, stts + 8);
    if (entries == 0)
        return false;
    uint32_t ticks = 0;
    for (uint32_t i = 0; i < entries; ++i)
        ticks += readBE32 (b, stts + 12 + 8 * i) * readBE32 (b, stts + 16 + 8 * i);
    const auto last = stts + 12 + 8 * (entries - 1);
    writeBE32 (b, last + 4, readBE32 (b, last + 4) + (mediaTicks - ticks) / readBE32 (b, last));
    writeBE32 (b, mdhd + 20, mediaTicks);
    const auto movieDuration = (uint32_t) (seconds * readBE32 (b, mvhd + 16));
    writeBE32 (b, mvhd + 20, movieDuration);
    const auto tkhd = b.find ("tkhd");
    if (tkhd != Bytes::npos && b[tkhd + 4] == 0)
        writeBE32 (b, tkhd + 24, movieDuration);
    const auto elst = b.find ("elst");
    if (elst != Bytes::npos && b[elst + 4] == 0 && readBE32 (b, elst + 8) >= 1)
        writeBE32 (b, elst + 12, movieDuration);
    return true;
}
} // namespace

TEST_F (SampleLoadFormats, WavAiffFlacAndOggWrittenByJuceDecode)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::AudioFormat& format;
        const char* name;
        int bits, quality, frameTolerance;
    };
    const Case cases[] = {
        { wav, "tone16.wav", 16, 0, 0 },    { wav, "tone24.wav", 24, 0, 0 },  { wav, "tone.bwf", 32, 0, 0 },
        { aiff, "tone.aiff", 16, 0, 0 },    { aiff, "tone.aif", 24, 0, 0 },   { flac, "tone.flac", 24, 0, 0 },
        { ogg, "tone.ogg", 16, 5, 64 },     { wav, "TONE.WAV", 16, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (writeTone (c.format, file, c.bits, c.quality)) << c.name;
        expectTone (file, c.frameTolerance);
    }
}

TEST_F (SampleLoadFormats, AHeaderClaimingMoreFramesThanTheFileHoldsLoadsWhatItHolds)
{
    // Each compressed format's own length field made to claim 6.5 M frames (147 s) for the half second the
    // file holds. The readers give silence for frames they cannot decode, so ten seconds of it loaded, with
    // the notice that the file was cut at ten seconds. (An uncompressed file whose header claims more than
    // its bytes hold is refused as cut off: SampleLoaderTest.DamagedWaveHeadersAreRefused.)
    constexpr juce::int64 claimed = 6500000;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&, juce::String&)> make;
        bool (*claim) (Bytes&, juce::int64);
        int frameTolerance;
    };
    std::vector<Case> cases = {
        { "claims.flac", [&] (const juce::File& f, juce::String&) { return writeTone (flac, f, 16, 5); }, claimFlac, 0 },
        // Ogg Vorbis: a little noise on the tone makes the stream take more than one page (with one, the length
        // is worked out from the last page alone, and no claim can be made). The last block's frames past the
        // end, which the true granule position would have cut, are decoded.
        { "claims.ogg", [&] (const juce::File& f, juce::String&)
          {
              juce::Random noise (5);
              return writeTone (ogg, f, 16, 10, [&] (int ch, int i) { return tone (ch, i) + 0.05f * (noise.nextFloat() - 0.5f); });
          },
          claimOgg, 1024 },
    };
#if PLINQ_HAVE_FFMPEG
    cases.push_back ({ "claims.mp3",
                       [&] (const juce::File& f, juce::String& p)
                       { return encodeWithFfmpeg (f, { AV_CODEC_ID_MP3, "mp3" }, tone, p); },
                       claimMp3, 3 * 1152 });
    cases.push_back ({ "claims.m4a",
                       [&] (const juce::File& f, juce::String& p)
                       { return encodeWithFfmpeg (f, { AV_CODEC_ID_AAC, "ipod" }, tone, p); },
                       claimMp4, 2048 });
#endif

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        juce::String problem;
        if (! c.make (file, problem))
        {
            ADD_FAILURE() << "cannot make " << c.name << ": " << problem;
            continue;
        }
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        Bytes bytes ((const char*) block.getData(), block.getSize());
        ASSERT_TRUE (c.claim (bytes, claimed)) << c.name;
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        {
            const auto format = koband::sampleDecoding::formatFor (c.name);
            auto opened = koband::sampleDecoding::openReader (format, file.createInputStream());
            ASSERT_NE (opened.reader, nullptr) << c.name;
            // (An Ogg Vorbis file is read as a stream: its last page's claim is met only at its end.)
            if (format != "Ogg-Vorbis file")
                ASSERT_GT (opened.reader->lengthInSamples, 10 * (juce::int64) rate)
                    << c.name << ": the header claims more than ten seconds";
        }

        const auto result = SampleLoader::load (file);
        ASSERT_NE (result.sample, nullptr) << c.name << ": " << result.error;
        EXPECT_NEAR (result.sample->buffer.getNumSamples(), frames, c.frameTolerance) << c.name;
        EXPECT_FALSE (result.sample->truncated) << c.name;
        const float* x = result.sample->buffer.getReadPointer (0);
        EXPECT_NEAR (sampletest::rms (x, 4000, 18000), 0.5 / std::sqrt (2.0), 0.03) << c.name;
    }
}

TEST_F (SampleLoadFormats, AFlacWhoseHeaderGivesNoLengthIsDecodedOnlyALittlePastWhatIsKept)
{
    // A FLAC written where its encoder could not go back to the header (a pipe, a live recorder) gives its
    // length as 0. A reader that counted its frames first would decode the whole file: an hour of audio took
    // longer than the decode worker may run. The decode goes a little past the ten seconds kept, and what is
    // kept is the file's sound.
    juce::FlacAudioFormat flac;
    const auto makeFlac = [&] (const juce::File& file, int seconds)
    {
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream == nullptr ? nullptr : flac.createWriterFor (stream.get(), rate, 2, 16, {}, 5));
        if (writer == nullptr)
            return false;
        stream.release();
        juce::Random noise (7);
        juce::AudioBuffer<float> block (2, (int) rate);
        for (int second = 0; second < seconds; ++second)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, tone (ch, second * (int) rate + i) + 0.01f * (noise.nextFloat() - 0.5f));
            if (! writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()))
                return false;
        }
        return true;
    };

    struct Case
    {
        const char* name;
        int seconds;
    };
    for (const Case c : { Case { "long.flac", 60 }, Case { "short.flac", 2 } })
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (makeFlac (file, c.seconds)) << c.name;
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        Bytes bytes ((const char*) block.getData(), block.getSize());
        ASSERT_TRUE (claimFlac (bytes, 0)) << c.name;
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        const auto fileFrames = (juce::int64) c.seconds * (juce::int64) rate;
        const auto keptFrames = koband::sampleDecoding::framesKept (rate, fileFrames);
        if (fileFrames > keptFrames)
        {
            auto watched = std::make_unique<FurthestReadStream> (file.createInputStream());
            const auto& furthest = watched->furthest;
            auto opened = koband::sampleDecoding::openReader ("FLAC file", std::move (watched));
            ASSERT_NE (opened.reader, nullptr) << c.name;
            ASSERT_NE (SampleLoader::read (*opened.reader, file).sample, nullptr) << c.name;
            EXPECT_LT (furthest, file.getSize() / 4) << c.name << ": ten seconds of sixty, and a frame or two more";
        }

        const auto result = SampleLoader::load (file);
        ASSERT_NE (result.sample, nullptr) << c.name << ": " << result.error;
        EXPECT_EQ (result.sample->buffer.getNumSamples(), keptFrames) << c.name;
        EXPECT_EQ (result.sample->truncated, fileFrames > keptFrames) << c.name;
        const float* x = result.sample->buffer.getReadPointer (0);
        const auto lastSecond = (int) keptFrames - (int) rate;
        EXPECT_NEAR (sampletest::rms (x, lastSecond, (int) keptFrames), 0.5 / std::sqrt (2.0), 0.03) << c.name;
        EXPECT_NEAR (sampletest::zeroCrossingHz (x, lastSecond, (int) keptFrames, rate), toneHz, 1.0) << c.name;
    }
}

TEST_F (SampleLoadFormats, Mp3ThroughFfmpeg)
{
#if PLINQ_HAVE_FFMPEG
    const auto file = folder.getChildFile ("tone.mp3");
    juce::String problem;
    if (! encodeWithFfmpeg (file, { AV_CODEC_ID_MP3, "mp3" }, tone, problem))
        GTEST_SKIP() << "cannot make an MP3 here: " << problem;
    // MP3 adds encoder delay and padding of up to a few frames of 1152 samples.
    expectTone (file, 3 * 1152);
#else
    GTEST_SKIP() << "FFmpeg, which makes the test file, is not available";
#endif
}

TEST_F (SampleLoadFormats, M4aAndAacThroughFfmpeg)
{
#if PLINQ_HAVE_FFMPEG
    struct Case
    {
        const char* name;
        const char* muxer;
    };
    for (const auto& c : { Case { "tone.m4a", "ipod" }, Case { "tone.mp4", "mp4" }, Case { "tone.aac", "adts" } })
    {
        const auto file = folder.getChildFile (c.name);
        juce::String problem;
        if (! encodeWithFfmpeg (file, { AV_CODEC_ID_AAC, c.muxer }, tone, problem))
            GTEST_SKIP() << "cannot make an AAC file here: " << problem;
        // MP4 edit lists trim the encoder delay; raw ADTS keeps it, up to two frames of 1024.
        expectTone (file, std::strcmp (c.muxer, "adts") == 0 ? 2048 : 64);
    }

    // An M4A that is cut short still decodes what is there, or reports a read failure; it never crashes.
    const auto whole = folder.getChildFile ("tone.m4a");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto cut = folder.getChildFile ("cut.m4a");
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto result = SampleLoader::load (cut);
    if (result.sample == nullptr)
        EXPECT_TRUE (result.error.startsWith ("cut.m4a ")) << result.error;
#else
    GTEST_SKIP() << "this build has no M4A reader";
#endif
}
