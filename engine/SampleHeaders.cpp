#include "engine/SampleHeaders.h"

#include <cstring>

namespace koband::sampleHeaders
{
namespace
{
// A walk gives up checking after this many chunks; real files have a handful. What lies beyond is left to
// the reader, which runs in the decode child under its limits.
constexpr int maxChunks = 4096;

using int64 = juce::int64;

bool readAt (juce::InputStream& in, int64 position, void* dest, int bytes)
{
    return in.setPosition (position) && in.read (dest, bytes) == bytes;
}

uint32_t le32 (const unsigned char* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
uint16_t le16 (const unsigned char* p) { return (uint16_t) (p[0] | p[1] << 8); }
uint64_t le64 (const unsigned char* p) { return (uint64_t) le32 (p) | (uint64_t) le32 (p + 4) << 32; }
uint32_t be32 (const unsigned char* p) { return (uint32_t) p[3] | (uint32_t) p[2] << 8 | (uint32_t) p[1] << 16 | (uint32_t) p[0] << 24; }
uint16_t be16 (const unsigned char* p) { return (uint16_t) (p[1] | p[0] << 8); }

bool is (const unsigned char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

bool decodableBits (int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The sub-chunks of a "LIST" between start and end must each fit, and a label, note or labelled text must be
// at least as long as its fixed part (JUCE reads a shorter one as "the rest of the file").
bool listFits (juce::InputStream& in, int64 start, int64 end, bool labels)
{
    int64 pos = start;
    for (int n = 0; pos < end && n < maxChunks; ++n)
    {
        unsigned char h[8];
        if (pos + 8 > end || ! readAt (in, pos, h, 8))
            return false;
        const uint32_t length = le32 (h + 4);
        const int64 bodyEnd = pos + 8 + (int64) length;
        if (bodyEnd > end)
            return false;
        if (labels && (is (h, "labl") || is (h, "note")) && length < 4)
            return false;
        if (labels && is (h, "ltxt") && length < 20)
            return false;
        pos = bodyEnd + (length & 1);
    }
    return true;
}

Verdict checkWave (juce::InputStream& in)
{
    const int64 size = in.getTotalLength();
    unsigned char h[12];
    if (size < 12 || ! readAt (in, 0, h, 12) || ! is (h + 8, "WAVE"))
        return Verdict::notThisFormat;
    const bool rf64 = is (h, "RF64");
    if (! rf64 && ! is (h, "RIFF"))
        return Verdict::notThisFormat;

    // JUCE stops at the end the RIFF header states (an RF64 file states it in its "ds64" chunk).
    int64 end = rf64 ? size : std::min<int64> (size, 8 + (int64) le32 (h + 4));
    int64 rf64DataLength = -1;

    int64 pos = 12;
    for (int n = 0; pos + 8 <= end && n < maxChunks; ++n)
    {
        unsigned char c[8];
        if (! readAt (in, pos, c, 8))
            return Verdict::damaged;
        const uint32_t length = le32 (c + 4);
        const int64 body = pos + 8;
        int64 declared = length;
        if (rf64 && is (c, "data") && rf64DataLength > 0)
            declared = rf64DataLength;
        const int64 bodyEnd = body + declared;

        if (is (c, "data"))
        {
            // A cut-off file's sound data ends early; whether enough of it is there is judged by its frames.
            pos = bodyEnd + (declared & 1);
            continue;
        }
        if (bodyEnd > size)
            return Verdict::damaged;

        if (is (c, "ds64") && rf64)
        {
            unsigned char d[16];
            if (length < 28 || ! readAt (in, body, d, 16))
                return Verdict::damaged;
            end = std::min<int64> (size, (int64) std::min<uint64_t> (le64 (d), (uint64_t) size) + 8);
            rf64DataLength = (int64) std::min<uint64_t> (le64 (d + 8), (uint64_t) std::numeric_limits<int64>::max() / 2);
        }
        else if (is (c, "fmt "))
        {
            unsigned char f[16];
            if (length < 16 || ! readAt (in, body, f, 16))
                return Verdict::damaged;
            const int tag = le16 (f);
            if (le16 (f + 2) == 0)
                return Verdict::noSoundData;
            if ((tag == 1 || tag == 3 || tag == 0xfffe) && ! decodableBits (le16 (f + 14)))
                return Verdict::unsupported;
        }
        else if (is (c, "smpl"))
        {
            unsigned char s[36];
            if (length < 36 || ! readAt (in, body, s, 36))
                return Verdict::damaged;
            if (36 + 24 * (uint64_t) le32 (s + 28) > length)
                return Verdict::damaged;
        }
        else if (is (c, "cue "))
        {
            unsigned char s[4];
            if (length < 4 || ! readAt (in, body, s, 4))
                return Verdict::damaged;
            if (4 + 24 * (uint64_t) le32 (s) > length)
                return Verdict::damaged;
        }
        else if (is (c, "LIST"))
        {
            unsigned char t[4];
            if (length < 4 || ! readAt (in, body, t, 4))
                return Verdict::damaged;
            const bool labels = is (t, "adtl");
            if ((labels || is (t, "INFO") || is (t, "info")) && ! listFits (in, body + 4, bodyEnd, labels))
                return Verdict::damaged;
        }

        pos = bodyEnd + (length & 1);
    }
    return Verdict::fine;
}

Verdict checkAiff (juce::InputStream& in)
{
    const int64 size = in.getTotalLength();
    unsigned char h[12];
    if (size < 12 || ! readAt (in, 0, h, 12) || ! is (h, "FORM") || ! (is (h + 8, "AIFF") || is (h + 8, "AIFC")))
        return Verdict::notThisFormat;

    const int64 end = std::min<int64> (size, 8 + (int64) be32 (h + 4));
    bool sawCommon = false, sawSound = false;

    int64 pos = 12;
    for (int n = 0; pos < end && n < maxChunks; ++n)
    {
        unsigned char c[8];
        if (pos + 8 > size || ! readAt (in, pos, c, 8))
            break;
        const uint32_t length = be32 (c + 4);
        const int64 body = pos + 8;
        const int64 bodyEnd = body + (int64) length;

        if (is (c, "SSND"))
        {
            if (length < 8)
                return Verdict::damaged;
            sawSound = true;
        }
        else if (bodyEnd > size)
        {
            return Verdict::damaged;
        }
        else if (is (c, "COMM"))
        {
            unsigned char m[8];
            if (length < 18 || ! readAt (in, body, m, 8))
                return Verdict::damaged;
            sawCommon = true;
            const auto channels = (int16_t) be16 (m);
            const auto bits = (int16_t) be16 (m + 6);
            // Zero bytes per frame make the reader divide by zero; more than 5760 bytes per frame make it loop
            // forever, and sizes other than these four it decodes as garbage.
            if (channels < 1)
                return Verdict::noSoundData;
            if (bits < 8)
                return Verdict::damaged;
            if (! decodableBits (bits))
                return Verdict::unsupported;
        }
        else if (is (c, "MARK") || is (c, "COMT"))
        {
            // Each marker or comment takes at least 8 bytes after the 2-byte count.
            unsigned char k[2];
            if (length < 2 || ! readAt (in, body, k, 2))
                return Verdict::damaged;
            if (2 + 8 * (uint64_t) be16 (k) > length)
                return Verdict::damaged;
        }

        pos = bodyEnd + (bodyEnd & 1);
    }

    // Without a sound data chunk JUCE's reader plays the file from its first byte: its header as audio.
    if (sawCommon && ! sawSound)
        return Verdict::noSoundData;
    return Verdict::fine;
}
} // namespace

Verdict check (juce::InputStream& in, const juce::String& formatName)
{
    try
    {
        if (formatName == "WAV file")
            return checkWave (in);
        if (formatName == "AIFF file")
            return checkAiff (in);
        return Verdict::fine;
    }
    catch (...)
    {
        return Verdict::damaged;
    }
}
} // namespace koband::sampleHeaders
