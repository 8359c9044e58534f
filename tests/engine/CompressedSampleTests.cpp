// Compressed sample files read as they are: every value a lossless file holds, every link of a chained stream,
// to the stream's real end (digital silence included, whatever a header estimates), and never a frame that the
// decoder found damaged.
#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "engine/SampleDecoding.h"
#include "engine/SampleLoader.h"
#include "AudioFileBytes.h"
#include "CompressedTestFiles.h"

using koband::SampleLoader;
using namespace compressedfiles;

namespace
{
const juce::String decodeFailed = " could not be decoded - it is likely damaged.";

using Values = std::function<FLAC__int32 (int channel, int frame)>;

// Values that reach both ends of the range and change in every bit.
Values spread (unsigned int bits)
{
    return [bits] (int ch, int i) -> FLAC__int32
    {
        const auto top = (FLAC__int32) ((1u << (bits - 1)) - 1);
        if (i == 3)
            return top;
        if (i == 4)
            return -top - 1;
        const auto hashed = (uint32_t) i * 2654435761u ^ (uint32_t) (ch + 1) * 40503u;
        return (FLAC__int32) (hashed % (2u * (uint32_t) top)) - top;
    };
}

sampletest::Signal toneAt (double hz, double rate, float level = 0.5f) { return sampletest::sine (hz, rate, level); }

class CompressedSamples : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeUniqueTempFolder ("plinq-compressed");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Through JUCE's Ogg Vorbis writer (libvorbisenc), which ends the stream at exactly the frames written.
    juce::File writeOgg (const juce::String& name, double rate, int channels, int frames,
                         const sampletest::Signal& signal)
    {
        juce::OggVorbisAudioFormat ogg;
        return sampletest::writeAudio (ogg, folder.getChildFile (name), rate, channels, frames, signal);
    }

    // The loaded sample, failing the test when there is none.
    koband::SampleData::Ptr load (const juce::File& file)
    {
        auto result = SampleLoader::load (file);
        EXPECT_NE (result.sample, nullptr) << file.getFileName() << ": " << result.error;
        return result.sample;
    }

    juce::File folder;
};
} // namespace

TEST_F (CompressedSamples, FlacReadsBackEveryValueItHolds)
{
    struct Case
    {
        const char* name;
        unsigned int rate, channels, bits;
        int frames;
        unsigned int blockSize;
        bool noLength; // written to a pipe: the header gives no length
    };
    const Case cases[] = {
        { "mono16.flac", 44100, 1, 16, 30000, 4096, false },
        { "stereo24.flac", 96000, 2, 24, 50000, 1152, false },
        { "mono24-small-blocks.flac", 8000, 1, 24, 9001, 192, false },
        { "six16-no-length.flac", 48000, 6, 16, 20000, 4096, true },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        const auto values = spread (c.bits);
        ASSERT_TRUE (writeFlac (file, c.rate, c.channels, c.bits, c.frames, values, c.blockSize)) << c.name;
        if (c.noLength)
        {
            auto bytes = bytesOf (file);
            setFlacTotal (bytes, 0);
            ASSERT_TRUE (replaceWith (file, bytes));
        }

        const auto sample = load (file);
        ASSERT_NE (sample, nullptr);
        ASSERT_EQ (sample->buffer.getNumSamples(), c.frames) << c.name;
        EXPECT_EQ (sample->sampleRate, (double) c.rate) << c.name;
        EXPECT_FALSE (sample->truncated || sample->restDamaged) << c.name;

        const auto scale = std::ldexp (1.0, 1 - (int) c.bits);
        for (int i = 0; i < c.frames; ++i)
        {
            double mean = 0.0;
            for (unsigned int ch = 0; ch < c.channels; ++ch)
                mean += values ((int) ch, i) * scale / c.channels;
            // One channel's values are exact; a mix rounds once per channel.
            if (c.channels == 1)
                ASSERT_EQ (sample->buffer.getSample (0, i), (float) mean) << c.name << " frame " << i;
            else
                ASSERT_NEAR (sample->buffer.getSample (0, i), mean, 1.0e-6) << c.name << " frame " << i;
        }
    }
}

TEST_F (CompressedSamples, OggVorbisKeepsItsLengthItsDigitalSilenceAndEveryLinkOfAChain)
{
    // Each file the links joined end to end (a chained stream), each link a tone of its own pitch; a tone of
    // 0 Hz is digital silence.
    struct Link
    {
        double rate;
        int channels, frames;
        double hz;
    };
    struct Case
    {
        const char* name;
        std::vector<Link> links;
        bool insideWave; // the stream inside a WAV file
    };
    const Case cases[] = {
        { "tone-then-silence.ogg", { { 44100, 2, 22050, 440 }, { 44100, 2, 22050, 0 } }, false },
        { "stereo-then-mono.ogg", { { 44100, 2, 30000, 440 }, { 44100, 1, 30000, 660 } }, false },
        { "mono-then-stereo.ogg", { { 44100, 1, 30000, 660 }, { 44100, 2, 30000, 440 } }, false },
        // (Five channels: Vorbis takes a sixth as low-frequency effects and keeps no tone this high in it.)
        { "mono-five-stereo.ogg",
          { { 48000, 1, 20000, 330 }, { 48000, 5, 20000, 550 }, { 48000, 2, 20000, 770 } }, false },
        { "chained-in.wav", { { 44100, 2, 30000, 440 }, { 44100, 1, 30000, 660 } }, true },
    };
    for (const auto& c : cases)
    {
        // Digital silence is a link of its own only in the writing: one stream holds the tone and the silence.
        Bytes joined;
        int total = 0;
        const bool silence = c.links.back().hz == 0.0;
        if (silence)
        {
            const auto& tone = c.links.front();
            const auto toneFrames = tone.frames;
            const auto signal = toneAt (tone.hz, tone.rate);
            total = toneFrames + c.links.back().frames;
            joined = bytesOf (writeOgg ("link.ogg", tone.rate, tone.channels, total,
                                        [&] (int ch, int i) { return i < toneFrames ? signal (ch, i) : 0.0f; }));
        }
        else
        {
            for (const auto& link : c.links)
            {
                const auto tone = toneAt (link.hz, link.rate);
                joined += bytesOf (writeOgg ("link.ogg", link.rate, link.channels, link.frames, tone));
                total += link.frames;
            }
        }

        const auto file = folder.getChildFile (c.name);
        if (c.insideWave)
        {
            // A format chunk of the Vorbis kind ("mode 3 plus"), and the pages as its data.
            auto format = audiobytes::fmt (2, 16, 0x6771);
            const auto pages = audiobytes::Bytes().text (joined);
            const auto wave = audiobytes::wave (audiobytes::Bytes().chunk ("fmt ", format).chunk ("data", pages));
            joined = wave.out;
        }
        ASSERT_TRUE (replaceWith (file, joined));

        const auto sample = load (file);
        ASSERT_NE (sample, nullptr);
        EXPECT_EQ (sample->buffer.getNumSamples(), total) << c.name << ": the length the links' pages give";
        EXPECT_EQ (sample->sampleRate, c.links.front().rate) << c.name;
        EXPECT_FALSE (sample->restDamaged) << c.name;
        if (sample->buffer.getNumSamples() != total)
            continue;

        const float* x = sample->buffer.getReadPointer (0);
        int start = 0;
        for (const auto& link : c.links)
        {
            // Away from the joins, where the codec's blocks overlap.
            const int from = start + 2048, to = start + link.frames - 2048;
            if (link.hz == 0.0)
            {
                EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (x + from, to - from), juce::Range<float>())
                    << c.name << ": digital silence stays digital silence";
            }
            else
            {
                EXPECT_NEAR (sampletest::zeroCrossingHz (x, from, to, link.rate), link.hz, 1.0) << c.name;
                EXPECT_NEAR (sampletest::rms (x, from, to), 0.5 / std::sqrt (2.0), 0.03)
                    << c.name << ": every channel's mean";
            }
            start += link.frames;
        }
    }

    // A chained stream whose second link has another sample rate is refused.
    const auto rates = folder.getChildFile ("rates.ogg");
    ASSERT_TRUE (replaceWith (rates, bytesOf (writeOgg ("a.ogg", 44100, 2, 20000, toneAt (440, 44100)))
                                         + bytesOf (writeOgg ("b.ogg", 48000, 2, 20000, toneAt (440, 48000)))));
    const auto refused = SampleLoader::load (rates);
    EXPECT_EQ (refused.sample, nullptr);
    EXPECT_EQ (refused.error, "rates.ogg changes its sample rate partway through and can't be read.");
}

TEST_F (CompressedSamples, DamagedFramesNeverPlay)
{
    // Each file written whole, then damaged. Its decoder reports the damage: the frames before the damaged
    // one load, exactly as the whole file's do, and the sample says that the rest is damaged; damage in the
    // first frame leaves nothing, and the file is refused.
    constexpr int frames = 3 * 44100;
    const auto values = spread (16);
    const auto writeStereoFlac = [&] (const juce::File& f) { return writeFlac (f, 44100, 2, 16, frames, values); };
    const auto flipAt = [] (Bytes& b, size_t at) { b[at] = (char) ~b[at]; return true; };

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
        std::function<bool (Bytes&)> damage;
        bool refused;
        int blockFrames; // the kept frames are whole blocks of this many, where the format's blocks are fixed
        int keptFrames = -1; // where it is known exactly
    };
    std::vector<Case> cases = {
        // A frame that fails its checksum.
        { "checksum.flac", writeStereoFlac,
          [&] (Bytes& b) { return flipAt (b, flacFramesStart (b) + (b.size() - flacFramesStart (b)) * 3 / 5); }, false,
          4096 },
        { "first-frame.flac", writeStereoFlac, [&] (Bytes& b) { return flipAt (b, flacFramesStart (b) + 40); }, true,
          0 },
        // Frames of one channel under stream information that promises two: JUCE's reader read past its buffers.
        { "fewer-channels.flac", [&] (const juce::File& f) { return writeFlac (f, 44100, 1, 16, frames, values); },
          [] (Bytes& b) { setFlacChannels (b, 2); return true; }, true, 0 },
        // Frames of one channel after frames of two.
        { "channels-change.flac", writeStereoFlac,
          [&] (Bytes& b)
          {
              const auto mono = folder.getChildFile ("mono.flac");
              if (! writeFlac (mono, 44100, 1, 16, frames, values))
                  return false;
              const auto monoBytes = bytesOf (mono);
              setFlacTotal (b, 0);
              b += monoBytes.substr (flacFramesStart (monoBytes));
              return true;
          },
          false, 0, frames },
        // A page that fails its checksum: the decoder finds a gap in the pages.
        { "page.ogg",
          [&] (const juce::File& f)
          {
              juce::Random noise (3);
              const auto tone = toneAt (440, 44100);
              const auto noisy = [&] (int ch, int i) { return tone (ch, i) + 0.2f * noise.nextFloat(); };
              return writeOgg (f.getFileName(), 44100, 2, frames, noisy) != juce::File();
          },
          [&] (Bytes& b)
          {
              const auto pages = oggPages (b);
              return pages.size() >= 8 && flipAt (b, pages[pages.size() * 3 / 5] + 100);
          },
          false, 0 },
    };
#if PLINQ_HAVE_FFMPEG
    // A frame header overwritten in the middle of an MP3: the decoder refuses the frame.
    cases.push_back ({ "header.mp3",
                       [&] (const juce::File& f)
                       {
                           juce::String problem;
                           const Encoding mp3 { AV_CODEC_ID_MP3, "mp3", frames, 44100.0, 2, 128000 };
                           return encodeWithFfmpeg (f, mp3, toneAt (440, 44100), problem);
                       },
                       [] (Bytes& b)
                       {
                           const auto starts = mp3Frames (b);
                           if (starts.size() < 100)
                               return false;
                           std::fill_n (b.begin() + (long) starts[starts.size() / 2], 4, '\x55');
                           return true;
                       },
                       false, 0 });
#endif

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (c.write (file)) << c.name;
        const auto whole = c.refused ? nullptr : load (file);

        auto bytes = bytesOf (file);
        ASSERT_TRUE (c.damage (bytes)) << c.name;
        ASSERT_TRUE (replaceWith (file, bytes));
        const auto result = SampleLoader::load (file);
        if (c.refused)
        {
            EXPECT_EQ (result.sample, nullptr) << c.name;
            EXPECT_EQ (result.error, c.name + decodeFailed);
            continue;
        }

        ASSERT_NE (whole, nullptr);
        ASSERT_NE (result.sample, nullptr) << c.name << ": " << result.error;
        const auto& kept = result.sample->buffer;
        ASSERT_LE (kept.getNumSamples(), whole->buffer.getNumSamples()) << c.name;
        EXPECT_TRUE (result.sample->restDamaged) << c.name;
        EXPECT_FALSE (result.sample->truncated) << c.name;
        if (c.keptFrames >= 0)
        {
            EXPECT_EQ (kept.getNumSamples(), c.keptFrames) << c.name;
        }
        else
        {
            EXPECT_GT (kept.getNumSamples(), frames / 4) << c.name;
            EXPECT_LT (kept.getNumSamples(), whole->buffer.getNumSamples() - 1000) << c.name;
        }
        if (c.blockFrames > 0)
            EXPECT_EQ (kept.getNumSamples() % c.blockFrames, 0) << c.name << ": whole frames";
        for (int i = 0; i < kept.getNumSamples(); ++i)
            ASSERT_EQ (kept.getSample (0, i), whole->buffer.getSample (0, i)) << c.name << " frame " << i;
    }
}

TEST_F (CompressedSamples, AFileCutOffLoadsWhatItHoldsWithoutANotice)
{
    // Cut off in a frame, as a download that stopped is: the decoders stumble over what is left of the last
    // frame, and nothing follows. The frames before it load as the whole file's do, and the file is not said
    // to be damaged.
    constexpr int frames = 3 * 44100;
    juce::Random noise (5);
    const auto tone = toneAt (440, 44100);
    const auto noisy = [&] (int ch, int i) { return tone (ch, i) + 0.2f * noise.nextFloat(); };
    std::vector<juce::File> files = {
        folder.getChildFile ("whole.flac"),
        writeOgg ("whole.ogg", 44100, 2, frames, noisy),
    };
    ASSERT_TRUE (writeFlac (files[0], 44100, 2, 24, frames, spread (24)));
#if PLINQ_HAVE_FFMPEG
    juce::String problem;
    for (const Encoding e : { Encoding { AV_CODEC_ID_MP3, "mp3", frames, 44100.0, 2, 128000 },
                              Encoding { AV_CODEC_ID_AAC, "adts", frames, 44100.0, 2, 128000 } })
    {
        files.push_back (folder.getChildFile (juce::String ("whole.") + (e.codec == AV_CODEC_ID_MP3 ? "mp3" : "aac")));
        ASSERT_TRUE (encodeWithFfmpeg (files.back(), e, noisy, problem)) << problem;
    }
#endif

    for (const auto& whole : files)
    {
        const auto all = load (whole);
        ASSERT_NE (all, nullptr);
        const auto bytes = bytesOf (whole);
        for (const double kept : { 0.41, 0.77, 0.93 })
        {
            const auto cut = folder.getChildFile ("cut" + whole.getFileExtension());
            ASSERT_TRUE (replaceWith (cut, bytes.substr (0, (size_t) (kept * (double) bytes.size()))));
            const auto what = whole.getFileName() + " cut at " + juce::String (kept);
            const auto sample = load (cut);
            ASSERT_NE (sample, nullptr) << what;
            EXPECT_FALSE (sample->restDamaged) << what;
            // (An Ogg page of this low bit rate holds half a second.)
            EXPECT_GT (sample->buffer.getNumSamples(), (int) (frames * (kept - 0.3))) << what;
            EXPECT_LT (sample->buffer.getNumSamples(), (int) (frames * (kept + 0.05))) << what;
            // The last frame may be decoded from what is left of it, as FFmpeg's MP3 decoder does.
            for (int i = 0; i < sample->buffer.getNumSamples() - 2304; ++i)
                ASSERT_EQ (sample->buffer.getSample (0, i), all->buffer.getSample (0, i)) << what << " frame " << i;
        }
    }
}

TEST_F (CompressedSamples, ReadersGiveTheSameFramesInAnyOrder)
{
    // The loader reads from the first frame on, but a reader may be asked for any frames: a read before the
    // last one starts the decoder again, a read past it decodes up to it, and frames past the end are silence.
    constexpr int frames = 40000;
    std::vector<juce::File> files = { folder.getChildFile ("a.flac"),
                                      writeOgg ("a.ogg", 44100, 2, frames, toneAt (440, 44100)) };
    ASSERT_TRUE (writeFlac (files[0], 44100, 2, 16, frames, spread (16)));
#if PLINQ_HAVE_FFMPEG
    juce::String problem;
    files.push_back (folder.getChildFile ("a.mp3"));
    ASSERT_TRUE (encodeWithFfmpeg (files.back(), { AV_CODEC_ID_MP3, "mp3", frames }, toneAt (440, 44100), problem))
        << problem;
#endif

    for (const auto& file : files)
    {
        const auto format = koband::sampleDecoding::formatFor (file.getFileName());
        const auto readAll = [&] (const std::vector<std::pair<int, int>>& spans)
        {
            auto opened = koband::sampleDecoding::openReader (format, file.createInputStream());
            juce::AudioBuffer<float> out (2, 50000);
            out.clear();
            for (const auto& [start, count] : spans)
            {
                float* const at[] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
                if (opened.reader == nullptr || ! opened.reader->read (at, 2, start, count))
                    ADD_FAILURE() << file.getFileName();
            }
            return out;
        };
        const auto inOrder = readAll ({ { 0, 50000 } });
        const auto shuffled = readAll ({ { 30000, 20000 }, { 5000, 7000 }, { 0, 5000 }, { 12000, 10000 },
                                         { 22000, 8000 } });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 50000; ++i)
                ASSERT_EQ (shuffled.getSample (ch, i), inOrder.getSample (ch, i))
                    << file.getFileName() << " frame " << i;
        EXPECT_EQ (inOrder.getMagnitude (45000, 5000), 0.0f) << file.getFileName() << ": past the end";
        EXPECT_GT (inOrder.getMagnitude (0, 1000, 20000), 0.1f) << file.getFileName();
    }
}

#if PLINQ_HAVE_FFMPEG
TEST_F (CompressedSamples, AVbrMp3WithoutAFrameCountLoadsToItsEnd)
{
    // A loud second, then two quiet ones at a far lower bit rate, with no Xing header to count the frames: the
    // bit rate of the start makes FFmpeg's estimate of the length far too short. The whole file loads.
    constexpr int frames = 3 * 44100;
    juce::Random noise (11);
    const auto quiet = toneAt (440, 44100, 0.1f);
    const auto signal = [&] (int ch, int i) { return i < 44100 ? 0.8f * (noise.nextFloat() - 0.5f) : quiet (ch, i); };
    const auto file = folder.getChildFile ("vbr.mp3");
    juce::String problem;
    const Encoding vbrWithoutXing { AV_CODEC_ID_MP3, "mp3", frames, 44100.0, 2, 0, 2, false };
    ASSERT_TRUE (encodeWithFfmpeg (file, vbrWithoutXing, signal, problem)) << problem;
    ASSERT_EQ (bytesOf (file).find ("Xing"), Bytes::npos);
    {
        auto opened = koband::sampleDecoding::openReader ("MP3 file", file.createInputStream());
        ASSERT_NE (opened.reader, nullptr);
        ASSERT_LT (opened.reader->lengthInSamples, frames - 10000) << "the estimate falls short";
    }

    const auto sample = load (file);
    ASSERT_NE (sample, nullptr);
    // MP3 adds the encoder's delay and pads the last frame of 1152.
    EXPECT_GE (sample->buffer.getNumSamples(), frames);
    EXPECT_LE (sample->buffer.getNumSamples(), frames + 3 * 1152);
    EXPECT_FALSE (sample->truncated || sample->restDamaged);
    const float* x = sample->buffer.getReadPointer (0);
    EXPECT_NEAR (sampletest::rms (x, frames - 8000, frames - 2000), 0.1 / std::sqrt (2.0), 0.01)
        << "the end of the tone";
}
#endif
