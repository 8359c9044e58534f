/*
 * Builds small WAV and AIFF files in memory and pins down what the header walk says of them and
 * what JUCE's readers then make of them. The byte builders produce a file, check() turns it into a
 * Verdict, and inspect() adds the padding that hides metadata and the position where the sound
 * starts. That padding goes to withoutMetadata(), whose stream a JUCE reader opens, while
 * openReader() is tested as the whole path from a stream to a reader. The streams refer to the
 * built bytes without copying them, so the bytes have to outlive the streams and the readers made
 * from them.
 */
#include <gtest/gtest.h>
#include "engine/SampleDecoding.h"
#include "engine/SampleHeaders.h"
#include "AudioFileBytes.h"
#include <juce_audio_formats/juce_audio_formats.h>

using koband::sampleHeaders::Verdict;

using namespace audiobytes;

namespace
{
// The false tells the stream not to keep its own copy. That holds here because the stream is gone
// before the caller's file can be. The format is passed by its JUCE name, such as "WAV file" or
// "AIFF file".
Verdict verdictOf (const Bytes& file, const char* format)
{
    juce::MemoryInputStream in (file.out.data(), file.out.size(), false);
    return koband::sampleHeaders::check (in, format);
}

// A RIFF/WAVE file whose size field says what the test likes.
Bytes waveSized (juce::uint32 riffSize, const Bytes& chunks)
{
    // The size counts from byte 8, so the stated end is 8 + riffSize: a size of 8 ends at byte 16,
    // four bytes into the header of the first chunk at byte 12. The chunks are written whole
    // whatever the size says.
    return Bytes().id ("RIFF").le32 (riffSize).id ("WAVE").raw (chunks);
}

// An RF64 file: its "ds64" chunk gives the RIFF and sound data sizes.
Bytes rf64 (juce::uint64 riffSize, juce::uint64 dataSize, const Bytes& chunks)
{
    // The body is 28 bytes: the two 64-bit sizes, low word first, eight zero bytes for the sample
    // count and a table length of 0. With its 8-byte header the chunk takes the 36 bytes that the
    // "RF64" case adds into its RIFF size.
    Bytes ds64;
    ds64.le32 ((juce::uint32) riffSize).le32 ((juce::uint32) (riffSize >> 32)).le32 ((juce::uint32) dataSize)
        .le32 ((juce::uint32) (dataSize >> 32)).zeros (8).le32 (0);
    // In RF64 a 32-bit size of 0xffffffff means that the real one stands in "ds64", which is why
    // that chunk has to come first.
    return Bytes().id ("RF64").le32 (0xffffffffu).id ("WAVE").chunk ("ds64", ds64).raw (chunks);
}

// WAVE_FORMAT_EXTENSIBLE with the sub-format whose GUID starts with code (1 PCM, 3 float, 0x55 MPEG).
Bytes extensible (juce::uint32 code, int bits)
{
    // Tag 0xfffe says that the real format is in the extension. The body grows from 16 to 40
    // bytes: a 2-byte extension size, then the 22 bytes it announces, which are the valid bits
    // (2), the channel mask (4) and the sub-format GUID (16).
    Bytes b = fmt (1, bits, 0xfffe);
    b.le16 (22).le16 (bits).le32 (4).le32 (code).le16 (0).le16 (0x10);
    // The last eight bytes of the GUID, which the standard sub-formats share. Only its first word,
    // the code, tells them apart.
    const unsigned char tail[] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    b.out.append ((const char*) tail, sizeof (tail));
    return b;
}

Bytes aifc (const Bytes& chunks)
{
    return Bytes().id ("FORM").be32 (4 + (juce::uint32) chunks.out.size()).id ("AIFC").raw (chunks);
}

// The chunks follow each other directly, so any number of them is one stretch to hide. The bodies
// are an even two bytes because chunk() and chunkBE() write no pad byte after an odd one.
Bytes manyChunks (int count, bool bigEndian)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
        bigEndian ? b.chunkBE ("APPL", Bytes().zeros (2)) : b.chunk ("JUNK", Bytes().zeros (2));
    return b;
}

// The chunk between each two hidden ones read by the reader, so that every hidden chunk is a stretch of its own.
Bytes manyStretches (int count, const Bytes& betweenChunk, bool bigEndian)
{
    // Both branches return a reference to b itself, so raw() appends betweenChunk to b right after
    // the chunk just written.
    Bytes b;
    for (int i = 0; i < count; ++i)
        (bigEndian ? b.chunkBE ("APPL", Bytes().zeros (2)) : b.chunk ("JUNK", Bytes().zeros (2))).raw (betweenChunk);
    return b;
}

// Builds the value inspect() is expected to give: the position of the hidden chunk's header in the
// file, and the eight header bytes that replace it. The size leaves out those eight bytes and is
// in the file's own byte order.
koband::sampleHeaders::Padding padding (juce::int64 at, const char* id, juce::uint32 size, bool bigEndian)
{
    const auto header = (bigEndian ? Bytes().id (id).be32 (size) : Bytes().id (id).le32 (size)).out;
    koband::sampleHeaders::Padding p;
    p.at = at;
    std::copy (header.begin(), header.end(), p.header.begin());
    return p;
}
} // namespace

// The bombs are chunks whose count field promises far more than their body holds. A reader that
// sizes its memory or its loops by such a count goes wrong before it reaches the sound, so the
// walk has to compare the count with the chunk's size.
TEST (AudioHeaders, WaveChunksAreWalkedBeforeAnyReader)
{
    Bytes smplBomb, smplOk, cueBomb, cueOk, listBad, listOk, claimsPast, twoFormats;
    // A "smpl" body is nine 32-bit words, the eighth being the loop count, followed by 24 bytes
    // for each loop. Here 700000 loops would need 16.8 million bytes and the body has 36; smplOk
    // claims one loop and brings its 24 bytes.
    smplBomb.le32 (0).le32 (0).le32 (0).le32 (60).le32 (0).le32 (0).le32 (0).le32 (700000).le32 (0);
    smplOk.le32 (0).le32 (0).le32 (0).le32 (60).le32 (0).le32 (0).le32 (0).le32 (1).le32 (0).zeros (24);
    // A "cue " body is a 32-bit count and then 24 bytes for each point, so these 28 bytes hold one
    // point, not 700000.
    cueBomb.le32 (700000).zeros (24);
    cueOk.le32 (1).zeros (24);
    { Bytes label; label.le32 (1); Bytes shortLabel; listBad.id ("adtl").chunk ("labl", shortLabel); listOk.id ("adtl").chunk ("labl", label); }
    // The list claims 16 MiB, but just the four bytes of "INFO" follow.
    claimsPast.id ("LIST").le32 (1u << 24).id ("INFO");
    // 24 bytes with its header. Between hidden chunks it serves as one the reader has to see, so
    // it splits them into separate stretches.
    const auto format = Bytes().chunk ("fmt ", fmt (1, 16));

    struct Case
    {
        const char* what;
        Bytes file;
        Verdict verdict;
    };
    // The stated ends add up as 4 for "WAVE", 24 for the format chunk and 48 for the sound data,
    // so the "smpl" chunk starts exactly at the end and is not visited; 4 more put the end inside
    // its header, and it counts. The stretches pass at 4096 (4095 and the trailing "JUNK") and
    // fail at 5000. The negative RF64 size is -2 as a signed number, and its RIFF size of 1 MiB
    // lies past the file, so that it does not hide the bomb itself.
    const Case cases[] = {
        { "plain", wave (Bytes().chunk ("fmt ", fmt (2, 16)).chunk ("data", data (400))), Verdict::fine },
        { "float", wave (Bytes().chunk ("fmt ", fmt (1, 32, 3)).chunk ("data", data (400))), Verdict::fine },
        { "data cut short: judged by its frames later", wave (Bytes().chunk ("fmt ", fmt (1, 16)).id ("data").le32 (1u << 30).zeros (40)), Verdict::fine },
        { "loops that fit", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("smpl", smplOk).chunk ("data", data (40))), Verdict::fine },
        { "cue points that fit", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("cue ", cueOk).chunk ("data", data (40))), Verdict::fine },
        { "labels that fit", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("LIST", listOk).chunk ("data", data (40))), Verdict::fine },
        { "smpl claims 700000 loops", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("smpl", smplBomb).chunk ("data", data (40))), Verdict::damaged },
        { "cue claims 700000 points", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("cue ", cueBomb).chunk ("data", data (40))), Verdict::damaged },
        { "label shorter than its id", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("LIST", listBad).chunk ("data", data (40))), Verdict::damaged },
        { "chunk runs past the file", wave (Bytes().chunk ("fmt ", fmt (1, 16)).raw (claimsPast)), Verdict::damaged },
        { "format chunk too short", wave (Bytes().chunk ("fmt ", data (8)).chunk ("data", data (40))), Verdict::damaged },
        { "no channels", wave (Bytes().chunk ("fmt ", fmt (0, 16)).chunk ("data", data (40))), Verdict::damaged },
        { "zero bits", wave (Bytes().chunk ("fmt ", fmt (1, 0)).chunk ("data", data (40))), Verdict::damaged },
        { "12 bits", wave (Bytes().chunk ("fmt ", fmt (1, 12)).chunk ("data", data (40))), Verdict::unsupported },
        { "64 bits", wave (Bytes().chunk ("fmt ", fmt (1, 64)).chunk ("data", data (40))), Verdict::unsupported },
        { "not RIFF", Bytes().id ("RIFX").le32 (4).id ("WAVE"), Verdict::notThisFormat },
        { "too short", Bytes().id ("RIFF"), Verdict::notThisFormat },
        { "no format chunk", wave (Bytes().chunk ("data", data (40))), Verdict::damaged },
        { "ADPCM", wave (Bytes().chunk ("fmt ", fmt (1, 4, 2)).chunk ("data", data (40))), Verdict::unsupported },
        { "extensible PCM", wave (Bytes().chunk ("fmt ", extensible (1, 24)).chunk ("data", data (60))), Verdict::fine },
        { "extensible float", wave (Bytes().chunk ("fmt ", extensible (3, 32)).chunk ("data", data (80))), Verdict::fine },
        { "extensible MPEG", wave (Bytes().chunk ("fmt ", extensible (0x55, 16)).chunk ("data", data (40))), Verdict::unsupported },
        { "extensible without its extension", wave (Bytes().chunk ("fmt ", fmt (1, 16, 0xfffe)).chunk ("data", data (40))), Verdict::damaged },
        { "5000 chunks before the sound data", wave (Bytes().chunk ("fmt ", fmt (1, 16)).raw (manyChunks (5000, false)).chunk ("data", data (40))), Verdict::fine },
        { "more stretches of hidden chunks than any real file", wave (Bytes().raw (manyStretches (5000, format, false)).chunk ("data", data (40))), Verdict::damaged },
        { "4096 stretches of hidden chunks", wave (Bytes().raw (manyStretches (4095, format, false)).chunk ("data", data (40)).chunk ("JUNK", data (2))), Verdict::fine },
        { "a chunk header cut off by the file's end", wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", data (40)).id ("data")), Verdict::fine },
        // The reader visits every chunk that starts before the stated end, however its header crosses it.
        { "RIFF size 8 hides a cue bomb at 12", waveSized (8, Bytes().chunk ("cue ", cueBomb)), Verdict::damaged },
        { "stated end inside a later chunk's header", waveSized (4 + 24 + 48 + 4, Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", data (40)).chunk ("smpl", smplBomb)), Verdict::damaged },
        { "stated end before a later chunk", waveSized (4 + 24 + 48, Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", data (40)).chunk ("smpl", smplBomb)), Verdict::fine },
        { "RF64", rf64 (4 + 36 + 24 + 48, 40, Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", data (40))), Verdict::fine },
        { "RF64 without ds64 first", Bytes().id ("RF64").le32 (0xffffffffu).id ("WAVE").chunk ("fmt ", fmt (1, 16)).chunk ("data", data (40)), Verdict::damaged },
        // A sound data size that is negative as JUCE reads it: the data chunk is skipped by its 32-bit size.
        { "RF64 with a negative sound data size hides a smpl bomb", rf64 (1 << 20, ~juce::uint64 (1), Bytes().chunk ("fmt ", fmt (1, 16)).id ("data").le32 (0).chunk ("smpl", smplBomb)), Verdict::damaged },
        { "RF64 whose sound data size overflows", rf64 (1 << 20, ~juce::uint64 (0) >> 1, Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", data (40))), Verdict::damaged },
    };
    for (const auto& c : cases)
        EXPECT_EQ (verdictOf (c.file, "WAV file"), c.verdict) << c.what;

    // A RIFF size of 5 to 11 ends before the first chunk's header does; the reader reads that chunk all the same.
    for (juce::uint32 size = 0; size <= 12; ++size)
        EXPECT_EQ (verdictOf (waveSized (size, Bytes().chunk ("smpl", smplBomb).chunk ("fmt ", fmt (1, 16)).chunk ("data", data (40))), "WAV file"),
                   Verdict::damaged) << "RIFF size " << size;

    // The sample rate stands at bytes 4 to 7 of the format chunk's body, after the tag and the
    // channel count. Zeroing just those leaves the rest valid, so the verdict is noRate and not
    // damaged.
    Bytes noRate = fmt (1, 16);
    std::fill_n (noRate.out.begin() + 4, 4, '\0');
    EXPECT_EQ (verdictOf (wave (Bytes().chunk ("fmt ", noRate).chunk ("data", data (40))), "WAV file"), Verdict::noRate);
}

// The same walk over big-endian chunks, where the frame count comes from the common chunk and the
// bytes from the sound data chunk. The two can disagree and come in either order, so several cases
// turn on how they fit together.
TEST (AudioHeaders, AiffChunksAreWalkedBeforeAnyReader)
{
    Bytes markBomb, markOk;
    // 60000 markers claimed in a 10-byte body, although a marker's id and position alone take six
    // bytes. markOk holds one marker: its id, its position and an empty name with its pad byte.
    markBomb.be16 (60000).zeros (8);
    markOk.be16 (1).be16 (1).be32 (0).be16 (0);
    const auto common = Bytes().chunkBE ("COMM", comm (1, 10, 16));

    struct Case
    {
        const char* what;
        Bytes file;
        Verdict verdict;
    };
    // A few rows hang on their numbers. 0xffff channels is -1 as a signed 16-bit number. A stereo
    // 16-bit frame takes 4 bytes, so ssnd (2) holds none. A common chunk claiming 300 mono 16-bit
    // frames wants 600 bytes, just what the "APPL" chunk after it could wrongly supply. In the row
    // about the stated end, the sound data is appended to the result of aiff(), after the FORM
    // size was written, and so lies outside it.
    const Case cases[] = {
        { "plain", aiff (Bytes().chunkBE ("COMM", comm (2, 100, 16)).chunkBE ("SSND", ssnd (400))), Verdict::fine },
        { "sound data before the common chunk", aiff (Bytes().chunkBE ("SSND", ssnd (400)).chunkBE ("COMM", comm (2, 100, 16))), Verdict::fine },
        { "markers that fit", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).chunkBE ("MARK", markOk).chunkBE ("SSND", ssnd (20))), Verdict::fine },
        { "zero bits: the reader divides by zero", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 0)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "4 bits: zero bytes per frame", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 4)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "no channels", aiff (Bytes().chunkBE ("COMM", comm (0, 10, 16)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "negative channels", aiff (Bytes().chunkBE ("COMM", comm (0xffff, 10, 16)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "no frames", aiff (Bytes().chunkBE ("COMM", comm (1, 0, 16)).chunkBE ("SSND", ssnd (20))), Verdict::noSoundData },
        // The reader takes the count as a signed number.
        { "2^31 - 1 frames, more than the sound data holds", aiff (Bytes().chunkBE ("COMM", comm (1, 0x7fffffffu, 16)).chunkBE ("SSND", ssnd (20))), Verdict::fine },
        { "2^31 frames", aiff (Bytes().chunkBE ("COMM", comm (1, 0x80000000u, 16)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "2^32 - 1 frames", aiff (Bytes().chunkBE ("COMM", comm (1, 0xffffffffu, 16)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "no sound data: the header would play as audio", aiff (Bytes().chunkBE ("COMM", comm (1, 100, 16))), Verdict::noSoundData },
        { "sound data beyond the stated end", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16))).chunkBE ("SSND", ssnd (20)), Verdict::noSoundData },
        { "64 bits", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 64)).chunkBE ("SSND", ssnd (160))), Verdict::unsupported },
        { "30000 bits: the reader loops forever", aiff (Bytes().chunkBE ("COMM", comm (2, 2, 30000)).chunkBE ("SSND", ssnd (15000))), Verdict::unsupported },
        { "markers that cannot fit", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).chunkBE ("MARK", markBomb).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "chunk runs past the file", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).id ("INST").be32 (1u << 24)), Verdict::damaged },
        { "not AIFF", Bytes().id ("FORM").be32 (4).id ("WAVE"), Verdict::notThisFormat },
        { "sound data offset past its chunk", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).chunkBE ("SSND", Bytes().be32 (1000).be32 (0).zeros (20))), Verdict::damaged },
        { "AIFC, plain", aifc (Bytes().chunkBE ("COMM", Bytes (comm (1, 10, 16)).id ("NONE").zeros (2)).chunkBE ("SSND", ssnd (20))), Verdict::fine },
        { "AIFC, mu-law", aifc (Bytes().chunkBE ("COMM", Bytes (comm (1, 10, 16)).id ("ulaw").zeros (2)).chunkBE ("SSND", ssnd (20))), Verdict::unsupported },
        { "no sample rate", aiff (Bytes().chunkBE ("COMM", Bytes().be16 (1).be32 (10).be16 (16).zeros (10)).chunkBE ("SSND", ssnd (20))), Verdict::noRate },
        { "5000 chunks before the sound data", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).raw (manyChunks (5000, true)).chunkBE ("SSND", ssnd (20))), Verdict::fine },
        { "more stretches of hidden chunks than any real file", aiff (Bytes().raw (manyStretches (5000, common, true)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "empty sound data before the common chunk", aiff (Bytes().chunkBE ("SSND", ssnd (0)).chunkBE ("COMM", comm (1, 300, 16)).chunkBE ("APPL", data (600))), Verdict::noSoundData },
        { "sound data without a whole frame", aiff (Bytes().chunkBE ("COMM", comm (2, 10, 16)).chunkBE ("SSND", ssnd (2))), Verdict::noSoundData },
        { "a version the reader does not know", aifc (Bytes().chunkBE ("COMM", Bytes (comm (1, 10, 16)).id ("NONE").zeros (2)).chunkBE ("FVER", Bytes().be32 (1)).chunkBE ("SSND", ssnd (20))), Verdict::fine },
        { "a chunk header cut off by the file's end", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).chunkBE ("SSND", ssnd (20)).id ("SSND")), Verdict::fine },
    };
    for (const auto& c : cases)
        EXPECT_EQ (verdictOf (c.file, "AIFF file"), c.verdict) << c.what;

    // These four bytes are not a whole FLAC file, so fine here means that the walk does not judge
    // the format, not that the file can be read.
    EXPECT_EQ (verdictOf (Bytes().id ("fLaC"), "FLAC file"), Verdict::fine) << "other formats are left to their readers";
}

// Hiding replaces chunk headers and moves nothing: the file keeps its length and the sound its
// position. The test checks this on the bytes first and then through JUCE's reader, with and
// without the mask.
TEST (AudioHeaders, ReadersSeeOnlyTheChunksThatDescribeTheSound)
{
    using koband::sampleHeaders::inspect;
    using koband::sampleHeaders::withoutMetadata;

    // Metadata JUCE's WAV reader parses: a title in an INFO list, iXML, loops, and an empty "bext".
    Bytes info, loops, pcm;
    info.id ("INFO").chunk ("INAM", Bytes().text ("Hat!"));
    loops.le32 (0).le32 (0).le32 (0).le32 (60).le32 (0).le32 (0).le32 (0).le32 (1).le32 (0).zeros (24);
    for (int i = 0; i < 100; ++i)
        pcm.le16 (i * 300 - 15000);
    // The positions checked below follow from this layout: the format chunk at 12, "LIST" at 36
    // (24 bytes), "iXML" at 60 (18), "bext" at 78 (8), "smpl" at 86 (68) and "data" at 154.
    // Changing a chunk's length here moves them.
    const auto file = wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("LIST", info).chunk ("iXML", Bytes().text ("<BWFXML />"))
                                .chunk ("bext", Bytes()).chunk ("smpl", loops).chunk ("data", pcm));
    // A fresh stream each time, since withoutMetadata() and the readers take over the one they are
    // given. They share the bytes of file, which has to stay alive and unchanged until the end of
    // the test.
    auto stream = [&] { return std::make_unique<juce::MemoryInputStream> (file.out.data(), file.out.size(), false); };

    // The four chunks between the format and the sound data read as one "JUNK" chunk that spans them.
    auto inspection = inspect (*stream(), "WAV file");
    ASSERT_EQ (inspection.verdict, Verdict::fine);
    // One chunk from 36 up to the "data" header at 154 has a body of 154 - 36 - 8 = 110 bytes, so
    // a reader that skips it lands exactly on the sound data.
    EXPECT_EQ (inspection.padding, (std::vector { padding (36, "JUNK", 154 - 36 - 8, false) }));
    // The first byte of sound, after the 8-byte header at 154.
    EXPECT_EQ (inspection.soundStart, 162);

    // Read so whether read whole, byte by byte or from the middle of the header.
    auto expected = file.out;
    // Only the eight header bytes differ from the file. The old metadata is still there behind
    // them, as the body of the "JUNK" chunk that readers skip.
    for (const auto& p : inspection.padding)
        expected.replace ((size_t) p.at, 8, p.header.data(), 8);
    auto masked = withoutMetadata (stream(), inspection.padding);
    std::string whole (file.out.size(), '\0'), bytewise;
    ASSERT_EQ (masked->read (whole.data(), (int) whole.size()), (int) whole.size());
    EXPECT_EQ (whole, expected);
    // One byte per read splits the replaced header over eight reads, so the mask has to go by the
    // position in the file and not by where a read begins.
    masked->setPosition (0);
    for (char c; masked->read (&c, 1) == 1;)
        bytewise.push_back (c);
    EXPECT_EQ (bytewise, expected);
    // Position 38 is two bytes into the header replaced at 36 to 43. The ten bytes take its last
    // six and then four of the file's own, so the read crosses the edge of the mask.
    masked->setPosition (38);
    std::string middle (10, '\0');
    masked->read (middle.data(), 10);
    EXPECT_EQ (middle, expected.substr (38, 10));

    // JUCE's reader finds the title and loops in the file itself, and only the sound through the mask.
    juce::WavAudioFormat wav;
    // createReaderFor() takes ownership of the raw pointer, hence release(); the true has it
    // delete the stream if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> plain (wav.createReaderFor (stream().release(), true));
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->metadataValues["INAM"], "Hat!");
    EXPECT_EQ (plain->metadataValues["NumSampleLoops"], "1");
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (withoutMetadata (stream(), inspection.padding).release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->metadataValues.getAllKeys().isEmpty()) << reader->metadataValues.getDescription();
    EXPECT_EQ (reader->lengthInSamples, 100);
    // The samples are compared exactly, as both readers decode the same bytes: a difference would
    // mean that the mask moved or changed the sound.
    juce::AudioBuffer<float> a (1, 100), b (1, 100);
    plain->read (&a, 0, 100, 0, true, false);
    reader->read (&b, 0, 100, 0, true, false);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    // AIFF: markers and comments are hidden, the sound's chunks are not.
    Bytes marker;
    // The name is a length byte and its text, here 1 and 'x' in one 16-bit word, so the body is an
    // even 10 bytes and needs no pad.
    marker.be16 (1).be16 (1).be32 (0).be16 (0x0100 | 'x');
    const auto aif = aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).chunkBE ("MARK", marker).chunkBE ("SSND", ssnd (20)));
    juce::MemoryInputStream aifIn (aif.out.data(), aif.out.size(), false);
    inspection = inspect (aifIn, "AIFF file");
    EXPECT_EQ (inspection.verdict, Verdict::fine);
    // The common chunk takes 26 bytes after the 12 of the file header, which puts "MARK" at 38. A
    // single hidden chunk keeps its size of 10, and just its id changes.
    EXPECT_EQ (inspection.padding, (std::vector { padding (38, "JUNK", 10, true) }));
    // "SSND" starts at 38 + 18 = 56. Its sound comes after the 8-byte header and the 8 bytes of
    // offset and block size.
    EXPECT_EQ (inspection.soundStart, 56 + 16);
}

// Each file is opened twice, first by JUCE's reader alone and then through openReader(). The first
// half holds JUCE's own behaviour fast, so a JUCE that reads one of these shapes differently fails
// here even if openReader() still gives the right sound.
TEST (AudioHeaders, TheReaderGetsTheSoundDataWhateverTheChunksAroundIt)
{
    // Shapes that JUCE's readers read wrongly by themselves, and what they give through openReader, which walks
    // the file and hides or limits what the walk says. Each case's sound is a ramp of known values.
    auto pcm16 = [] (int frames, bool bigEndian)
    {
        Bytes b;
        for (int i = 0; i < frames; ++i)
            bigEndian ? b.be16 (i * 100 - 5000) : b.le16 (i * 100 - 5000);
        return b;
    };
    auto floats = [] (int frames)
    {
        Bytes b;
        for (int i = 0; i < frames; ++i)
        {
            // The same ramp as pcm16 at the same scale, so one formula gives the expected value in
            // every case. The integers are small and 32768 is a power of two, so the division is
            // exact and the samples can be compared with ==.
            const float v = (float) (i * 100 - 5000) / 32768.0f;
            juce::uint32 bits;
            // Copies the bit pattern of the float, so that be32() can write it in big-endian order
            // whatever the order of the machine.
            std::memcpy (&bits, &v, 4);
            b.be32 (bits);
        }
        return b;
    };
    auto emptyChunks = [] (int count)
    {
        Bytes b;
        for (int i = 0; i < count; ++i)
            b.chunk ("JUNK", Bytes());
        return b;
    };
    // The two zero words are the offset and block size that open a sound data chunk. 50 frames are
    // 100 bytes, while the common chunk of that case claims 300 frames, or 600 bytes.
    Bytes soundFirst;
    soundFirst.be32 (0).be32 (0).raw (pcm16 (50, true));
    Bytes floatSound;
    floatSound.be32 (0).be32 (0).raw (floats (100));

    struct Case
    {
        const char* what;
        const char* format;
        Bytes file;
        juce::int64 plainLength; // what JUCE's reader alone makes of it
        juce::int64 frames;      // what it gives through openReader
    };
    // A plainLength of 0 says that JUCE's reader opens the file but finds no sound. In the case
    // with float frames both lengths are 100, so the length alone would not show the fault; the
    // samples do.
    const Case cases[] = {
        // A valid file and then a chunk header cut off by the file's end: alone, the reader takes it for an
        // empty sound data chunk.
        { "a cut-off header after the sound", "WAV file",
          wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("data", pcm16 (100, false)).id ("data").le16 (0)), 0, 100 },
        // Empty chunks before the sound data: alone, the reader ends its walk at the first.
        { "an empty chunk between the format and the sound", "WAV file",
          wave (Bytes().chunk ("fmt ", fmt (1, 16)).chunk ("JUNK", Bytes()).chunk ("data", pcm16 (100, false))), 0, 100 },
        { "300,000 empty chunks and a list between the format and the sound", "WAV file",
          wave (Bytes().chunk ("fmt ", fmt (1, 16)).raw (emptyChunks (300000)).chunk ("LIST", Bytes().id ("INFO"))
                    .chunk ("data", pcm16 (100, false))), 0, 100 },
        // A version chunk of an unknown version: alone, the reader stops there and plays the file from byte 0
        // as 32-bit floats, far beyond any level.
        { "an unknown version, float frames", "AIFF file",
          aifc (Bytes().chunkBE ("COMM", Bytes (comm (1, 100, 32)).id ("fl32").zeros (2)).chunkBE ("FVER", Bytes().be32 (1))
                    .chunkBE ("SSND", floatSound)), 100, 100 },
        // Sound data before a common chunk that claims more: alone, the reader plays the chunks after it.
        { "sound data before a common chunk that claims more", "AIFF file",
          aiff (Bytes().chunkBE ("SSND", soundFirst).chunkBE ("COMM", comm (1, 300, 16)).chunkBE ("APPL", Bytes().text (std::string (600, '\x7f')))),
          300, 50 },
    };
    for (const auto& c : cases)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> plain (formats.findFormatForFileExtension (juce::String (c.format).startsWith ("WAV") ? "wav" : "aif")
                                                            ->createReaderFor (new juce::MemoryInputStream (c.file.out.data(), c.file.out.size(), false), true));
        ASSERT_NE (plain, nullptr) << c.what;
        EXPECT_EQ (plain->lengthInSamples, c.plainLength) << c.what;
        // With a length of 0 there is nothing to play, and the length check above has already
        // shown the difference.
        if (c.plainLength > 0)
        {
            juce::AudioBuffer<float> alone (1, (int) c.plainLength);
            plain->read (&alone, 0, (int) c.plainLength, 0, true, false);
            // Counts the frames that differ from the ramp. One is enough, since part of what the
            // reader plays may be the real sound, as with the first 50 of the 300 frames.
            int otherBytes = 0;
            for (int i = 0; i < (int) c.plainLength; ++i)
                otherBytes += alone.getSample (0, i) != (float) (i * 100 - 5000) / 32768.0f ? 1 : 0;
            EXPECT_GT (otherBytes, 0) << c.what << ": alone, the reader plays bytes that are not the sound";
        }

        auto opened = koband::sampleDecoding::openReader (c.format, std::make_unique<juce::MemoryInputStream> (c.file.out.data(), c.file.out.size(), false));
        ASSERT_NE (opened.reader, nullptr) << c.what;
        // Asserted and not just expected, because the buffer and the loop below are sized by
        // c.frames and the samples mean nothing if the length is off.
        ASSERT_EQ (opened.reader->lengthInSamples, c.frames) << c.what;
        juce::AudioBuffer<float> frames (1, (int) c.frames);
        ASSERT_TRUE (opened.reader->read (&frames, 0, (int) c.frames, 0, true, false)) << c.what;
        for (int i = 0; i < (int) c.frames; ++i)
            ASSERT_EQ (frames.getSample (0, i), (float) (i * 100 - 5000) / 32768.0f) << c.what << ", frame " << i;
    }
}

// Counts reads and questions instead of measuring time, so the result does not depend on the speed
// of the machine.
TEST (AudioHeaders, TheWalkReadsTheFileByTheWindowAndAsksWhetherToStop)
{
    // 64 "LIST" chunks of 4095 empty entries: 2 MB of chunks the walk visits one by one.
    const auto file = listBomb (64, 4095);
    struct CountingStream : public juce::MemoryInputStream
    {
        using juce::MemoryInputStream::MemoryInputStream;
        // Passes the call on unchanged and counts it, which shows how often the walk goes to the
        // stream and not how many bytes it takes.
        int read (void* dest, int bytes) override
        {
            ++reads;
            return juce::MemoryInputStream::read (dest, bytes);
        }
        int reads = 0;
    };

    CountingStream in (file.out.data(), file.out.size(), false);
    int asked = 0;
    EXPECT_EQ (koband::sampleHeaders::check (in, "WAV file", [&] { ++asked; return false; }), Verdict::fine);
    // The file is 2097852 bytes, and in windows of 64 KiB (a shift by 16) that is 32 whole ones
    // and a rest, so 33. The checks then allow up to 66 reads and want at least 32 questions.
    const int windows = (int) (file.out.size() >> 16) + 1;
    EXPECT_LE (in.reads, 2 * windows) << "read by the window, not by the entry";
    EXPECT_GE (asked, windows - 1) << "asked at every window";

    // Told to stop at its third question, the walk ends there.
    asked = 0;
    // The callback says yes from its third call on. That asked stays at 3 shows that the walk puts
    // no further question once it is told to stop.
    EXPECT_EQ (koband::sampleHeaders::check (in, "WAV file", [&] { return ++asked >= 3; }), Verdict::stopped);
    EXPECT_EQ (asked, 3);
    // A stopped walk has judged nothing, so it has to come out as cancelled and not as a damaged
    // file.
    EXPECT_EQ (koband::sampleDecoding::outcomeOf (Verdict::stopped), koband::sampleDecoding::Outcome::cancelled);
}
