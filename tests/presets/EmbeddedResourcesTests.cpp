/*
 * Checks the samples and fonts compiled into the program against an independently built list of
 * names and against the files in the source tree. The expected sample names are generated from a
 * small table of counts, sorted, and compared entry by entry with the embedded tables. Each sample
 * is then fetched by its resource name, compared byte for byte with its file and parsed as a wave,
 * and the lookup is tried with names that must fail. The font test is built only where the fonts
 * are embedded.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "KobandSamples.h"
#if PLINQ_HAS_KobandFonts
 #include "KobandFonts.h"
#endif

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>
#include "SourceDir.h"

namespace
{
// The catalogue of factory samples: per kind, how many files of each tone word (Dark, Warm, Round,
// Punchy, Crisp, Bright, Sharp), numbered from 01 through the tones in that order.
struct KindRow
{
    const char* kind;
    // Indexed in step with toneWords, so the two must keep the same order.
    int perTone[7];
};

// The rows add up to 25, 20, 15, 30, 10 and 25 files, 125 in all, the count the first test asks
// for.
const KindRow catalogue[] = {
    { "Closed Hat", { 4, 4, 3, 4, 3, 4, 3 } },
    { "Open Hat", { 3, 3, 3, 3, 3, 3, 2 } },
    { "Crash", { 3, 2, 2, 2, 2, 2, 2 } },
    { "Ride", { 5, 4, 4, 5, 4, 4, 4 } },
    { "Shaker", { 2, 1, 2, 1, 2, 1, 1 } },
    { "Tick", { 4, 4, 3, 4, 3, 4, 3 } },
};

const char* const toneWords[7] = { "Dark", "Warm", "Round", "Punchy", "Crisp", "Bright", "Sharp" };

// Numbers run on from one tone to the next within a kind: the closed hats have 4 + 4 + 3 + 4 + 3 =
// 18 files before Bright, so the first bright one is "Plinq Closed Hat Bright 19.wav".
std::vector<std::string> expectedFileNames()
{
    std::vector<std::string> names;
    for (const auto& row : catalogue)
    {
        // Starts again at 1 for each kind.
        int number = 1;
        for (int t = 0; t < 7; ++t)
            for (int i = 0; i < row.perTone[t]; ++i, ++number)
                names.push_back (std::string ("Plinq ") + row.kind + " " + toneWords[t] + " "
                                 + (number < 10 ? "0" : "") + std::to_string (number) + ".wav");
    }
    // The embedded tables are in byte order, not catalogue order. Zero-padded numbers keep 02
    // before 10.
    std::sort (names.begin(), names.end());
    return names;
}

// Spaces and dots become underscores: "Plinq Tick Warm 08.wav" gives "Plinq_Tick_Warm_08_wav".
std::string resourceNameOf (std::string fileName)
{
    std::replace (fileName.begin(), fileName.end(), ' ', '_');
    std::replace (fileName.begin(), fileName.end(), '.', '_');
    return fileName;
}

// Each byte passes through uint8_t because plain char may be signed: in 80 BB, the low half of
// 48000, the 80 would otherwise extend to FFFFFF80 and spoil the sum.
uint32_t le16 (const char* p) { return (uint32_t) (uint8_t) p[0] | (uint32_t) (uint8_t) p[1] << 8; }
uint32_t le32 (const char* p) { return le16 (p) | le16 (p + 2) << 16; }

juce::File sourceFile (const juce::String& relative) { return juce::File (PLINQ_SOURCE_DIR).getChildFile (relative); }
} // namespace

TEST (EmbeddedSamples, TablesListTheCatalogueInByteOrderOfResourceName)
{
    const auto expected = expectedFileNames();
    // Both sizes are asserted before the loop, which indexes expected by the position in the
    // embedded tables.
    ASSERT_EQ (expected.size(), 125u);
    ASSERT_EQ (KobandSamples::namedResourceListSize, 125);

    for (int i = 0; i < KobandSamples::namedResourceListSize; ++i)
    {
        const std::string resource = KobandSamples::namedResourceList[i];
        const std::string fileName = KobandSamples::originalFilenames[i];
        EXPECT_EQ (fileName, expected[(size_t) i]) << i;
        EXPECT_EQ (resource, resourceNameOf (fileName)) << i;
        if (i > 0)
        {
            // Strictly less, so duplicates fail as well. The file names must also be in order when
            // case is ignored.
            EXPECT_LT (std::strcmp (KobandSamples::namedResourceList[i - 1], resource.c_str()), 0) << resource;
            EXPECT_LT (juce::String (KobandSamples::originalFilenames[i - 1]).compareIgnoreCase (fileName), 0) << fileName;
        }
    }

    // Written out in full, so that the ends of the tables are also checked without the helpers
    // above.
    EXPECT_STREQ (KobandSamples::namedResourceList[0], "Plinq_Closed_Hat_Bright_19_wav");
    EXPECT_STREQ (KobandSamples::namedResourceList[124], "Plinq_Tick_Warm_08_wav");
    EXPECT_STREQ (KobandSamples::originalFilenames[0], "Plinq Closed Hat Bright 19.wav");
    EXPECT_STREQ (KobandSamples::getNamedResourceOriginalFilename ("Plinq_Tick_Warm_08_wav"), "Plinq Tick Warm 08.wav");
}

// Every sample: the committed file's bytes plus a zero byte, and a RIFF WAVE of exactly a "fmt " and a
// "data" chunk, mono 24-bit PCM at 48 kHz (one file at 44.1 kHz), 0.05 to 2.5 seconds long.
TEST (EmbeddedSamples, EveryResourceIsTheCommittedMono24BitWave)
{
    juce::int64 total = 0;
    int at44k = 0;
    for (int i = 0; i < KobandSamples::namedResourceListSize; ++i)
    {
        const char* resource = KobandSamples::namedResourceList[i];
        const juce::String fileName (KobandSamples::originalFilenames[i]);
        SCOPED_TRACE (fileName);

        int size = -1;
        const char* data = KobandSamples::getNamedResource (resource, size);
        ASSERT_NE (data, nullptr);
        // 44 bytes are the headers alone: 12 for RIFF and WAVE, 8 + 16 for the format chunk and 8
        // for the data chunk's header. Stopping here keeps the fixed offsets below within the
        // data.
        ASSERT_GT (size, 44);
        // The zero byte lies just past the reported size and is not counted in it.
        EXPECT_EQ (data[size], 0) << "no zero byte after the data";
        total += size;

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (sourceFile ("resources/samples").getChildFile (fileName).loadFileAsData (onDisk));
        // Must hold before memcmp, which reads size bytes from both sides.
        ASSERT_EQ ((int) onDisk.getSize(), size);
        EXPECT_EQ (std::memcmp (onDisk.getData(), data, (size_t) size), 0);

        ASSERT_EQ (std::string (data, 4), "RIFF");
        // The RIFF length leaves out its own 8 bytes of tag and length.
        EXPECT_EQ (le32 (data + 4), (uint32_t) size - 8);
        ASSERT_EQ (std::string (data + 8, 4), "WAVE");

        std::vector<std::string> chunks;
        const char* fmt = nullptr;
        uint32_t dataBytes = 0;
        for (int pos = 12; pos + 8 <= size;)
        {
            const std::string id (data + pos, 4);
            const auto length = le32 (data + pos + 4);
            chunks.push_back (id);
            if (id == "fmt ")
                fmt = data + pos + 8;
            if (id == "data")
                dataBytes = length;
            // A chunk takes 8 bytes of header, its length and a pad byte if the length is odd. The
            // 16-byte format chunk at 12 thus leads to 36, and the data chunk there has to end
            // exactly at the end of the file.
            pos += 8 + (int) length + (int) (length & 1);
            if (pos == size)
                break;
            ASSERT_LT (pos, size) << "chunk " << id << " runs past the end";
        }
        // Stops the test unless both chunks were found, so fmt is not null below.
        ASSERT_EQ (chunks, (std::vector<std::string> { "fmt ", "data" }));
        ASSERT_EQ (le32 (data + 16), 16u);

        const auto rate = le32 (fmt + 4);
        EXPECT_EQ (le16 (fmt), 1u) << "linear PCM";
        EXPECT_EQ (le16 (fmt + 2), 1u) << "mono";
        EXPECT_EQ (le16 (fmt + 14), 24u);
        EXPECT_EQ (le16 (fmt + 12), 3u);
        // Bytes per second: one channel of 3 bytes per sample, so 144000 at 48 kHz.
        EXPECT_EQ (le32 (fmt + 8), rate * 3);
        EXPECT_EQ (rate, fileName == "Plinq Closed Hat Sharp 24.wav" ? 44100u : 48000u);
        at44k += rate == 44100 ? 1 : 0;

        // Nothing but the 44 header bytes may surround the samples, which also rules out a pad
        // byte.
        EXPECT_EQ (dataBytes, (uint32_t) size - 44);
        EXPECT_EQ (dataBytes % 3, 0u);
        const double seconds = (double) (dataBytes / 3) / rate;
        EXPECT_GE (seconds, 0.05);
        EXPECT_LE (seconds, 2.5);
    }
    EXPECT_EQ (at44k, 1);
    std::cout << "factory samples: " << total << " bytes in all\n";
    EXPECT_GT (total, 8'000'000);
    EXPECT_LT (total, 18'000'000);
}

TEST (EmbeddedSamples, LookupsAreByResourceNameThroughItsHash)
{
    // Starts at a value no failed lookup may leave behind: a miss has to write 0 as well as return
    // null.
    int size = 99;
    EXPECT_EQ (KobandSamples::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    size = 99;
    EXPECT_EQ (KobandSamples::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);

    size = 99;
    EXPECT_EQ (KobandSamples::getNamedResource ("Plinq Closed Hat Bright 19.wav", size), nullptr) << "file names are no keys";
    EXPECT_EQ (size, 0);
    EXPECT_EQ (KobandSamples::getNamedResourceOriginalFilename ("Plinq Closed Hat Bright 19.wav"), nullptr);
    EXPECT_EQ (KobandSamples::getNamedResourceOriginalFilename ("plinq_closed_hat_bright_19_wav"), nullptr);

    // The lookup compares hashes only (31 * hash + signed byte): "Pl" and "QM" hash alike, so a name that
    // differs in exactly that way finds the same resource.
    int expectedSize = 0, collidingSize = 0;
    // 31 * 80 + 108 for "Pl" and 31 * 81 + 77 for "QM" both give 2588, and the identical rest of
    // the name keeps the hashes equal.
    const char* expected = KobandSamples::getNamedResource ("Plinq_Closed_Hat_Bright_19_wav", expectedSize);
    const char* colliding = KobandSamples::getNamedResource ("QMinq_Closed_Hat_Bright_19_wav", collidingSize);
    // Without this, two failed lookups would compare equal and pass.
    ASSERT_NE (expected, nullptr);
    EXPECT_EQ (colliding, expected);
    EXPECT_EQ (collidingSize, expectedSize);
}

#if PLINQ_HAS_KobandFonts
TEST (EmbeddedFonts, EachFaceIsItsFileWithATrailingZero)
{
    struct Face
    {
        const char* data;
        int size;
        const char* file;
    };
    const Face faces[] = {
        { KobandFonts::IBMPlexSansRegular_ttf, KobandFonts::IBMPlexSansRegular_ttfSize, "IBMPlexSansRegular.ttf" },
        { KobandFonts::IBMPlexSansMedium_ttf, KobandFonts::IBMPlexSansMedium_ttfSize, "IBMPlexSansMedium.ttf" },
        { KobandFonts::IBMPlexSansSemiBold_ttf, KobandFonts::IBMPlexSansSemiBold_ttfSize, "IBMPlexSansSemiBold.ttf" },
        { KobandFonts::JetBrainsMonoSemiBold_ttf, KobandFonts::JetBrainsMonoSemiBold_ttfSize, "JetBrainsMonoSemiBold.ttf" },
        { KobandFonts::SpaceGroteskBold_ttf, KobandFonts::SpaceGroteskBold_ttfSize, "SpaceGroteskBold.ttf" },
        { KobandFonts::SpaceGroteskMedium_ttf, KobandFonts::SpaceGroteskMedium_ttfSize, "SpaceGroteskMedium.ttf" },
    };
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.file);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (sourceFile ("resources/fonts").getChildFile (face.file).loadFileAsData (onDisk));
        // As with the samples, equal sizes come first so that memcmp stays within both blocks.
        ASSERT_EQ ((int) onDisk.getSize(), face.size);
        EXPECT_EQ (std::memcmp (onDisk.getData(), face.data, (size_t) face.size), 0);
        EXPECT_EQ (face.data[face.size], 0);
    }
}
#endif
