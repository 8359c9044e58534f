#include <gtest/gtest.h>
#include "engine/SampleHeaders.h"

using koband::sampleHeaders::Verdict;

namespace
{
// Files assembled chunk by chunk, so that a test can make any chunk claim what it likes.
struct Bytes
{
    std::string out;

    Bytes& put (juce::uint32 v, int n, bool bigEndian)
    {
        for (int i = 0; i < n; ++i)
            out.push_back ((char) (v >> (8 * (bigEndian ? n - 1 - i : i))));
        return *this;
    }
    Bytes& id (const char* fourCC) { out.append (fourCC, 4); return *this; }
    Bytes& le32 (juce::uint32 v) { return put (v, 4, false); }
    Bytes& le16 (int v) { return put ((juce::uint32) v, 2, false); }
    Bytes& be32 (juce::uint32 v) { return put (v, 4, true); }
    Bytes& be16 (int v) { return put ((juce::uint32) v, 2, true); }
    Bytes& zeros (int n) { out.append ((size_t) n, '\0'); return *this; }
    Bytes& raw (const Bytes& other) { out += other.out; return *this; }
    Bytes& chunk (const char* fourCC, const Bytes& body) { return id (fourCC).le32 ((juce::uint32) body.out.size()).raw (body); }
    Bytes& chunkBE (const char* fourCC, const Bytes& body) { return id (fourCC).be32 ((juce::uint32) body.out.size()).raw (body); }
};

Bytes fmt (int channels, int bits, int tag = 1)
{
    Bytes b;
    b.le16 (tag).le16 (channels).le32 (44100).le32 (44100u * (juce::uint32) channels * (juce::uint32) bits / 8)
        .le16 (channels * bits / 8).le16 (bits);
    return b;
}

Bytes data (int bytes) { Bytes b; b.zeros (bytes); return b; }

Bytes wave (const Bytes& chunks)
{
    Bytes b;
    b.id ("RIFF").le32 (4 + (juce::uint32) chunks.out.size()).id ("WAVE").raw (chunks);
    return b;
}

Bytes comm (int channels, juce::uint32 frames, int bits)
{
    // 44100 Hz as an 80-bit extended float.
    const unsigned char rate[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    Bytes b;
    b.be16 (channels).be32 (frames).be16 (bits);
    b.out.append ((const char*) rate, 10);
    return b;
}

Bytes aiff (const Bytes& chunks)
{
    Bytes b;
    b.id ("FORM").be32 (4 + (juce::uint32) chunks.out.size()).id ("AIFF").raw (chunks);
    return b;
}

Bytes ssnd (int bytes) { Bytes b; b.be32 (0).be32 (0).zeros (bytes); return b; }

Verdict verdictOf (const Bytes& file, const char* format)
{
    juce::MemoryInputStream in (file.out.data(), file.out.size(), false);
    return koband::sampleHeaders::check (in, format);
}
} // namespace

TEST (AudioHeaders, WaveChunksAreWalkedBeforeAnyReader)
{
    Bytes smplBomb, smplOk, cueBomb, cueOk, listBad, listOk, claimsPast, twoFormats;
    smplBomb.le32 (0).le32 (0).le32 (0).le32 (60).le32 (0).le32 (0).le32 (0).le32 (700000).le32 (0);
    smplOk.le32 (0).le32 (0).le32 (0).le32 (60).le32 (0).le32 (0).le32 (0).le32 (1).le32 (0).zeros (24);
    cueBomb.le32 (700000).zeros (24);
    cueOk.le32 (1).zeros (24);
    { Bytes label; label.le32 (1); Bytes shortLabel; listBad.id ("adtl").chunk ("labl", shortLabel); listOk.id ("adtl").chunk ("labl", label); }
    claimsPast.id ("LIST").le32 (1u << 24).id ("INFO");

    struct Case
    {
        const char* what;
        Bytes file;
        Verdict verdict;
    };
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
        { "no channels", wave (Bytes().chunk ("fmt ", fmt (0, 16)).chunk ("data", data (40))), Verdict::noSoundData },
        { "12 bits", wave (Bytes().chunk ("fmt ", fmt (1, 12)).chunk ("data", data (40))), Verdict::unsupported },
        { "64 bits", wave (Bytes().chunk ("fmt ", fmt (1, 64)).chunk ("data", data (40))), Verdict::unsupported },
        { "not RIFF", Bytes().id ("RIFX").le32 (4).id ("WAVE"), Verdict::notThisFormat },
        { "too short", Bytes().id ("RIFF"), Verdict::notThisFormat },
    };
    for (const auto& c : cases)
        EXPECT_EQ (verdictOf (c.file, "WAV file"), c.verdict) << c.what;
}

TEST (AudioHeaders, AiffChunksAreWalkedBeforeAnyReader)
{
    Bytes markBomb, markOk;
    markBomb.be16 (60000).zeros (8);
    markOk.be16 (1).be16 (1).be32 (0).be16 (0);

    struct Case
    {
        const char* what;
        Bytes file;
        Verdict verdict;
    };
    const Case cases[] = {
        { "plain", aiff (Bytes().chunkBE ("COMM", comm (2, 100, 16)).chunkBE ("SSND", ssnd (400))), Verdict::fine },
        { "sound data before the common chunk", aiff (Bytes().chunkBE ("SSND", ssnd (400)).chunkBE ("COMM", comm (2, 100, 16))), Verdict::fine },
        { "markers that fit", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).chunkBE ("MARK", markOk).chunkBE ("SSND", ssnd (20))), Verdict::fine },
        { "zero bits: the reader divides by zero", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 0)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "4 bits: zero bytes per frame", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 4)).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "no channels", aiff (Bytes().chunkBE ("COMM", comm (0, 10, 16)).chunkBE ("SSND", ssnd (20))), Verdict::noSoundData },
        { "no sound data: the header would play as audio", aiff (Bytes().chunkBE ("COMM", comm (1, 100, 16))), Verdict::noSoundData },
        { "sound data beyond the stated end", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16))).chunkBE ("SSND", ssnd (20)), Verdict::noSoundData },
        { "64 bits", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 64)).chunkBE ("SSND", ssnd (160))), Verdict::unsupported },
        { "30000 bits: the reader loops forever", aiff (Bytes().chunkBE ("COMM", comm (2, 2, 30000)).chunkBE ("SSND", ssnd (15000))), Verdict::unsupported },
        { "markers that cannot fit", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).chunkBE ("MARK", markBomb).chunkBE ("SSND", ssnd (20))), Verdict::damaged },
        { "chunk runs past the file", aiff (Bytes().chunkBE ("COMM", comm (1, 10, 16)).id ("INST").be32 (1u << 24)), Verdict::damaged },
        { "not AIFF", Bytes().id ("FORM").be32 (4).id ("WAVE"), Verdict::notThisFormat },
    };
    for (const auto& c : cases)
        EXPECT_EQ (verdictOf (c.file, "AIFF file"), c.verdict) << c.what;

    EXPECT_EQ (verdictOf (Bytes().id ("fLaC"), "FLAC file"), Verdict::fine) << "other formats are left to their readers";
}
