#pragma once

#include <juce_core/juce_core.h>
#include <string>

// WAV and AIFF files assembled chunk by chunk, so that a test can make any chunk claim what it likes.
namespace audiobytes
{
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
    Bytes& text (const std::string& bytes) { out += bytes; return *this; }
    Bytes& chunk (const char* fourCC, const Bytes& body) { return id (fourCC).le32 ((juce::uint32) body.out.size()).raw (body); }
    Bytes& chunkBE (const char* fourCC, const Bytes& body) { return id (fourCC).be32 ((juce::uint32) body.out.size()).raw (body); }
};

inline Bytes fmt (int channels, int bits, int tag = 1)
{
    Bytes b;
    b.le16 (tag).le16 (channels).le32 (44100).le32 (44100u * (juce::uint32) channels * (juce::uint32) bits / 8)
        .le16 (channels * bits / 8).le16 (bits);
    return b;
}

inline Bytes data (int bytes) { Bytes b; b.zeros (bytes); return b; }

inline Bytes wave (const Bytes& chunks)
{
    Bytes b;
    b.id ("RIFF").le32 (4 + (juce::uint32) chunks.out.size()).id ("WAVE").raw (chunks);
    return b;
}

inline Bytes comm (int channels, juce::uint32 frames, int bits)
{
    // 44100 Hz as an 80-bit extended float.
    const unsigned char rate[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    Bytes b;
    b.be16 (channels).be32 (frames).be16 (bits);
    b.out.append ((const char*) rate, 10);
    return b;
}

inline Bytes aiff (const Bytes& chunks)
{
    Bytes b;
    b.id ("FORM").be32 (4 + (juce::uint32) chunks.out.size()).id ("AIFF").raw (chunks);
    return b;
}

inline Bytes ssnd (int bytes) { Bytes b; b.be32 (0).be32 (0).zeros (bytes); return b; }

// A 16-bit mono WAV of `frames` frames of a ramp, followed by `lists` "LIST" chunks of type "INFO", each of
// `entries` empty sub-chunks: every entry is a chunk the header walk must visit.
inline Bytes listBomb (int lists, int entries, int frames = 200)
{
    Bytes pcm, chunks;
    for (int i = 0; i < frames; ++i)
        pcm.le16 ((i % 100) * 300 - 15000);
    chunks.chunk ("fmt ", fmt (1, 16)).chunk ("data", pcm);
    Bytes list;
    list.id ("INFO");
    for (int e = 0; e < entries; ++e)
        list.id ("INAM").le32 (0);
    for (int l = 0; l < lists; ++l)
        chunks.chunk ("LIST", list);
    return wave (chunks);
}
} // namespace audiobytes
