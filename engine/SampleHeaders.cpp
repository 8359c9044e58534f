#include "engine/SampleHeaders.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace koband::sampleHeaders
{
namespace
{
// Real files have one format and one sound data chunk (a few at most), so the chunks hidden around them fall
// into a few stretches; a file with more than this many is taken to be damaged rather than given a padding
// entry for every gap, which would cost memory in proportion to the file.
constexpr size_t maxStretches = 4096;

using int64 = juce::int64;

// The stream as the walk reads it: through one window of 64 KiB, so that thousands of small chunks (a "LIST" of
// 4095 empty entries is 32 KiB) cost one read call per window instead of one per chunk header. stop is asked
// whenever a new window is read; once it says so, every read fails and the walk ends.
class Window
{
public:
    Window (juce::InputStream& s, const StopCheck& shouldStop)
        : in (s), stop (shouldStop), size (std::max<int64> (0, s.getTotalLength()))
    {
    }

    int64 fileSize() const noexcept { return size; }
    bool stopped() const noexcept { return wasStopped; }

    // Copies bytes from position; false when they do not all lie in the file or cannot be read.
    bool read (int64 position, void* dest, int bytes)
    {
        if (wasStopped || position < 0 || bytes < 0 || bytes > capacity || position > size - bytes)
            return false;
        if ((position < start || position + bytes > start + count) && ! fill (position))
            return false;
        if (position + bytes > start + count)
            return false;
        std::memcpy (dest, buffer.data() + (position - start), (size_t) bytes);
        return true;
    }

private:
    bool fill (int64 position)
    {
        count = 0;
        start = position;
        if (stop && stop())
        {
            wasStopped = true;
            return false;
        }
        if (! in.setPosition (position))
            return false;
        const int wanted = (int) std::min<int64> (capacity, size - position);
        int got = 0;
        while (got < wanted)
        {
            const int n = in.read (buffer.data() + got, wanted - got);
            if (n <= 0)
                break;
            got += n;
        }
        count = got;
        return true;
    }

    static constexpr int capacity = 1 << 16;
    juce::InputStream& in;
    const StopCheck& stop;
    const int64 size;
    std::vector<char> buffer = std::vector<char> ((size_t) capacity);
    int64 start = 0;
    int count = 0;
    bool wasStopped = false;
};

bool readAt (Window& in, int64 position, void* dest, int bytes)
{
    return in.read (position, dest, bytes);
}

uint32_t le32 (const unsigned char* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
uint16_t le16 (const unsigned char* p) { return (uint16_t) (p[0] | p[1] << 8); }
uint64_t le64 (const unsigned char* p) { return (uint64_t) le32 (p) | (uint64_t) le32 (p + 4) << 32; }
uint32_t be32 (const unsigned char* p) { return (uint32_t) p[3] | (uint32_t) p[2] << 8 | (uint32_t) p[1] << 16 | (uint32_t) p[0] << 24; }
uint16_t be16 (const unsigned char* p) { return (uint16_t) (p[1] | p[0] << 8); }

bool is (const unsigned char* id, const char* name) { return std::memcmp (id, name, 4) == 0; }

bool decodableBits (int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

Inspection verdict (Verdict v) { return { v, {} }; }

// Gathers the chunks the reader is not to see into stretches of neighbouring chunks, each of which the reader
// is to read as one padding chunk that spans it.
class Stretches
{
public:
    explicit Stretches (bool waveFile) : wave (waveFile) {}

    // A hidden chunk at `at`, whose declared size is length; the walk goes on at next (its padding byte
    // included). False when the file has more stretches than any real file.
    bool hide (int64 at, int64 next, uint32_t length)
    {
        if (start >= 0 && next - start - 8 > (int64) std::numeric_limits<uint32_t>::max())
            end();
        if (start < 0)
        {
            if (padding.size() >= maxStretches)
                return false;
            start = at;
            firstLength = length;
        }
        stop = next;
        return true;
    }

    // A chunk the reader reads comes next, or the walk has ended.
    void end()
    {
        if (start < 0)
            return;
        // The positions of chunks are even, so the span is too, and the reader adds no padding byte to it. Only
        // a single chunk of 4 GiB less a byte spans more than a size can say; it keeps its own size, to which
        // the reader adds that byte itself.
        const int64 span = stop - start - 8;
        const auto size = span > (int64) std::numeric_limits<uint32_t>::max() ? firstLength : (uint32_t) span;
        Padding p;
        p.at = start;
        // JUCE's WAV reader ends its walk at an empty chunk it does not know, "JUNK" among them; an empty "bext"
        // it reads as empty fields (nothing from the file) and walks on.
        std::memcpy (p.header.data(), wave && size == 0 ? "bext" : "JUNK", 4);
        for (int k = 0; k < 4; ++k)
            p.header[(size_t) (4 + k)] = (char) (size >> (8 * (wave ? k : 3 - k)));
        padding.push_back (p);
        start = -1;
    }

    std::vector<Padding> take()
    {
        end();
        return std::move (padding);
    }

private:
    const bool wave;
    std::vector<Padding> padding;
    int64 start = -1, stop = 0;
    uint32_t firstLength = 0;
};

// The sub-chunks of a "LIST" between start and end must each fit, and a label, note or labelled text must be
// at least as long as its fixed part (JUCE reads a shorter one as "the rest of the file").
bool listFits (Window& in, int64 start, int64 end, bool labels)
{
    int64 pos = start;
    while (pos < end)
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

// The sub-formats of WAVE_FORMAT_EXTENSIBLE that JUCE's reader decodes: PCM, IEEE float and ambisonic PCM.
bool decodableSubFormat (const unsigned char* guid)
{
    static const unsigned char tail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    static const unsigned char ambisonic[] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11,
                                               0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    const uint32_t code = le32 (guid);
    return ((code == 1 || code == 3) && std::memcmp (guid + 4, tail, sizeof (tail)) == 0)
           || std::memcmp (guid, ambisonic, sizeof (ambisonic)) == 0;
}

// The format chunk as JUCE's reader takes it: what it will and will not decode.
Verdict checkWaveFormat (Window& in, int64 body, uint32_t length)
{
    unsigned char f[40];
    if (length < 16 || ! readAt (in, body, f, 16))
        return Verdict::damaged;
    const int tag = le16 (f);
    if (le16 (f + 2) == 0)
        return Verdict::damaged; // no channels: a format no file is written in, whatever its sound data holds
    if (le32 (f + 4) == 0)
        return Verdict::noRate;

    // Vorbis inside a WAV: JUCE hands the file to its Ogg Vorbis reader, which finds its own way.
    for (const int vorbis : { 0x674f, 0x6750, 0x6751, 0x676f, 0x6770, 0x6771 })
        if (tag == vorbis)
            return Verdict::fine;

    if (tag == 0xfffe)
    {
        if (length < 40 || ! readAt (in, body, f, 40))
            return Verdict::damaged;
        if (! decodableSubFormat (f + 24))
            return Verdict::unsupported;
    }
    else if (tag != 1 && tag != 3)
    {
        return Verdict::unsupported; // ADPCM, mu-law, MPEG and the like: no decoder here
    }
    // No bits per sample is a format no file is written in; other sizes are encodings the reader lacks.
    const int bits = le16 (f + 14);
    if (bits == 0)
        return Verdict::damaged;
    return decodableBits (bits) ? Verdict::fine : Verdict::unsupported;
}

// The chunks JUCE's WAV reader visits: from the first after "WAVE" (after "ds64" in an RF64 file) while the
// position lies before the stated end and inside the file, each skipped by its declared size rounded up to
// an even number (the sound data of an RF64 file by the size its "ds64" chunk gives).
Inspection inspectWave (Window& in)
{
    const int64 size = in.fileSize();
    unsigned char h[12];
    if (size < 12 || ! readAt (in, 0, h, 12) || ! is (h + 8, "WAVE"))
        return verdict (Verdict::notThisFormat);
    const bool rf64 = is (h, "RF64");
    if (! rf64 && ! is (h, "RIFF"))
        return verdict (Verdict::notThisFormat);

    // The end as JUCE works it out: unsigned, so a huge RF64 size wraps as it does there.
    uint64_t end = 8 + (uint64_t) le32 (h + 4);
    int64 rf64DataLength = 0;
    int64 pos = 12;

    if (rf64)
    {
        // JUCE reads an RF64 file only when "ds64" is its first chunk, and takes the sizes from there.
        unsigned char d[24];
        if (! readAt (in, pos, d, 24) || ! is (d, "ds64"))
            return verdict (Verdict::damaged);
        const uint32_t length = le32 (d + 4);
        if (length < 28 || pos + 8 + (int64) length > size)
            return verdict (Verdict::damaged);
        end = le64 (d + 8) + 8;
        rf64DataLength = (int64) le64 (d + 16);
        pos += 8 + (int64) length + (length & 1);
    }

    Inspection result;
    Stretches hidden (true);
    bool sawFormat = false;
    while ((uint64_t) pos < end && pos < size)
    {
        // A header cut off by the file's end: the reader would take it for an empty chunk, an empty sound data
        // chunk among them, which would leave it no frames. It reads as padding, and the reader stops there.
        unsigned char c[8];
        if (pos + 8 > size)
        {
            if (! hidden.hide (pos, pos + 8, 0))
                return verdict (Verdict::damaged);
            break;
        }
        if (! readAt (in, pos, c, 8))
            return verdict (Verdict::damaged);
        const uint32_t length = le32 (c + 4);
        const int64 body = pos + 8;

        if (is (c, "data"))
        {
            // A cut-off file's sound data ends early; whether enough of it is there is judged by its frames.
            int64 declared = length;
            if (rf64 && rf64DataLength > 0)
            {
                if (rf64DataLength > std::numeric_limits<int64>::max() - body - 1)
                    return verdict (Verdict::damaged);
                declared = rf64DataLength;
            }
            hidden.end();
            result.soundStart = body;
            pos = body + declared + (declared & 1);
            continue;
        }

        const int64 bodyEnd = body + (int64) length;
        if (bodyEnd > size)
            return verdict (Verdict::damaged);

        if (is (c, "fmt "))
        {
            hidden.end();
            sawFormat = true;
            const auto format = checkWaveFormat (in, body, length);
            if (format != Verdict::fine)
                return verdict (format);
        }
        else if (is (c, "smpl"))
        {
            unsigned char s[36];
            if (length < 36 || ! readAt (in, body, s, 36))
                return verdict (Verdict::damaged);
            if (36 + 24 * (uint64_t) le32 (s + 28) > length)
                return verdict (Verdict::damaged);
        }
        else if (is (c, "cue "))
        {
            unsigned char s[4];
            if (length < 4 || ! readAt (in, body, s, 4))
                return verdict (Verdict::damaged);
            if (4 + 24 * (uint64_t) le32 (s) > length)
                return verdict (Verdict::damaged);
        }
        else if (is (c, "LIST"))
        {
            unsigned char t[4];
            if (length < 4 || ! readAt (in, body, t, 4))
                return verdict (Verdict::damaged);
            const bool labels = is (t, "adtl");
            if ((labels || is (t, "INFO") || is (t, "info")) && ! listFits (in, body + 4, bodyEnd, labels))
                return verdict (Verdict::damaged);
        }

        // Every chunk but the format and the sound data is hidden from the reader.
        const int64 next = bodyEnd + (length & 1);
        if (! is (c, "fmt ") && ! hidden.hide (pos, next, length))
            return verdict (Verdict::damaged);
        pos = next;
    }

    // Without a format chunk JUCE's reader knows no rate, channels or sample size.
    if (! sawFormat)
        return verdict (Verdict::damaged);
    result.padding = hidden.take();
    return result;
}

// The sample rate of an AIFF "COMM" chunk: an 80-bit extended float, read the way JUCE's reader reads it.
Verdict checkAiffRate (const unsigned char* rate)
{
    const int exponent = be16 (rate) & 0x7fff;
    if ((rate[0] & 0x80) != 0 || exponent < 16383)
        return Verdict::noRate; // below 1 Hz
    if (exponent > 16412)
        return Verdict::damaged; // beyond a billion frames a second, where the reader gives up
    return (be32 (rate + 2) >> (16414 - exponent)) == 0 ? Verdict::noRate : Verdict::fine;
}

Inspection inspectAiff (Window& in)
{
    const int64 size = in.fileSize();
    unsigned char h[12];
    if (size < 12 || ! readAt (in, 0, h, 12) || ! is (h, "FORM") || ! (is (h + 8, "AIFF") || is (h + 8, "AIFC")))
        return verdict (Verdict::notThisFormat);

    const int64 end = std::min<int64> (size, 8 + (int64) be32 (h + 4));
    bool sawCommon = false, sawSound = false;
    int64 commonFrames = 0, soundBytes = 0, bytesPerFrame = 1;
    Inspection result;
    Stretches hidden (false);

    int64 pos = 12;
    while (pos < end)
    {
        // A header cut off by the file's end reads as padding, as in a WAV file.
        unsigned char c[8];
        if (pos + 8 > size)
        {
            if (! hidden.hide (pos, pos + 8, 0))
                return verdict (Verdict::damaged);
            break;
        }
        if (! readAt (in, pos, c, 8))
            return verdict (Verdict::damaged);
        const uint32_t length = be32 (c + 4);
        const int64 body = pos + 8;
        const int64 bodyEnd = body + (int64) length;

        if (is (c, "SSND"))
        {
            // The offset of the first frame must lie inside the chunk, or the reader plays other bytes as sound.
            unsigned char s[4];
            if (length < 8 || ! readAt (in, body, s, 4) || (int64) be32 (s) > (int64) length - 8)
                return verdict (Verdict::damaged);
            sawSound = true;
            soundBytes = (int64) length - 8 - (int64) be32 (s);
            result.soundStart = body + 8 + (int64) be32 (s);
        }
        else if (bodyEnd > size)
        {
            return verdict (Verdict::damaged);
        }
        else if (is (c, "COMM"))
        {
            unsigned char m[22];
            if (length < 18 || ! readAt (in, body, m, 18))
                return verdict (Verdict::damaged);
            sawCommon = true;
            const auto channels = (int16_t) be16 (m);
            const auto bits = (int16_t) be16 (m + 6);
            commonFrames = (int64) be32 (m + 2);
            // The reader takes the frame count as a signed number: from 2^31 on, a negative length. No file of
            // 2^31 frames or more fits the 4 GiB an AIFF can be.
            if (channels < 1 || commonFrames > std::numeric_limits<int32_t>::max())
                return verdict (Verdict::damaged);
            // Zero bytes per frame make the reader divide by zero; more than 5760 bytes per frame make it loop
            // forever, and sizes other than these four it decodes as garbage.
            if (bits < 8)
                return verdict (Verdict::damaged);
            if (! decodableBits (bits))
                return verdict (Verdict::unsupported);
            const auto rate = checkAiffRate (m + 8);
            if (rate != Verdict::fine)
                return verdict (rate);
            bytesPerFrame = (int64) channels * bits / 8;
            // An AIFC file names its compression after the rate; the reader decodes only plain and float frames.
            if (length > 18)
            {
                if (length < 22 || ! readAt (in, body + 18, m + 18, 4))
                    return verdict (Verdict::damaged);
                const auto* type = m + 18;
                if (! (is (type, "NONE") || is (type, "twos") || is (type, "sowt") || is (type, "fl32") || is (type, "FL32")))
                    return verdict (Verdict::unsupported);
            }
        }
        else if (is (c, "MARK") || is (c, "COMT"))
        {
            // Each marker or comment takes at least 8 bytes after the 2-byte count.
            unsigned char k[2];
            if (length < 2 || ! readAt (in, body, k, 2))
                return verdict (Verdict::damaged);
            if (2 + 8 * (uint64_t) be16 (k) > length)
                return verdict (Verdict::damaged);
        }

        // The version chunk is hidden too: the reader stops its walk at a version it does not know, before the
        // sound data chunk it may not have met yet, and then plays the file from its first byte.
        const int64 next = bodyEnd + (bodyEnd & 1);
        if (is (c, "COMM") || is (c, "SSND"))
            hidden.end();
        else if (! hidden.hide (pos, next, length))
            return verdict (Verdict::damaged);
        pos = next;
    }

    // Without a sound data chunk JUCE's reader plays the file from its first byte: its header as audio.
    if (sawCommon && ! sawSound)
        return verdict (Verdict::noSoundData);

    // The reader takes its length from the common chunk, and limits it by the sound data only when that chunk
    // comes second; so it is limited here, or the chunks after the sound data play as sound.
    if (sawCommon)
    {
        result.soundFrames = std::min (commonFrames, soundBytes / bytesPerFrame);
        if (result.soundFrames == 0)
            return verdict (Verdict::noSoundData);
    }
    result.padding = hidden.take();
    return result;
}

// A stream that reads as its source, except for the eight bytes at each padding's place, which read as its
// header.
class HiddenChunksStream : public juce::InputStream
{
public:
    HiddenChunksStream (std::unique_ptr<juce::InputStream> s, std::vector<Padding> p)
        : source (std::move (s)), padding (std::move (p))
    {
        std::sort (padding.begin(), padding.end(), [] (const Padding& a, const Padding& b) { return a.at < b.at; });
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const int64 start = source->getPosition();
        const int got = source->read (destBuffer, maxBytesToRead);
        if (got <= 0)
            return got;

        auto* bytes = static_cast<char*> (destBuffer);
        auto first = std::upper_bound (padding.begin(), padding.end(), start - 8,
                                       [] (int64 position, const Padding& p) { return position < p.at; });
        for (auto p = first; p != padding.end() && p->at < start + got; ++p)
        {
            for (int k = 0; k < 8; ++k)
            {
                const int64 at = p->at + k - start;
                if (at >= 0 && at < got)
                    bytes[at] = p->header[(size_t) k];
            }
        }
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<Padding> padding;
};
} // namespace

Inspection inspect (juce::InputStream& in, const juce::String& formatName, const StopCheck& stop)
{
    try
    {
        const bool wave = formatName == "WAV file";
        if (! wave && formatName != "AIFF file")
            return {};
        Window window (in, stop);
        auto result = wave ? inspectWave (window) : inspectAiff (window);
        return window.stopped() ? verdict (Verdict::stopped) : result;
    }
    catch (...)
    {
        return verdict (Verdict::damaged);
    }
}

Verdict check (juce::InputStream& in, const juce::String& formatName, const StopCheck& stop)
{
    return inspect (in, formatName, stop).verdict;
}

std::unique_ptr<juce::InputStream> withoutMetadata (std::unique_ptr<juce::InputStream> source,
                                                    std::vector<Padding> padding)
{
    if (source == nullptr || padding.empty())
        return source;
    return std::make_unique<HiddenChunksStream> (std::move (source), std::move (padding));
}
} // namespace koband::sampleHeaders
