/*
 * Checks SampleLoader through two entrances: load, which takes real files written into a temporary
 * folder, and read, which takes a FakeReader whose header fields a test sets directly. Both give
 * back a result with a sample, an error text and a cancelled flag, and the tests compare all three
 * outcomes. Expected errors are put together from the file's name and the shared endings declared
 * at the top, so those endings start with a space. Most tests are tables of cases run through one
 * loop. The audio files come from sampletest for well-formed sound, and from writeRawWav or
 * audiobytes where a header has to disagree with its data.
 */
#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "engine/SampleLoader.h"
#include "SampleTestSupport.h"
#include "AudioFileBytes.h"
#include "SourceDir.h"
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using koband::SampleLoader;

namespace
{
#if PLINQ_HAVE_FFMPEG
// Goes after the file name, hence the leading space. The list of types depends on
// PLINQ_HAVE_FFMPEG, and so does the text expected for fake.m4a: with it the type is known and the
// content is refused, without it the extension itself is.
const juce::String notOpened = " isn't a file type this build opens. It opens .wav, .bwf, .aiff, .aif, .flac, .ogg, "
                               ".mp3, .m4a, .mp4 and .aac files.";
#else
const juce::String notOpened = " isn't a file type this build opens. It opens .wav, .bwf, .aiff, .aif, .flac, .ogg "
                               "and .mp3 files.";
#endif
// Also the answer for paths that exist but aren't regular files: the tests expect it for a folder,
// a FIFO and a link to a device.
const juce::String notFound = " could not be found - it may have been moved or renamed.";
// Expected both when a reader returns false and when a file holds fewer bytes than its header
// claims.
const juce::String readFailed = " could not be read all the way through - it may be truncated.";
// For headers that can be parsed but whose values can't be used, such as a rate of 2147483647 Hz
// or 257 channels.
const juce::String damaged = " has a damaged header or chunk and can't be read.";

// The text for a file whose extension is known but whose content doesn't match it. The kind is the
// format's name, so fake.ogg gives "Ogg Vorbis" rather than the extension.
juce::String notA (const char* kind) { return juce::String (" isn't a readable ") + kind + " file - its header is missing or damaged."; }

class SampleLoaderTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test's body, so no test writes its files into
    // a folder that wasn't created.
    void SetUp() override
    {
        folder = testsupport::makeUniqueTempFolder ("plinq-loader");
        ASSERT_TRUE (folder.createDirectory());
    }
    // Runs after an ASSERT has ended a test early too, so a failing test doesn't leave its files
    // behind.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

// A reader whose header fields and reading behaviour a test sets freely.
struct FakeReader : public juce::AudioFormatReader
{
    // The base class gets no stream because readSamples makes up its own frames. It leaves the
    // public header fields for the subclass to fill, which lets a test claim a NaN rate or an
    // endless length. With usesFloatingPointData set, the int buffers handed to readSamples are
    // understood to hold floats.
    FakeReader (double rate, juce::int64 length, unsigned int channels) : juce::AudioFormatReader (nullptr, "Fake")
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    // The start position is ignored, as each frame has the same value. That is what allows a
    // length of the largest int64 without any data behind it.
    bool readSamples (int* const* dest, int numDest, int offset, juce::int64, int n) override
    {
        // Counted before the throw and the failure, so a count of 0 proves that the loader didn't
        // try to read at all.
        ++reads;
        // Throwing is looked at first, so it wins if both flags are set. bad_alloc stands for
        // whatever exception a decoder may let out.
        if (throwOnRead)
            throw std::bad_alloc();
        if (failOnRead)
            return false;
        // A caller may pass null for a channel it doesn't want. The offset counts samples, so it
        // is added after the cast to float*.
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                std::fill_n (reinterpret_cast<float*> (dest[ch]) + offset, n, 0.25f);
        return true;
    }

    int reads = 0;
    bool failOnRead = false, throwOnRead = false;
};

// A RIFF/WAVE file written byte by byte, so the header can claim whatever a test wants.
juce::File writeRawWav (const juce::File& file, int channels, juce::uint32 rate, int bits, juce::uint32 dataLength,
                        int dataBytesPresent)
{
    // The stream's writeInt and writeShort store little-endian values, as RIFF requires, whatever
    // the machine's own byte order.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size follows the bytes really present, not the claimed dataLength, so the claim is
    // made in the data chunk alone. The 36 is what stands between this field and the sound: 4 for
    // "WAVE", 8 + 16 for the fmt chunk and 8 for the data chunk's header.
    out.writeInt (36 + dataBytesPresent);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    // Bytes per second: 44100 Hz, 2 channels and 16 bits give 176400. The product is unsigned
    // because the extreme rates overflow 32 bits, which wraps for unsigned values and would be
    // undefined for signed ones.
    out.writeInt ((int) (rate * (juce::uint32) channels * (juce::uint32) bits / 8));
    // Bytes per frame, cut to the field's 16 bits. 65535 channels of 16 bits make 131070 bytes,
    // which is stored as 0xFFFE, so this field disagrees with the channel count in that case.
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    // The claimed length, which may be far more than the bytes that follow.
    out.writeInt ((int) dataLength);
    // Filler that is not silent. The tests using this writer check the outcome and not the sample
    // values.
    for (int i = 0; i < dataBytesPresent; ++i)
        out.writeByte ((char) (i * 7));
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}
} // namespace

// One unusable file for each kind of refusal, from paths that name no file to headers that open
// but can't be played. The texts are compared whole, so a change of wording in the loader has to
// be made here too.
TEST_F (SampleLoaderTest, FailuresGiveTheirStatusTexts)
{
    // A directory with a .wav name: the extension alone must not get it as far as a decoder.
    folder.getChildFile ("folder.wav").createDirectory();
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");
    folder.getChildFile ("fake.wav").replaceWithText ("RIFF but not really a wave file at all");
    folder.getChildFile ("fake.flac").replaceWithText ("no flac here");
    folder.getChildFile ("fake.ogg").replaceWithText ("no ogg here");
    folder.getChildFile ("fake.mp3").replaceWithText ("no mp3 frames in this text at all");
    folder.getChildFile ("fake.m4a").replaceWithText ("no mp4 atoms in this text at all");
    // A valid WAV with a single frame. It counts as no audio, in line with SampleVoice, which
    // needs two frames to start.
    sampletest::writeWav (folder.getChildFile ("one.wav"), 44100.0, 1, 1, sampletest::constant (0.5f));
    // An Ogg Vorbis file under the other extension Ogg audio goes by.
    juce::File (PLINQ_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/audio_ogg/stereo.ogg").copyFileTo (folder.getChildFile ("tone.oga"));
    // The header is consistent except for its 12 bits per sample, so the refusal concerns the
    // encoding and not damage.
    writeRawWav (folder.getChildFile ("twelve.wav"), 1, 44100, 12, 40, 40);
    writeRawWav (folder.getChildFile ("norate.wav"), 1, 0, 16, 40, 40);

    // Holds a File rather than a name because one case is a default File, which has no name to put
    // before the text.
    struct Case
    {
        juce::File file;
        juce::String error;
    };
    // gone.wav is not created above. tone.oga holds Ogg audio and is still refused, which shows
    // that the extension decides whether a file is opened; the fake files show that after this the
    // content has to agree.
    const Case cases[] = {
        { folder.getChildFile ("gone.wav"), "gone.wav" + notFound },
        { folder.getChildFile ("folder.wav"), "folder.wav" + notFound },
        { juce::File(), "No sample was chosen." },
        { folder.getChildFile ("notes.txt"), "notes.txt" + notOpened },
        { folder.getChildFile ("tone.oga"), "tone.oga" + notOpened },
        { folder.getChildFile ("fake.wav"), "fake.wav" + notA ("WAV") },
        { folder.getChildFile ("fake.flac"), "fake.flac" + notA ("FLAC") },
        { folder.getChildFile ("fake.ogg"), "fake.ogg" + notA ("Ogg Vorbis") },
        { folder.getChildFile ("fake.mp3"), "fake.mp3" + notA ("MP3") },
#if PLINQ_HAVE_FFMPEG
        { folder.getChildFile ("fake.m4a"), "fake.m4a" + notA ("M4A") },
#else
        { folder.getChildFile ("fake.m4a"), "fake.m4a" + notOpened },
#endif
        { folder.getChildFile ("one.wav"), "one.wav contains no audio." },
        { folder.getChildFile ("norate.wav"), "norate.wav reports no sample rate." },
        { folder.getChildFile ("twelve.wav"), "twelve.wav uses a sample encoding this build can't decode. It reads 8, 16, 24 "
                                              "and 32-bit PCM and 32-bit float." },
    };
    for (const auto& c : cases)
    {
        const auto result = SampleLoader::load (c.file);
        EXPECT_EQ (result.sample, nullptr) << c.file.getFullPathName();
        // A failure and a stop are separate outcomes: a failure has a text and leaves cancelled
        // false.
        EXPECT_FALSE (result.cancelled);
        EXPECT_EQ (result.error, c.error);
    }
}

// Calls read directly, since some of these values, such as NaN or a negative rate, can't be
// written into a WAV header's integer fields.
TEST_F (SampleLoaderTest, HeaderFieldsAreCheckedBeforeAnythingIsAllocated)
{
    struct Case
    {
        double rate;
        juce::int64 length;
        unsigned int channels;
        juce::String error;
    };
    // NaN compares false with everything, so a check such as rate <= 0 lets it pass. It is
    // expected to end in the damaged text, not in the one for no sample rate.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The rows sit on both sides of the limits: 0 and 1 frames are no audio while 2 would do, and
    // 257 channels are refused where the 256 further down are mixed. The row with the int64
    // maximum has a bad rate too, and must not overflow on the way to its message.
    const Case cases[] = {
        { 0.0, 1000, 1, "x.wav reports no sample rate." },
        { -44100.0, 1000, 1, "x.wav reports no sample rate." },
        { nan, 1000, 1, "x.wav" + damaged },
        { 1.0e12, 1000, 1, "x.wav" + damaged },
        { 2147483647.0, std::numeric_limits<juce::int64>::max(), 2, "x.wav" + damaged },
        { 44100.0, 1, 1, "x.wav contains no audio." },
        { 44100.0, 0, 1, "x.wav contains no audio." },
        { 44100.0, -100, 1, "x.wav contains no audio." },
        { 44100.0, 1000, 65535, "x.wav" + damaged },
        { 44100.0, 1000, 257, "x.wav" + damaged },
    };
    for (const auto& c : cases)
    {
        FakeReader reader (c.rate, c.length, c.channels);
        // The path needn't exist, as the audio comes from the reader; its file name shows up in
        // the messages.
        const auto result = SampleLoader::read (reader, juce::File ("/samples/x.wav"));
        EXPECT_EQ (result.sample, nullptr);
        EXPECT_EQ (result.error, c.error) << c.rate << " Hz, " << c.length << " frames, " << c.channels << " channels";
        // The point of the test: a refused header costs no read, so a huge claim can't lead to a
        // huge buffer first.
        EXPECT_EQ (reader.reads, 0);
    }

    // Legal extremes are read: the highest rate with an endless length keeps ten seconds, and the most
    // channels are mixed.
    FakeReader fast (SampleLoader::maxSampleRate, std::numeric_limits<juce::int64>::max(), 2);
    const auto result = SampleLoader::read (fast, juce::File ("/samples/x.wav"));
    ASSERT_NE (result.sample, nullptr) << result.error;
    // Ten seconds at maxSampleRate, so 7680000 frames stand for a limit of 768000 Hz.
    EXPECT_EQ (result.sample->buffer.getNumSamples(), 7680000);
    EXPECT_TRUE (result.sample->truncated);
    // The last kept frame. Looking at the far end shows that reading went on until the buffer was
    // full.
    EXPECT_FLOAT_EQ (result.sample->buffer.getSample (0, 7679999), 0.25f);

    FakeReader wide (44100.0, 1000, 256);
    const auto mixed = SampleLoader::read (wide, juce::File ("/samples/x.wav"));
    ASSERT_NE (mixed.sample, nullptr) << mixed.error;
    // 256 channels of 0.25 average to 0.25, where a plain sum would give 64. The tolerance leaves
    // room for rounding in the mix.
    EXPECT_NEAR (mixed.sample->buffer.getSample (0, 999), 0.25f, 1e-6f);
}

// The two ways a decoder can give up, by returning false or by throwing, end in different texts.
// The exception has to be caught inside read, or it would reach this test instead of a result.
TEST_F (SampleLoaderTest, ReadErrorsAndExceptionsBecomeTheirTexts)
{
    // 100000 frames at 44.1 kHz are under the ten second limit, so truncation plays no part here.
    FakeReader failing (44100.0, 100000, 2);
    failing.failOnRead = true;
    EXPECT_EQ (SampleLoader::read (failing, juce::File ("/a/b.wav")).error, "b.wav" + readFailed);

    FakeReader throwing (44100.0, 100000, 2);
    throwing.throwOnRead = true;
    const auto result = SampleLoader::read (throwing, juce::File ("/a/c.wav"));
    EXPECT_EQ (result.sample, nullptr);
    EXPECT_EQ (result.error, "c.wav could not be decoded - it is likely damaged.");
}

TEST_F (SampleLoaderTest, DecodingStopsBetweenChunksWhenAsked)
{
    FakeReader reader (48000.0, 480000, 2);
    // The callback counts its calls and asks for a stop on the third. Two reads against three
    // checks show the order: check, read, check, read, check, stop. A read placed before its check
    // would make the two counts equal.
    int checks = 0;
    const auto result = SampleLoader::read (reader, juce::File ("/a/long.wav"), [&] { return ++checks >= 3; });
    EXPECT_TRUE (result.cancelled);
    EXPECT_EQ (result.sample, nullptr);
    // A stop is not an error, so there is no text to show for it.
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (checks, 3);
    EXPECT_EQ (reader.reads, 2) << "a long file is read in chunks, and none after the stop";
}

TEST_F (SampleLoaderTest, TheHeaderWalkStopsWhenAsked)
{
    // 64 "LIST" chunks of 4095 empty entries: a walk over 2 MB, which asks at every 64 KiB read whether to
    // stop, so that a newer request or the instrument's end need not wait for it.
    const auto bytes = audiobytes::listBomb (64, 4095);
    const auto file = folder.getChildFile ("lists.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.out.data(), bytes.out.size()));
    // onStarted is called with a process id when decoding starts, so counting its calls tells
    // whether a load got beyond the header walk.
    SampleLoader::DecodeOptions options;
    int children = 0;
    options.onStarted = [&] (pid_t) { ++children; };

    int asked = 0;
    const auto stopped = SampleLoader::load (file, [&] { return ++asked >= 3; }, options);
    EXPECT_TRUE (stopped.cancelled);
    EXPECT_EQ (stopped.sample, nullptr);
    EXPECT_EQ (asked, 3) << "the walk asks as it goes, and stops at once";
    EXPECT_EQ (children, 0) << "nothing is decoded after the stop";

    // Counting starts again for the second load, which runs the same file to its end and proves
    // that the first one ended because of the stop and not because of the file.
    asked = 0;
    const auto loaded = SampleLoader::load (file, [&] { ++asked; return false; }, options);
    ASSERT_NE (loaded.sample, nullptr) << loaded.error;
    EXPECT_EQ (loaded.sample->buffer.getNumSamples(), 200);
    // Shifting by 16 divides by 65536, the size of one window, so about 2 MB must bring at least
    // some 32 questions. More are allowed, as decoding may ask as well.
    EXPECT_GE (asked, (int) (bytes.out.size() >> 16)) << "asked at every window of the walk";
    // Still 1 in total, since the stopped load added none.
    EXPECT_EQ (children, 1);
}

// Unlike the FakeReader cases, these go through load with real bytes, so the format's own parsing
// takes part.
TEST_F (SampleLoaderTest, DamagedWaveHeadersAreRefused)
{
    struct Case
    {
        const char* name;
        int channels;
        juce::uint32 rate;
        juce::uint32 dataLength;
        int bytesPresent;
        juce::String error;
    };
    // channels.wav holds 262140 bytes, exactly two frames of 131070, so it can't be taken for an
    // empty file. cutoff.wav has 100 frames and claims about 2 GB; short.wav has 1000 of its
    // 100000 frames. whole.wav is the control: the same writer with an honest length loads.
    const Case cases[] = {
        { "rate.wav", 1, 0x7fffffffu, 2000, 2000, "rate.wav" + damaged },
        { "channels.wav", 65535, 44100, 0xfffffff0u, 262140, "channels.wav" + damaged },
        { "cutoff.wav", 2, 44100, 0x7ffffff0u, 400, "cutoff.wav" + readFailed },
        { "short.wav", 2, 44100, 400000, 4000, "short.wav" + readFailed },
        { "whole.wav", 2, 44100, 4000, 4000, {} },
    };
    for (const auto& c : cases)
    {
        const auto file = writeRawWav (folder.getChildFile (c.name), c.channels, c.rate, 16, c.dataLength, c.bytesPresent);
        const auto result = SampleLoader::load (file);
        EXPECT_EQ (result.error, c.error) << c.name;
        // A sample is there exactly when no error is expected, so neither half of the result can
        // be right without the other.
        EXPECT_EQ (result.sample == nullptr, c.error.isNotEmpty()) << c.name;
    }
}

TEST_F (SampleLoaderTest, WaveAndAiffFilesAreMeasuredFromTheStartOfTheirSoundData)
{
    // 4410 frames of known 16-bit values, in WAV and AIFF files of the shapes that were misjudged: metadata
    // before the sound data of a cut-off file (counted as if it held frames, so the missing end read as
    // silence), thousands of empty chunks (refused, or ending JUCE's walk before the sound), counts and formats
    // no file has (taken for an empty file). Each loads its frames exactly or ends in its message.
    constexpr int frames = 4410;
    // Known 16-bit values from -30000 to 29999. Neighbouring frames differ, by 263 except where
    // the value wraps, so sound read from one frame too early or too late doesn't match.
    auto value = [] (int i) { return (i * 263) % 60000 - 30000; };
    // The same frames in both byte orders: little-endian for WAV, big-endian for AIFF.
    audiobytes::Bytes le, be;
    for (int i = 0; i < frames; ++i)
    {
        le.le16 (value (i));
        be.be16 (value (i));
    }
    // Chunks with a header and no content, 8 bytes apiece. 300000 of them make 2.4 MB to walk
    // through before the format chunk is reached.
    auto emptyChunks = [] (int count, bool bigEndian)
    {
        audiobytes::Bytes b;
        for (int i = 0; i < count; ++i)
            bigEndian ? b.chunkBE ("APPL", {}) : b.chunk ("JUNK", {});
        return b;
    };
    // Takes bytes off the end and leaves the sizes in the headers alone, so the file claims more
    // than it has. It must not be asked for more bytes than there are.
    auto cut = [] (audiobytes::Bytes file, size_t bytes)
    {
        file.out.resize (file.out.size() - bytes);
        return file;
    };
    using audiobytes::Bytes;
    using audiobytes::aiff;
    using audiobytes::comm;
    using audiobytes::fmt;
    using audiobytes::wave;
    // Much larger than the 4000 bytes cut off below. If these 65536 bytes were counted as sound,
    // they would more than make up for the 2000 lost frames and hide the cut.
    const auto metadata = Bytes().zeros (64 * 1024);
    // An SSND chunk starts with two 32-bit fields, offset and block size, before its sound; both
    // are 0 here.
    const auto sound = Bytes().be32 (0).be32 (0).raw (be);
    // An offset of 100 puts the sound 100 bytes after those two fields. The matching cut takes
    // just 20 bytes, so counting the skipped ones as sound would cover it.
    const auto afterOffset = Bytes().be32 (100).be32 (0).zeros (100).raw (be);
    const auto noAudio = " contains no audio.";

    struct Case
    {
        const char* name;
        Bytes file;
        juce::String error; // after the name; empty: all the frames load
    };
    // A frame count of 0x7fffffff still loads the 4410 frames that are there, while 0x80000000,
    // one more and negative as a signed number, is refused as damaged. Zero channels are damage as
    // well, but zero frames or an empty sound chunk mean no audio.
    const Case cases[] = {
        { "metadata-first.wav", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("iXML", metadata).chunk ("data", le)), {} },
        { "metadata-first-cut.wav", cut (wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("iXML", metadata).chunk ("data", le)), 4000), readFailed },
        { "metadata-first.aif", aiff (Bytes().chunkBE ("COMM", comm (1, frames, 16)).chunkBE ("APPL", metadata).chunkBE ("SSND", sound)), {} },
        { "metadata-first-cut.aif", cut (aiff (Bytes().chunkBE ("COMM", comm (1, frames, 16)).chunkBE ("APPL", metadata).chunkBE ("SSND", sound)), 4000), readFailed },
        { "offset-cut.aif", cut (aiff (Bytes().chunkBE ("COMM", comm (1, frames, 16)).chunkBE ("SSND", afterOffset)), 20), readFailed },
        { "offset.aif", aiff (Bytes().chunkBE ("COMM", comm (1, frames, 16)).chunkBE ("SSND", afterOffset)), {} },
        // Ten frames short: fewer than the bytes of the header, which hold none.
        { "ten-frames-short.wav", cut (wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", le)), 20), readFailed },
        { "empty-chunks.wav", wave (Bytes().raw (emptyChunks (300000, false)).chunk ("fmt ", fmt (1, 16)).raw (emptyChunks (5, false)).chunk ("data", le)), {} },
        { "empty-chunks.aif", aiff (Bytes().raw (emptyChunks (300000, true)).chunkBE ("COMM", comm (1, frames, 16)).raw (emptyChunks (5, true)).chunkBE ("SSND", sound)), {} },
        { "largest-count.aif", aiff (Bytes().chunkBE ("COMM", comm (1, 0x7fffffffu, 16)).chunkBE ("SSND", sound)), {} },
        { "negative-count.aif", aiff (Bytes().chunkBE ("COMM", comm (1, 0x80000000u, 16)).chunkBE ("SSND", sound)), damaged },
        { "no-channels.aif", aiff (Bytes().chunkBE ("COMM", comm (0, frames, 16)).chunkBE ("SSND", sound)), damaged },
        { "no-channels.wav", wave (Bytes().chunk ("fmt ", fmt (0, 16)).chunk ("data", le)), damaged },
        // Files that really hold no audio say so.
        { "no-frames.aif", aiff (Bytes().chunkBE ("COMM", comm (1, 0, 16)).chunkBE ("SSND", sound)), noAudio },
        { "empty-sound.aif", aiff (Bytes().chunkBE ("COMM", comm (1, frames, 16)).chunkBE ("SSND", Bytes().be32 (0).be32 (0))), noAudio },
        { "empty-data.wav", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", {})), noAudio },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.file.out.data(), c.file.out.size()));
        const auto result = SampleLoader::load (file);
        if (c.error.isNotEmpty())
        {
            EXPECT_EQ (result.error, c.name + c.error);
            EXPECT_EQ (result.sample, nullptr) << c.name;
            continue;
        }
        ASSERT_NE (result.sample, nullptr) << c.name << ": " << result.error;
        const auto& b = result.sample->buffer;
        // Fatal on purpose: the loop below indexes up to this count and must not run on a shorter
        // buffer.
        ASSERT_EQ (b.getNumSamples(), frames) << c.name;
        // Compared exactly, since a 16-bit integer divided by 32768 fits a float without rounding:
        // -30000 becomes -0.91552734375.
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (b.getSample (0, i), (float) value (i) / 32768.0f) << c.name << ", frame " << i;
    }
}

TEST_F (SampleLoaderTest, KeepsTheFirstTenSeconds)
{
    // Repeats after 1000 frames and is written as 32-bit float, so the loaded values can be
    // compared exactly.
    const auto ramp = [] (int, int i) { return (float) (i % 1000) / 1000.0f; };
    struct Case
    {
        const char* name;
        double seconds;
        int expectedFrames;
        bool truncated;
    };
    // At 8000 Hz the limit is 80000 frames. Twelve seconds have 96000 and lose the last 16000;
    // exactly ten seconds fit and are not marked as truncated.
    const Case cases[] = { { "twelve.wav", 12.0, 80000, true },
                           { "ten.wav", 10.0, 80000, false },
                           { "half.wav", 0.5, 4000, false } };
    for (const auto& c : cases)
    {
        const auto file = sampletest::writeWav (folder.getChildFile (c.name), 8000.0, 1, (int) (c.seconds * 8000), ramp);
        const auto result = SampleLoader::load (file);
        ASSERT_NE (result.sample, nullptr) << result.error;
        const auto& s = *result.sample;
        EXPECT_EQ (s.buffer.getNumChannels(), 1);
        EXPECT_EQ (s.buffer.getNumSamples(), c.expectedFrames) << c.name;
        EXPECT_EQ (s.truncated, c.truncated) << c.name;
        EXPECT_EQ (s.sampleRate, 8000.0);
        EXPECT_EQ (s.path, file.getFullPathName());
        // Looks at some of the frames only. As 997 shares no factor with the ramp's period of
        // 1000, the steps land on different points of the ramp.
        for (int i = 0; i < s.buffer.getNumSamples(); i += 997)
            ASSERT_EQ (s.buffer.getSample (0, i), ramp (0, i)) << c.name << " frame " << i;
    }
    EXPECT_EQ (SampleLoader::truncationNotice ("twelve.wav"),
               "Using the first 10 s of twelve.wav - this layer is for the attack.");
    // 36864 / 44100 is 0.8359, shown with two decimals.
    EXPECT_EQ (SampleLoader::damageNotice (36864 / 44100.0),
               "Damaged after 0.84 s - only the sound before that plays.");
}

TEST_F (SampleLoaderTest, MixesEveryChannelToOneAverage)
{
    struct Case
    {
        std::vector<float> channels;
        float expected;
    };
    // The average is over all channels, silent ones included: 0.6 in one of six gives 0.1.
    // Opposite channels cancel to nothing.
    const Case cases[] = {
        { { 0.5f }, 0.5f },
        { { 0.5f, 0.25f }, 0.375f },
        { { 0.8f, -0.8f }, 0.0f },
        { { 0.3f, 0.3f, 0.3f }, 0.3f },
        { { 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.1f },
    };
    for (const auto& c : cases)
    {
        // The cases can share one file name because writeAudio deletes the old file before it
        // writes. The sign flips on each frame, so the mix is checked on both sides of zero.
        const auto file = sampletest::writeWav (folder.getChildFile ("mix.wav"), 44100.0, (int) c.channels.size(), 5000,
                                                [&] (int ch, int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * c.channels[(size_t) ch]; });
        const auto result = SampleLoader::load (file);
        ASSERT_NE (result.sample, nullptr) << result.error;
        const auto& b = result.sample->buffer;
        ASSERT_EQ (b.getNumChannels(), 1);
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_NEAR (b.getSample (0, i), (i % 2 == 0 ? 1.0f : -1.0f) * c.expected, 1e-6f)
                << c.channels.size() << " channels, frame " << i;
    }
}

// A name ending in .wav proves nothing about what is behind it. A FIFO can block on opening and
// /dev/zero has no end, so both have to be turned down by file type.
TEST_F (SampleLoaderTest, OnlyRegularFilesAreOpened)
{
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = folder.getChildFile ("device.wav");
    ASSERT_EQ (::symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);
    const auto link = folder.getChildFile ("link.wav");
    sampletest::writeWav (folder.getChildFile ("real.wav"), 44100.0, 1, 100, sampletest::constant (0.5f));
    ASSERT_EQ (::symlink (folder.getChildFile ("real.wav").getFullPathName().toRawUTF8(),
                          link.getFullPathName().toRawUTF8()), 0);

    // Opening a FIFO for reading would wait for a writer; the load runs aside so a hang can be undone.
    auto pending = std::async (std::launch::async, [&] { return SampleLoader::load (fifo); });
    // A minute is far more than refusing a file takes, so running out of time means that the load
    // hangs.
    if (pending.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        // Opening the other end lets a reader that waits in open go on. Without this the test
        // couldn't even fail: the future from std::async waits for its thread when it is
        // destroyed. O_NONBLOCK makes this open fail, rather than block in turn, if no reader is
        // there.
        const int writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
        FAIL() << "the loader blocked on a FIFO";
    }
    EXPECT_EQ (pending.get().error, "pipe.wav" + notFound);
    EXPECT_EQ (SampleLoader::load (device).error, "device.wav" + notFound);

    // The type is judged by the link's target, so a link to a regular file loads and one to a
    // device does not.
    const auto linked = SampleLoader::load (link);
    ASSERT_NE (linked.sample, nullptr) << "a link to a regular file is fine: " << linked.error;
    EXPECT_EQ (linked.sample->buffer.getNumSamples(), 100);
}
