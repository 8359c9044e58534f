/*
 * Pins down the factory preset list that the plugin ships and the parser that produces such lists.
 * Several tests walk the one shared list from shipped(), checking its totals, a few exact presets,
 * its sample and content file names, and each value against the parameter ranges of a live
 * processor. Two more feed small JSON texts to parseFactoryList to fix how bad input is treated.
 * The last test runs the Python generator and compares its output with the committed JSON, then
 * that JSON with the text embedded in the program. Expected numbers are literals, so a change to
 * the list means changing them here too.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "support/TestHome.h"
#include "SourceDir.h"

#if PLINQ_HAS_KobandSamples
 #include "KobandSamples.h"
#endif

using koband::presets::FactoryPreset;

namespace
{
const auto& shipped() { return koband::presets::factory(); }

// Linear search that returns the first match, or nullptr when no preset has that name, so callers
// assert on the result before using it. The pointer refers into the shared list and needs no
// cleanup. First match is enough because the list test rejects duplicate names.
const FactoryPreset* findPreset (const juce::String& name)
{
    for (const auto& p : shipped())
        if (p.name == name)
            return &p;
    return nullptr;
}

using Values = std::vector<std::pair<juce::String, float>>;

// Compares by position, so the order of the ids matters as well as their values.
void expectValues (const FactoryPreset& p, const Values& expected)
{
    // The size check must stay fatal: it leaves this helper before the loop can index past the end
    // of a shorter p.values. It ends only the helper, and the calling test carries on.
    ASSERT_EQ (p.values.size(), expected.size()) << p.name;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (p.values[i].first, expected[i].first) << p.name << " #" << i;
        EXPECT_FLOAT_EQ (p.values[i].second, expected[i].second) << p.name << " " << expected[i].first;
    }
}

// The 125 embedded sample names: "Plinq" + kind + tone + two-digit number, numbered through the tones.
std::set<juce::String> embeddedSampleNames()
{
    const char* tones[] = { "Dark", "Warm", "Round", "Punchy", "Crisp", "Bright", "Sharp" };
    // One count per tone, in the order of the tones array. The rows add up to 25, 20, 15, 30, 10
    // and 25, which gives the 125 names.
    const std::map<juce::String, std::vector<int>> perTone {
        { "Closed Hat", { 4, 4, 3, 4, 3, 4, 3 } }, { "Open Hat", { 3, 3, 3, 3, 3, 3, 2 } },
        { "Crash", { 3, 2, 2, 2, 2, 2, 2 } },      { "Ride", { 5, 4, 4, 5, 4, 4, 4 } },
        { "Shaker", { 2, 1, 2, 1, 2, 1, 1 } },     { "Tick", { 4, 4, 3, 4, 3, 4, 3 } },
    };

    std::set<juce::String> names;
    for (const auto& [kind, counts] : perTone)
    {
        // Numbering restarts for each kind but not for each tone. Closed Hat has 4 Dark and 4 Warm
        // files, so Dark takes 01 to 04 and Warm takes 05 to 08, which makes "Plinq Closed Hat
        // Warm 08.wav" a valid name.
        int number = 1;
        for (size_t t = 0; t < counts.size(); ++t)
            for (int i = 0; i < counts[t]; ++i)
                names.insert ("Plinq " + kind + " " + tones[t] + " " + juce::String (number++).paddedLeft ('0', 2)
                              + ".wav");
    }
    return names;
}
} // namespace

//==============================================================================
// The shipped list

TEST (FactoryPresetList, ShippedListHasItsCategoriesInOrderWithTheirCounts)
{
    const auto& list = shipped();
    ASSERT_EQ (list.size(), 612u);
    // Compares addresses, not contents: a second call has to return the very same object. Pointers
    // from findPreset rely on this.
    EXPECT_EQ (&list, &koband::presets::factory()) << "the list is built once and shared";

    std::set<juce::String> names;
    std::vector<std::pair<juce::String, int>> categories;
    int runs = 0, samples = 0, contents = 0, neither = 0;

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE (names.insert (p.name).second) << "duplicate name " << p.name;
        // A preset names a sample or a content file, never both. That makes the three tallies
        // below disjoint, and 161 + 401 + 50 gives the full 612.
        EXPECT_FALSE (p.sample.isNotEmpty() && p.content.isNotEmpty()) << p.name;

        // A vector with a search, rather than a map, keeps the categories in order of first
        // appearance, and the comparison with expected checks that order.
        auto found = std::find_if (categories.begin(), categories.end(), [&] (auto& c) { return c.first == p.category; });
        if (found == categories.end())
            categories.push_back ({ p.category, 1 });
        else
            ++found->second;

        // A run is an unbroken stretch of one category. The i == 0 test comes first so that list[i
        // - 1] is not read before the start.
        if (i == 0 || list[i - 1].category != p.category)
            ++runs;
        samples += p.sample.isNotEmpty() ? 1 : 0;
        contents += p.content.isNotEmpty() ? 1 : 0;
        neither += (p.sample.isEmpty() && p.content.isEmpty()) ? 1 : 0;
    }

    const std::vector<std::pair<juce::String, int>> expected {
        { "Basics", 2 }, { "Closed", 31 }, { "Trap Hats", 19 }, { "Open", 26 }, { "Rides", 26 },
        { "Crashes & Washes", 21 }, { "Shakers & Ticks", 28 }, { "Lo-fi", 19 }, { "FX & Metals", 39 },
        { "Real Closed Hats", 84 }, { "Real Open Hats", 62 }, { "Real Rides", 42 }, { "Real Crashes", 104 },
        { "Real Shakers", 59 }, { "Real Tambourines", 17 }, { "Real Metals", 33 },
    };
    EXPECT_EQ (categories, expected);
    // There are 26 runs but only 16 categories, so some categories come back later in the list.
    // Code that groups presets can't assume that a category is contiguous.
    EXPECT_EQ (runs, 26);
    EXPECT_EQ (samples, 161);
    EXPECT_EQ (contents, 401);
    EXPECT_EQ (neither, 50);
}

TEST (FactoryPresetList, FixedPresetsAreExact)
{
    const auto& list = shipped();
    // Guards the direct indexing of the first two entries below.
    ASSERT_GE (list.size(), 2u);

    EXPECT_EQ (list[0].name, "Init");
    EXPECT_EQ (list[0].category, "Basics");
    EXPECT_TRUE (list[0].sample.isEmpty() && list[0].content.isEmpty() && list[0].values.empty());

    EXPECT_EQ (list[1].name, "Core Hat");
    EXPECT_EQ (list[1].category, "Basics");
    EXPECT_EQ (list[1].sample, "Plinq Closed Hat Warm 08.wav");
    // The values are expected in exactly this order, since expectValues matches them by index.
    expectValues (list[1], { { "tone", 45 }, { "decay", 70 }, { "toneFilter", 7500 }, { "metallicSpread", 60 },
                             { "noiseColor", 55 }, { "output", -6 }, { "smpLevel", -4 }, { "smpHighPass", 400 },
                             { "smpDecay", 90 } });

    const auto* bright = findPreset ("Bright Closed Hat 01");
    ASSERT_NE (bright, nullptr);
    EXPECT_EQ (bright->category, "Real Closed Hats");
    EXPECT_EQ (bright->content, "Samples/Real Closed Hats/Plinq Closed Hat 001.wav");
    EXPECT_TRUE (bright->sample.isEmpty());
    expectValues (*bright, { { "output", -9 }, { "smpSustain", 100 }, { "layerMix", 100 } });

    const auto* dark = findPreset ("Dark Closed");
    ASSERT_NE (dark, nullptr);
    EXPECT_EQ (dark->category, "Closed");
    EXPECT_TRUE (dark->sample.isEmpty() && dark->content.isEmpty());
    expectValues (*dark, { { "tone", 65 }, { "decay", 144 }, { "toneFilter", 3080 }, { "metallicSpread", 46 },
                           { "noiseColor", 44 }, { "output", 1.5f } });

    const auto* crash = findPreset ("Bright Crash 01");
    ASSERT_NE (crash, nullptr);
    EXPECT_EQ (crash->category, "Real Crashes");
    EXPECT_EQ (crash->content, "Samples/Real Crashes/Plinq Crash 001.wav");
}

// Checks both directions: no preset names a file outside the embedded set, and no embedded file
// goes unused. 161 presets share 125 files, so reuse of a file is normal and the set absorbs it.
TEST (FactoryPresetList, SamplePresetsUseEveryEmbeddedFile)
{
    const auto embedded = embeddedSampleNames();
    ASSERT_EQ (embedded.size(), 125u);

    std::set<juce::String> used;
    for (const auto& p : shipped())
    {
        if (p.sample.isEmpty())
            continue;
        EXPECT_EQ (embedded.count (p.sample), 1u) << p.name << " names " << p.sample;
        used.insert (p.sample);
    }
    EXPECT_EQ (used, embedded);

#if PLINQ_HAS_KobandSamples
    // Where the binary resources are built in, their original file names must equal the same set,
    // which ties the computed names to the data really linked.
    std::set<juce::String> resources;
    for (int i = 0; i < KobandSamples::namedResourceListSize; ++i)
        resources.insert (KobandSamples::getNamedResourceOriginalFilename (KobandSamples::namedResourceList[i]));
    EXPECT_EQ (resources, embedded);
#endif
}

TEST (FactoryPresetList, ContentPresetsNameRealLibraryFilesAndSetOnlyTheSampleLayer)
{
    const std::map<juce::String, juce::String> kindOfFolder {
        { "Real Closed Hats", "Closed Hat" }, { "Real Open Hats", "Open Hat" }, { "Real Rides", "Ride" },
        { "Real Crashes", "Crash" },          { "Real Shakers", "Shaker" },     { "Real Tambourines", "Tambourine" },
        { "Real Metals", "Metal" },
    };
    const std::set<juce::String> allowed { "output", "smpSustain", "smpRelease", "layerMix" };

    int withOutput = 0, withRelease = 0, blended = 0, contents = 0;
    for (const auto& p : shipped())
    {
        if (p.content.isEmpty())
        {
            // Together with the folder checks below, this makes the "Real " prefix and a content
            // path go hand in hand: neither appears without the other.
            EXPECT_FALSE (p.category.startsWith ("Real ")) << p.name;
            continue;
        }

        ++contents;
        // A path such as "Samples/Real Crashes/Plinq Crash 001.wav" splits into exactly three
        // parts. The count is asserted because parts[1] and parts[2] are used next.
        const auto parts = juce::StringArray::fromTokens (p.content, "/", {});
        ASSERT_EQ (parts.size(), 3) << p.content;
        EXPECT_EQ (parts[0], "Samples");
        EXPECT_EQ (parts[1], p.category) << p.name;
        // Has to be fatal, because at() below throws for a folder that is not in the map.
        ASSERT_EQ (kindOfFolder.count (parts[1]), 1u) << p.content;

        const auto stem = "Plinq " + kindOfFolder.at (parts[1]) + " ";
        EXPECT_TRUE (parts[2].startsWith (stem) && parts[2].endsWith (".wav")) << p.content;
        // Cuts the stem and the extension away, so "Plinq Crash 001.wav" leaves "001". The length
        // test is needed too, as containsOnly also accepts an empty string.
        const auto number = parts[2].fromFirstOccurrenceOf (stem, false, false).upToLastOccurrenceOf (".wav", false, false);
        EXPECT_TRUE (number.length() == 3 && number.containsOnly ("0123456789")) << p.content;

        std::map<juce::String, float> values;
        for (const auto& [id, value] : p.values)
        {
            EXPECT_EQ (allowed.count (id), 1u) << p.name << " sets " << id;
            values[id] = value;
        }
        // operator[] creates a missing entry as 0, so a preset without smpSustain fails here
        // instead of slipping through.
        EXPECT_FLOAT_EQ (values["smpSustain"], 100.0f) << p.name;
        // Presence is tested before the first values["layerMix"], which would otherwise insert the
        // key. The optional ids below are only looked up with count() for the same reason.
        ASSERT_EQ (values.count ("layerMix"), 1u) << p.name;
        EXPECT_TRUE (values["layerMix"] == 100.0f || values["layerMix"] == 80.0f) << p.name;
        blended += values["layerMix"] == 80.0f ? 1 : 0;
        withOutput += values.count ("output") ? 1 : 0;
        withRelease += values.count ("smpRelease") ? 1 : 0;
    }

    EXPECT_EQ (contents, 401);
    EXPECT_EQ (blended, 4);
    // With 401 presets the integer divisions give 200 and 100, so at least 201 must set output and
    // at least 101 must set smpRelease.
    EXPECT_GT (withOutput, contents / 2) << "most content presets trim their level";
    EXPECT_GT (withRelease, contents / 4) << "many content presets shape their release";
}

TEST (FactoryPresetList, ValuesUseOnlyTheListedIdsInsideRangeAndOnStep)
{
    // Declared before the processor so that it is constructed first and destroyed last.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;

    const std::set<juce::String> listed {
        "decay", "drive", "filterTrack", "fxGritBits", "fxGritMix", "fxGritOn", "fxGritRate", "fxHeatDrive",
        "fxHeatMix", "fxHeatMode", "fxHeatOn", "fxMotionDepth", "fxMotionFeedback", "fxMotionMix", "fxMotionMode",
        "fxMotionOn", "fxMotionRate", "fxPressAmount", "fxPressMix", "fxPressMode", "fxPressOn", "fxRelayDivision",
        "fxRelayFeedback", "fxRelayMix", "fxRelayOn", "fxRelayPingPong", "fxRelaySync", "fxRelayTime",
        "fxSculptHigh", "fxSculptHp", "fxSculptLow", "fxSculptLp", "fxSculptMid", "fxSculptMidHz", "fxSculptMidQ",
        "fxSculptOn", "fxSpaceDecay", "fxSpaceLowCut", "fxSpaceMix", "fxSpaceOn", "fxSpaceSize", "fxSpaceType",
        "fxSweepKnob", "fxSweepMode", "fxSweepOn", "fxSweepReso", "holdLevel", "holdTime", "layerMix", "lowBand",
        "lowBandHz", "metalBank", "metallicSpread", "noiseColor", "noiseRing", "noiseRingHz", "output", "smpDecay",
        "smpHighPass", "smpLevel", "smpLowPass", "smpRelease", "smpSustain", "smpTune", "stereoWidth", "synAttack",
        "tone", "toneFilter", "toneReso", "tune", "varyTone", "velocitySens", "xmod",
    };
    // A set swallows repeated entries, so this count catches an id typed twice in the list above.
    ASSERT_EQ (listed.size(), 73u);

    std::set<juce::String> used;
    for (const auto& p : shipped())
    {
        std::set<juce::String> inPreset;
        for (const auto& [id, value] : p.values)
        {
            used.insert (id);
            EXPECT_TRUE (inPreset.insert (id).second) << p.name << " sets " << id << " twice";
            EXPECT_FALSE (id.startsWith ("outClip") || id == "keyTrack") << p.name;

            auto* param = processor.apvts.getParameter (id);
            // An id the processor doesn't know gives a null parameter, so the test must stop
            // before asking for its range.
            ASSERT_NE (param, nullptr) << p.name << ": " << id;
            const auto& range = param->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (value)) << p.name << " " << id;
            EXPECT_GE (value, range.start) << p.name << " " << id;
            EXPECT_LE (value, range.end) << p.name << " " << id;
            // snapToLegalValue moves a value to the nearest legal step inside the range, so a
            // value already on a step comes back nearly unchanged. The tolerance grows with the
            // value: 0.0001 up to a magnitude of 1, and 0.75 at 7500.
            const float snapped = range.snapToLegalValue (value);
            EXPECT_NEAR (snapped, value, 1e-4f * std::max (1.0f, std::abs (value))) << p.name << " " << id << " off its step";
        }
    }
    // Equality also fails when a listed id is no longer used by any preset, so the list has to
    // shrink along with the presets.
    EXPECT_EQ (used, listed);
}

//==============================================================================
// Parsing

TEST (FactoryPresetList, DamagedTextsFallBackToInit)
{
    // Covers text that isn't JSON, a lone object in place of an array, arrays with no usable
    // element, and a cut-off array. The last one shows that a named element is not rescued from
    // broken JSON. Each case must give a list holding just Init, never an empty one.
    for (const char* text : { "", "not json at all", "{\"name\": \"Solo\", \"category\": \"X\"}", "[]", "[{}, 5, \"x\"]",
                              "[{\"name\": \"\"}]", "[{\"name\": \"A\"" })
    {
        SCOPED_TRACE (text);
        const auto list = koband::presets::parseFactoryList (text);
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0].name, "Init");
        EXPECT_EQ (list[0].category, "Basics");
        EXPECT_TRUE (list[0].sample.isEmpty() && list[0].content.isEmpty() && list[0].values.empty());
    }
}

// One bad element doesn't spoil the others. An element with an empty or absent name is dropped,
// while values of the wrong type only leave that preset's value list empty. Seven elements go in
// and five come out.
TEST (FactoryPresetList, ElementsAreReadLeniently)
{
    const auto list = koband::presets::parseFactoryList (R"([
        {"name": "A", "category": "Closed", "values": {"tone": 65, "decay": 65.0, "output": -6.5}},
        {"name": "", "category": "Dropped"},
        {"category": "Dropped too"},
        {"name": "B", "values": [1, 2]},
        {"name": "C", "values": 7, "sample": "Plinq Crash Dark 01.wav"},
        {"name": 5, "category": 3, "content": "Samples/Real Metals/Plinq Metal 001.wav"},
        {"name": "D", "values": {"smpLevel": -4, "tone": 10}}
    ])");

    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[0].name, "A");
    EXPECT_EQ (list[1].name, "B") << "indices close up over dropped elements";
    EXPECT_EQ (list[2].name, "C");
    // A numeric name or category is turned into text instead of being rejected.
    EXPECT_EQ (list[3].name, "5");
    EXPECT_EQ (list[4].name, "D");

    // The values keep the order of the JSON text, which here is not alphabetical.
    expectValues (list[0], { { "tone", 65 }, { "decay", 65 }, { "output", -6.5f } });
    EXPECT_EQ (list[0].values[0].second, list[0].values[1].second) << "65 and 65.0 read the same";
    EXPECT_TRUE (list[1].values.empty());
    EXPECT_EQ (list[1].category, "");
    EXPECT_TRUE (list[2].values.empty());
    EXPECT_EQ (list[2].sample, "Plinq Crash Dark 01.wav");
    EXPECT_EQ (list[3].category, "3");
    EXPECT_EQ (list[3].content, "Samples/Real Metals/Plinq Metal 001.wav");
    expectValues (list[4], { { "smpLevel", -4 }, { "tone", 10 } });
}

//==============================================================================
// The committed JSON is the generator's output

TEST (FactoryPresetList, GeneratorReproducesTheCommittedTextByteForByte)
{
    const juce::File root (PLINQ_SOURCE_DIR);
    const auto script = root.getChildFile ("tools/make_factory_presets.py");
    const auto committed = root.getChildFile ("resources/presets/vesko.json");
    ASSERT_TRUE (script.existsAsFile());
    ASSERT_TRUE (committed.existsAsFile());

    // Loaded as raw bytes, so a difference in line endings or a final newline counts as a
    // mismatch.
    juce::MemoryBlock committedBytes;
    ASSERT_TRUE (committed.loadFileAsData (committedBytes));

    // The generator renders its drafts through this build's audition tool to set their levels.
    juce::ChildProcess python;
    // Arguments go in as separate strings, so paths with spaces need no quoting. By default
    // ChildProcess captures standard error along with standard output, so anything the script
    // prints besides the JSON breaks the comparison. GTEST_SKIP leaves the test at once, and the
    // embedded text check at the end is then skipped as well.
    if (! python.start (juce::StringArray { "python3", script.getFullPathName(), "--audition", PLINQ_PRESET_AUDITION, "--stdout" }))
        GTEST_SKIP() << "python3 is not available";

    // Reads until the process closes its output, so the exit code is asked for only afterwards.
    const auto output = python.readAllProcessOutput();
    EXPECT_EQ (python.getExitCode(), 0u);
    // Turns the text back into UTF-8 bytes. The byte count excludes the terminating null, which
    // the file doesn't have either.
    const juce::MemoryBlock generated (output.toRawUTF8(), output.getNumBytesAsUTF8());
    EXPECT_TRUE (generated == committedBytes) << "run tools/make_factory_presets.py and commit its output ("
                                             << generated.getSize() << " bytes generated, "
                                             << committedBytes.getSize() << " committed)";

    // Closes the chain from generator to committed file to program: a build that still embeds an
    // older JSON fails here even when the generator matches.
    EXPECT_EQ (koband::presets::embeddedFactoryText(), committedBytes.toString())
        << "the program embeds the committed text";
}
