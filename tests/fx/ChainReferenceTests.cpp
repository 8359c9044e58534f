// The sound stays the same when the engine is made faster: a table of settings (every effect stage alone in
// each of its modes, every stage on, moving settings, and three long-tailed factory-style sounds) is rendered
// through the whole processor and compared with reference renders stored in tests/fx/data. The reference
// keeps, per setting, the peak of the whole render and every 61st stereo frame of it; the difference at those
// frames must stay below -90 dB relative to that peak.
//
// The reference was written by the engine before its speed work. To write it again on purpose (only when the
// sound is meant to change), run with PLINQ_CHAIN_REFERENCE_WRITE=1: the file in the source tree is
// replaced and the test reports that it wrote it.
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include "SourceDir.h"

namespace
{
// Turns a table of named settings into renders and boils each down to a peak and a thin excerpt,
// which is either stored or compared with what was stored before. The path is settings, render,
// reduce, then write in writing mode or read and compare otherwise. Settings are matched by name,
// so names must be unique and a renamed one no longer finds its reference. The rate, the block
// size and the decimation all shape the stored numbers: changing one of them calls for a new
// reference file.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Shares no factor with the block size of 512, so the kept frames fall at shifting positions
// within the blocks instead of the same few each time.
constexpr int decimation = 61;
// A ratio of about 0.0000316: with a peak of 0.5, a sample may differ by less than about 0.000016.
constexpr float boundDb = -90.0f;
// Eight characters without a terminating zero, so it is written and compared by sizeof, never as a
// C string.
constexpr char magic[8] = { 'P', 'L', 'Q', 'C', 'R', 'E', 'F', '1' };

using testsupport::setReal;
using Values = std::vector<std::pair<const char*, float>>;

// One row of the table: what to set before the start, how long to render and when to strike. A row
// that gives only name and values is rendered for half a second with a single hit at the start.
struct Setting
{
    std::string name;
    Values values;
    double seconds = 0.5;
    // In seconds from the start of the render; a time at or past the end yields no note.
    std::vector<double> hitsAt { 0.0 };
    // Called before every block with the block's index; moves parameters while the sound plays.
    std::function<void (KobandAudioProcessor&, int)> automate;
};

// Besides the effect switches this sets values outside the fx group, such as xmod and outClipMode,
// so the row covers the layer settings and the output together with the chain.
Values everyStageOn()
{
    return { { "fxHeatOn", 1 }, { "fxSculptOn", 1 }, { "fxSweepOn", 1 }, { "fxPressOn", 1 }, { "fxRelayOn", 1 },
             { "fxSpaceOn", 1 }, { "fxGritOn", 1 }, { "fxMotionOn", 1 }, { "fxHeatDrive", 60 }, { "fxSculptLow", 3 },
             { "fxSculptMid", -4 }, { "fxSculptHigh", 5 }, { "fxSculptHp", 80 }, { "fxSculptLp", 15000 },
             { "fxSweepMode", 4 }, { "fxSweepKnob", 40 }, { "fxSweepReso", 60 }, { "fxPressMode", 3 },
             { "fxPressAmount", 60 }, { "fxRelayMix", 30 }, { "fxSpaceMix", 30 }, { "fxSpaceType", 2 },
             { "fxGritFold", 50 }, { "fxGritBits", 8 }, { "fxGritRate", 12000 }, { "fxMotionMode", 1 },
             { "fxSpaceLowCut", 120 }, { "varyTone", 40 }, { "stereoWidth", 80 }, { "xmod", 50 },
             { "noiseRing", 50 }, { "lowBand", 40 }, { "holdLevel", 30 }, { "toneReso", 60 }, { "outClipMode", 1 } };
}

std::vector<Setting> settings()
{
    std::vector<Setting> list;
    // The returned reference points into the vector and may dangle after the next add, which can
    // move the elements. Finish changing a row before adding another.
    auto add = [&list] (std::string name, Values v) -> Setting&
    {
        list.push_back ({ std::move (name), std::move (v) });
        return list.back();
    };

    // The loop bounds here and below are written out by hand. A new mode is not covered until its
    // bound is raised, and the reference must then be written again, since the table and the file
    // have to hold equally many settings.
    for (int mode = 0; mode < 9; ++mode)
        add ("Heat mode " + std::to_string (mode), { { "fxHeatOn", 1 }, { "fxHeatMode", (float) mode }, { "fxHeatDrive", 60 } });
    add ("Sculpt", { { "fxSculptOn", 1 }, { "fxSculptLow", 3 }, { "fxSculptMid", -4 }, { "fxSculptMidHz", 2500 },
                     { "fxSculptMidQ", 2 }, { "fxSculptHigh", 5 }, { "fxSculptHp", 80 }, { "fxSculptLp", 15000 } });
    for (int mode = 0; mode < 7; ++mode)
        add ("Sweep mode " + std::to_string (mode), { { "fxSweepOn", 1 }, { "fxSweepMode", (float) mode }, { "fxSweepKnob", 40 },
                                                      { "fxSweepReso", 60 }, { "fxSweepDrive", 40 } });
    for (int mode = 0; mode < 4; ++mode)
        add ("Press mode " + std::to_string (mode), { { "fxPressOn", 1 }, { "fxPressMode", (float) mode }, { "fxPressAmount", 60 } });
    for (int pingPong = 0; pingPong < 2; ++pingPong)
        add ("Relay ping-pong " + std::to_string (pingPong), { { "fxRelayOn", 1 }, { "fxRelayTime", 120 }, { "fxRelayFeedback", 60 },
                                                                { "fxRelayMix", 40 }, { "fxRelayPingPong", (float) pingPong } });
    for (int type = 0; type < 3; ++type)
        add ("Space type " + std::to_string (type), { { "fxSpaceOn", 1 }, { "fxSpaceType", (float) type }, { "fxSpaceMix", 40 },
                                                      { "fxSpaceDecay", 70 }, { "fxSpaceSize", 60 } });
    add ("Space low cut and pre-delay", { { "fxSpaceOn", 1 }, { "fxSpaceType", 2 }, { "fxSpaceMix", 50 }, { "fxSpaceLowCut", 150 },
                                          { "fxSpacePreDelay", 7 }, { "fxSpaceDamp", 20 } });
    add ("Space size and damp move", { { "fxSpaceOn", 1 }, { "fxSpaceType", 1 }, { "fxSpaceMix", 60 }, { "fxSpaceSize", 30 } })
        .automate = [] (KobandAudioProcessor& p, int block)
    {
        // Block 14 starts at sample 7168, about 149 ms in, so size and damp jump while the sound
        // of the hit at zero is in the reverb.
        if (block == 14)
        {
            setReal (p, "fxSpaceSize", 90);
            setReal (p, "fxSpaceDamp", 80);
        }
    };
    add ("Grit", { { "fxGritOn", 1 }, { "fxGritFold", 50 }, { "fxGritBits", 8 }, { "fxGritRate", 12000 } });
    for (int mode = 0; mode < 3; ++mode)
    {
        auto& s = add ("Motion mode " + std::to_string (mode), { { "fxMotionOn", 1 }, { "fxMotionMode", (float) mode },
                                                                 { "fxMotionDepth", 60 }, { "fxMotionFeedback", 70 },
                                                                 { "fxMotionMix", 60 } });
        s.seconds = 0.6;
        // Samples 0, 7200 and 14400 of 28800, leaving the second half to ring out.
        s.hitsAt = { 0.0, 0.15, 0.3 };
    }
    auto& modes = add ("Motion mode changes", { { "fxMotionOn", 1 }, { "fxMotionFeedback", -60 }, { "fxMotionMix", 70 } });
    modes.hitsAt = { 0.0, 0.25 };
    // The row sets no mode, so it starts in the parameter's default. The switches come at about 96
    // ms and 213 ms, during the first hit's sound; the second hit, at 250 ms, then plays wholly in
    // mode 2.
    modes.automate = [] (KobandAudioProcessor& p, int block)
    {
        if (block == 9)
            setReal (p, "fxMotionMode", 1);
        if (block == 20)
            setReal (p, "fxMotionMode", 2);
    };
    auto& vary = add ("Vary Tone", { { "varyTone", 60 } });
    // Comparing needs renders that repeat: whatever differs from hit to hit must run the same way
    // in every new processor.
    vary.hitsAt = { 0.0, 0.12, 0.24, 0.36 };
    auto& moving = add ("Layer A settings move", { { "stereoWidth", 50 }, { "xmod", 40 }, { "noiseRing", -40 },
                                                   { "lowBand", 50 }, { "holdLevel", 40 }, { "toneReso", 50 },
                                                   { "filterTrack", 50 }, { "decay", 400 } });
    // Half a second is 47 blocks, and each ramp has a period of at most 40, so all of them also
    // jump back to their start at least once. Tune, for example, climbs from -3 to 2.75 and drops
    // back at block 24. The callback runs before block 0 too, so toneReso starts at 30 and not at
    // the row's 50.
    moving.automate = [] (KobandAudioProcessor& p, int block)
    {
        setReal (p, "metallicSpread", 40.0f + 2.0f * (float) (block % 20));
        setReal (p, "tune", -3.0f + 0.25f * (float) (block % 24));
        setReal (p, "toneReso", 30.0f + (float) (block % 30));
        setReal (p, "noiseColor", 30.0f + (float) (block % 40));
        setReal (p, "lowBandHz", 500.0f + 40.0f * (float) (block % 25));
        setReal (p, "noiseRingHz", 3000.0f + 100.0f * (float) (block % 30));
        // Flips between banks 0 and 1 every ten blocks.
        setReal (p, "metalBank", (float) ((block / 10) % 2));
    };
    auto& every = add ("Every stage on", everyStageOn());
    every.seconds = 1.0;
    every.hitsAt = { 0.0, 0.2, 0.4 };

    // Long-tailed sounds in the manner of the factory list: a hall wash, a plate with Ensemble, a feedback
    // delay on a ringing, resonant layer A.
    add ("Bright ride wash", { { "tone", 57.6f }, { "decay", 709.1f }, { "toneFilter", 7930 }, { "metallicSpread", 83.9f },
                               { "noiseColor", 78.9f }, { "holdLevel", 44.7f }, { "holdTime", 4204 }, { "stereoWidth", 82.4f },
                               { "output", -0.33f }, { "fxSpaceOn", 1 }, { "fxSpaceType", 2 }, { "fxSpaceSize", 84.8f },
                               { "fxSpaceDecay", 68.7f }, { "fxSpaceMix", 28.1f }, { "fxSpaceLowCut", 276 } })
        .seconds = 2.5;
    // Like its two neighbours it runs for 2.5 seconds, 120000 frames, so that the excerpt reaches
    // far into the tail, where small differences in a feedback path have had time to build up.
    add ("Bright swirl crash", { { "tone", 61.3f }, { "decay", 707.6f }, { "toneFilter", 8112 }, { "metallicSpread", 83.9f },
                                 { "noiseColor", 84.6f }, { "holdLevel", 42.4f }, { "holdTime", 3605 }, { "stereoWidth", 79.2f },
                                 { "output", -4.69f }, { "fxSpaceOn", 1 }, { "fxSpaceType", 0 }, { "fxSpaceSize", 65.0f },
                                 { "fxSpaceDecay", 64.2f }, { "fxSpaceMix", 19.2f }, { "fxMotionOn", 1 }, { "fxMotionMode", 2 },
                                 { "fxMotionRate", 1.21f }, { "fxMotionDepth", 69.8f }, { "fxMotionFeedback", 16.7f },
                                 { "fxMotionMix", 52.2f } })
        .seconds = 2.5;
    add ("Bright spring", { { "tone", 6.0f }, { "decay", 329.5f }, { "toneFilter", 7014 }, { "metallicSpread", 88.5f },
                            { "noiseColor", 64.0f }, { "toneReso", 67.9f }, { "noiseRing", 68.2f }, { "noiseRingHz", 2790 },
                            { "output", -0.94f }, { "fxRelayOn", 1 }, { "fxRelayTime", 17.4f }, { "fxRelayFeedback", 86.3f },
                            { "fxRelayMix", 30.8f } })
        .seconds = 2.5;
    return list;
}

// Each call builds its own processor in its own test home, so no setting inherits tails or
// parameters from the row before and the order of the table does not matter.
juce::AudioBuffer<float> render (const Setting& s)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor p;
    // Set before prepareToPlay, so the values are starting values and not changes made while
    // playing; only automate moves parameters afterwards.
    for (auto [id, v] : s.values)
        setReal (p, id, v);
    p.prepareToPlay (rate, blockSize);

    const int total = (int) std::lround (s.seconds * rate);
    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> block (2, blockSize);
    int index = 0;
    // The processor always gets full blocks, and only the copy is cut short: of 24000 frames, 46
    // blocks give 23552 and the 47th adds its first 448.
    for (int done = 0; done < total; done += blockSize, ++index)
    {
        if (s.automate)
            s.automate (p, index);
        juce::MidiBuffer midi;
        for (double t : s.hitsAt)
        {
            // The hit's position relative to this block. The blocks join without gaps, so a hit
            // lands in exactly one: 0.15 s is sample 7200, which is offset 32 in the block
            // starting at 7168. Rounding keeps a product just under a whole number from landing
            // one sample early.
            const int at = (int) std::lround (t * rate) - done;
            if (at >= 0 && at < blockSize)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), at);
        }
        p.processBlock (block, midi);
        const int n = std::min (blockSize, total - done);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, block, ch, 0, n);
    }
    return out;
}

// What is kept of a render, both in the file and in memory, so that a fresh render and a stored
// one are compared in the same form.
struct Reference
{
    float peak = 0.0f;
    int frames = 0;
    std::vector<float> excerpt; // left and right of every decimation-th frame, interleaved
};

// The peak spans all frames of both channels, while the excerpt starts at frame 0 and takes every
// 61st: 24000 frames give 394 stereo pairs, or 788 floats. Writing and comparing both go through
// here, so the two sides pick the same frames.
Reference reduce (const juce::AudioBuffer<float>& b)
{
    Reference r;
    r.frames = b.getNumSamples();
    r.peak = b.getMagnitude (0, r.frames);
    for (int i = 0; i < r.frames; i += decimation)
        for (int ch = 0; ch < 2; ++ch)
            r.excerpt.push_back (b.getSample (ch, i));
    return r;
}

juce::File referenceFile() { return juce::File (PLINQ_SOURCE_DIR).getChildFile ("tests/fx/data/chain-reference.bin"); }

// Little-endian binary: the magic, the number of settings, then per setting its name (length, bytes), the
// frame count, the peak and the excerpt's floats.
void write (const std::vector<std::pair<std::string, Reference>>& refs)
{
    // Built in memory first, so the file is replaced in one step once everything is rendered and
    // laid out. The order of the fields must match read exactly, as nothing in the file marks
    // them.
    juce::MemoryOutputStream out;
    out.write (magic, sizeof (magic));
    out.writeInt ((int) refs.size());
    for (auto& [name, r] : refs)
    {
        out.writeInt ((int) name.size());
        out.write (name.data(), name.size());
        out.writeInt (r.frames);
        out.writeFloat (r.peak);
        out.writeInt ((int) r.excerpt.size());
        for (float v : r.excerpt)
            out.writeFloat (v);
    }
    referenceFile().getParentDirectory().createDirectory();
    // ASSERT_TRUE leaves the function with a plain return, so write has to return void.
    ASSERT_TRUE (referenceFile().replaceWithData (out.getData(), out.getDataSize()));
}

// Gives an empty map when the file is absent, too short or starts with another magic; the caller's
// size check turns that into a failure with the path in it.
std::map<std::string, Reference> read()
{
    std::map<std::string, Reference> refs;
    juce::MemoryBlock data;
    // The size is tested before memcmp, which would otherwise read past the end of a very short
    // file.
    if (! referenceFile().loadFileAsData (data) || data.getSize() < sizeof (magic)
        || std::memcmp (data.getData(), magic, sizeof (magic)) != 0)
        return refs;
    // The stream reads straight from data without a copy, so data must outlive it.
    juce::MemoryInputStream in (data, false);
    in.skipNextBytes (sizeof (magic));
    const int count = in.readInt();
    // Also stops at the end of the bytes, so a file cut off between settings yields fewer entries
    // than its count claims.
    for (int k = 0; k < count && ! in.isExhausted(); ++k)
    {
        // A negative length is taken as zero, since cast to size_t it would become enormous.
        std::string name ((size_t) std::max (0, in.readInt()), '\0');
        in.read (name.data(), (int) name.size());
        Reference r;
        r.frames = in.readInt();
        r.peak = in.readFloat();
        r.excerpt.resize ((size_t) std::max (0, in.readInt()));
        for (auto& v : r.excerpt)
            v = in.readFloat();
        refs[name] = std::move (r);
    }
    return refs;
}

// An exact match has a ratio of zero, whose logarithm is minus infinity; -400 stands in as a
// finite figure that prints well and lies far below the bound.
float toDb (float ratio) { return ratio > 0.0f ? 20.0f * std::log10 (ratio) : -400.0f; }
} // namespace

TEST (ChainReference, RendersMatchTheStoredReference)
{
    const auto table = settings();

    // Only the variable's presence counts, so even a value of 0 switches to writing. This branch
    // returns before any comparison.
    if (std::getenv ("PLINQ_CHAIN_REFERENCE_WRITE") != nullptr)
    {
        std::vector<std::pair<std::string, Reference>> refs;
        for (auto& s : table)
            refs.emplace_back (s.name, reduce (render (s)));
        write (refs);
        std::printf ("wrote %s\n", referenceFile().getFullPathName().toRawUTF8());
        return;
    }

    const auto refs = read();
    // Catches a setting added or removed since the file was written, and also two settings of one
    // name, which the map would merge into one entry.
    ASSERT_EQ (refs.size(), table.size()) << "reference file missing or incomplete: " << referenceFile().getFullPathName();

    for (auto& s : table)
    {
        SCOPED_TRACE (s.name);
        const auto it = refs.find (s.name);
        ASSERT_NE (it, refs.end());
        const auto& ref = it->second;
        const auto now = reduce (render (s));

        ASSERT_EQ (now.frames, ref.frames);
        // The loop below indexes both excerpts with one counter, so their lengths must agree
        // first.
        ASSERT_EQ (now.excerpt.size(), ref.excerpt.size());
        // The peak is also the divisor below, so it must be clearly above zero.
        ASSERT_GT (ref.peak, 1e-3f) << "a setting that renders silence proves nothing";

        // Starting from the difference in peaks lets a changed peak count even when it lies
        // between the kept frames.
        float worst = std::abs (now.peak - ref.peak);
        for (size_t i = 0; i < ref.excerpt.size(); ++i)
            worst = std::max (worst, std::abs (now.excerpt[i] - ref.excerpt[i]));
        // With a peak of 0.5, a worst difference of 0.00001 gives about -94 dB and passes, while
        // 0.00005 gives -80 dB and fails.
        const float db = toDb (worst / ref.peak);
        if (std::getenv ("PLINQ_CHAIN_REFERENCE_PRINT") != nullptr)
            std::printf ("%-32s peak %.4f  difference %.1f dB\n", s.name.c_str(), (double) ref.peak, (double) db);
        // EXPECT, unlike the ASSERTs above, lets the loop go on, so one run reports every setting
        // whose sound moved.
        EXPECT_LT (db, boundDb);
    }
}
