// The render to WAV behind the drag-out handle: the file's bytes, its name, the render's length rules, the
// offline processor's copy of the live sound, failing writes, and the renders folder with its move from the
// former name. Every test runs with HOME in a temporary folder.
#include <gtest/gtest.h>
#include <optional>

#include "engine/SampleTestSupport.h"
#include "presets/LegacyFolders.h"
#include "support/AllocationGuard.h"
#include "support/FilePermissions.h"
#include "support/FileSizeLimit.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "ui/views/RenderToWav.h"

namespace
{
using testsupport::setReal;
namespace renders = koband::renders;

juce::File documents (const testsupport::ScopedTestHome& home) { return home.folder.getChildFile ("Documents"); }
juce::File rendersFolder (const testsupport::ScopedTestHome& home)
{
    return documents (home).getChildFile ("Orlam Media/Plinq Renders");
}
juce::File formerRendersFolder (const testsupport::ScopedTestHome& home)
{
    return documents (home).getChildFile ("Orlam Media/Vesko Renders");
}

struct WavFacts
{
    juce::String riff, wave;
    int format = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    juce::int64 dataBytes = -1;
};

juce::uint32 le32 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const juce::uint8*> (b.getData()) + at;
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}
int le16 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const juce::uint8*> (b.getData()) + at;
    return (int) p[0] | ((int) p[1] << 8);
}

// The RIFF header as bytes: the fmt and data chunks wherever they sit among the others.
WavFacts readHeader (const juce::File& file)
{
    juce::MemoryBlock bytes;
    WavFacts facts;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return facts;
    facts.riff = juce::String (static_cast<const char*> (bytes.getData()), 4);
    facts.wave = juce::String (static_cast<const char*> (bytes.getData()) + 8, 4);
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const juce::String id (static_cast<const char*> (bytes.getData()) + at, 4);
        const auto size = le32 (bytes, at + 4);
        if (id == "fmt " && at + 24 <= bytes.getSize())
        {
            facts.format = le16 (bytes, at + 8);
            facts.channels = le16 (bytes, at + 10);
            facts.rate = (int) le32 (bytes, at + 12);
            facts.byteRate = (int) le32 (bytes, at + 16);
            facts.blockAlign = le16 (bytes, at + 20);
            facts.bits = le16 (bytes, at + 22);
        }
        if (id == "data")
        {
            facts.dataBytes = size;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return facts;
}

juce::AudioBuffer<float> readAudio (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

// A decaying noise burst as a layer-B sample, `seconds` long.
koband::SampleData::Ptr burst (double seconds, const juce::String& path)
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 48000.0;
    s->path = path;
    const int n = (int) (seconds * 48000.0);
    s->buffer.setSize (1, n);
    juce::Random rng (5);
    for (int i = 0; i < n; ++i)
        s->buffer.setSample (0, i, 0.8f * (rng.nextFloat() * 2.0f - 1.0f));
    return s;
}

// Layer A silent: the A/B mix all the way to layer B.
void layerBOnly (KobandAudioProcessor& p) { setReal (p, "layerMix", 100.0f); }

juce::AudioBuffer<float> noise (int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random rng (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, rng.nextFloat() - 0.5f);
    return audio;
}
} // namespace

//==============================================================================
// The file

TEST (RenderToWav, WritesA24BitStereoPcmFileAtTheLiveRate)
{
    struct Case
    {
        double preparedRate; // 0: the live processor was never prepared
        int expectedRate;
    };
    for (const auto c : { Case { 0.0, 48000 }, Case { 44100.0, 44100 } })
    {
        SCOPED_TRACE (c.preparedRate);
        testsupport::ScopedTestHome home;
        KobandAudioProcessor live;
        if (c.preparedRate > 0.0)
        {
            live.setRateAndBufferSizeDetails (c.preparedRate, 256);
            live.prepareToPlay (c.preparedRate, 256);
        }

        const auto file = renderHitToWav (live);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file, rendersFolder (home).getChildFile ("Plinq - Init.wav"));

        const auto h = readHeader (file);
        EXPECT_EQ (h.riff, "RIFF");
        EXPECT_EQ (h.wave, "WAVE");
        EXPECT_EQ (h.format, 1); // integer PCM
        EXPECT_EQ (h.channels, 2);
        EXPECT_EQ (h.bits, 24);
        EXPECT_EQ (h.rate, c.expectedRate);
        EXPECT_EQ (h.blockAlign, 6);
        EXPECT_EQ (h.byteRate, 6 * c.expectedRate);
        ASSERT_GT (h.dataBytes, 0);
        EXPECT_EQ (h.dataBytes % 6, 0);

        // The default hit: it starts at once, lasts well under the limit and ends faded.
        const auto audio = readAudio (file);
        ASSERT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ ((juce::int64) audio.getNumSamples(), h.dataBytes / 6);
        EXPECT_GT (audio.getMagnitude (0, 0, std::min (audio.getNumSamples(), c.expectedRate / 100)), 0.01f);
        EXPECT_LT (audio.getNumSamples(), 12 * c.expectedRate);
        const int last = audio.getNumSamples() - 1;
        EXPECT_LT (std::abs (audio.getSample (0, last)), 0.001f);
    }
}

TEST (RenderToWav, NamesTheFileAfterThePreset)
{
    struct Case
    {
        const char* preset;
        const char* file;
    };
    const Case cases[] = {
        { "Init", "Plinq - Init.wav" },
        { "", "Plinq - Hit.wav" },
        { "Bright Closed Hat 01", "Plinq - Bright Closed Hat 01.wav" },
        { "Hats: \"A/B\" <dark>?*|", "Plinq - Hats AB dark.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (renders::fileNameFor (juce::String::fromUTF8 (c.preset)), c.file) << c.preset;
}

TEST (RenderToWav, RendersAgainUnderTheNextFreeNameAndKeepsTheFirstFile)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor live;
    live.apvts.state.setProperty ("presetName", "Tin: Roof/Hat", nullptr);

    const auto first = renderHitToWav (live);
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getFileName(), "Plinq - Tin RoofHat.wav");
    juce::MemoryBlock firstBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes));

    const auto second = renderHitToWav (live);
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_EQ (second.getFileName(), "Plinq - Tin RoofHat(2).wav");
    EXPECT_EQ (renderHitToWav (live).getFileName(), "Plinq - Tin RoofHat(3).wav");

    juce::MemoryBlock again;
    ASSERT_TRUE (first.loadFileAsData (again));
    EXPECT_EQ (again, firstBytes);
}

//==============================================================================
// The render's length rules

TEST (RenderToWav, SilenceRendersTenBlocksAndWritesOneFrame)
{
    struct Case
    {
        double rate;
        int blocks; // the first block end past 50 ms at which 100 ms stayed quiet
    };
    for (const auto c : { Case { 48000.0, 10 }, Case { 44100.0, 9 }, Case { 96000.0, 19 } })
    {
        int blocks = 0;
        const auto hit = renders::captureHit ([&blocks] (juce::AudioBuffer<float>& b)
        {
            b.clear();
            ++blocks;
            return false;
        }, c.rate, 0);
        EXPECT_EQ (blocks, c.blocks) << c.rate;
        EXPECT_EQ (hit.getNumSamples(), 1);
        EXPECT_EQ (hit.getNumChannels(), 2);
    }

    // The same through the processor: layer A mixed out and no sample.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor live;
    layerBOnly (live);
    const auto file = renderHitToWav (live);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readHeader (file).dataBytes, 6);
}

TEST (RenderToWav, TrimsToTheHitAfterTheLatencyAndStopsAtTheLongestRender)
{
    constexpr double rate = 48000.0;
    const auto lengths = renders::lengthsFor (rate, 300);
    EXPECT_EQ (lengths.minimum, 300 + 2400);
    EXPECT_EQ (lengths.silence, 4800);
    EXPECT_EQ (lengths.capacity, 300 + 576000);
    EXPECT_EQ (lengths.fade, 144);

    // A burst of 1000 samples after 300 samples of latency (and a quiet sample under the threshold later).
    int pos = 0;
    const auto hit = renders::captureHit ([&pos] (juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < b.getNumSamples(); ++i, ++pos)
        {
            const float v = pos >= 300 && pos < 1300 ? 0.5f : (pos == 2000 ? 3.0e-5f : 0.0f);
            b.setSample (0, i, v);
            b.setSample (1, i, -v);
        }
        return false;
    }, rate, 300);
    ASSERT_EQ (hit.getNumSamples(), 1000);
    EXPECT_EQ (hit.getSample (0, 0), 0.5f);
    EXPECT_EQ (hit.getSample (1, 0), -0.5f);
    EXPECT_NEAR (hit.getSample (0, 999), 0.5f / 144.0f, 1.0e-6f);

    // A tail that never falls quiet (a held sustain) stops after 12 s of audio.
    int blocks = 0;
    const auto held = renders::captureHit ([&blocks] (juce::AudioBuffer<float>& b)
    {
        ++blocks;
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.25f, b.getNumSamples());
        return true;
    }, rate, 0);
    EXPECT_EQ (held.getNumSamples(), 12 * 48000);
    EXPECT_EQ (blocks, (12 * 48000 + 511) / 512);
}

TEST (RenderToWav, RendersThroughQuietStretchesWhileSomethingCanStillSound)
{
    // Two bursts 1 s apart (an echo). The runner says the hit may still sound until `soundsUntil`.
    struct Case
    {
        int soundsUntil;
        int length; // of the trimmed hit
        int blocks;
    };
    const Case cases[] = {
        { 0, 1000, 12 },                  // nothing said to follow: 100 ms of quiet ends it before the echo
        { 49000, 49000, 106 },            // the echo is awaited and kept; the render ends 100 ms after it
        { 200000, 49000, 391 },           // a late answer keeps it rendering, but the file still ends at the echo
    };
    for (const auto& c : cases)
    {
        int pos = 0, blocks = 0;
        const auto hit = renders::captureHit ([&] (juce::AudioBuffer<float>& b)
        {
            ++blocks;
            for (int i = 0; i < b.getNumSamples(); ++i, ++pos)
            {
                const bool loud = pos < 1000 || (pos >= 48000 && pos < 49000);
                b.setSample (0, i, loud ? 0.5f : 0.0f);
                b.setSample (1, i, 0.0f);
            }
            return pos < c.soundsUntil;
        }, 48000.0, 0);
        EXPECT_EQ (hit.getNumSamples(), c.length) << c.soundsUntil;
        EXPECT_EQ (blocks, c.blocks) << c.soundsUntil;
    }
}

TEST (RenderToWav, TheCaptureLoopAllocatesNothing)
{
    // Counted from the first block to the last: the loop's copying and scanning, not the buffers around it.
    std::optional<testsupport::ScopedNoAllocation> guard;
    testsupport::AllocationCounts inLoop;
    int pos = 0;
    const auto hit = renders::captureHit ([&] (juce::AudioBuffer<float>& b)
    {
        if (! guard)
            guard.emplace();
        inLoop = guard->counts();
        for (int i = 0; i < b.getNumSamples(); ++i, ++pos)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, 0.5f * std::exp (-(float) pos / 2000.0f));
        return false;
    }, 48000.0, 0);
    guard.reset();
    EXPECT_GT (hit.getNumSamples(), 10000);
    EXPECT_EQ (inLoop.allocations, 0);
    EXPECT_EQ (inLoop.frees, 0);
}

TEST (RenderToWav, FadesTheLastThreeMillisecondsDownToOneNth)
{
    struct Case
    {
        int length, fade;
    };
    for (const auto c : { Case { 1, 144 }, Case { 10, 144 }, Case { 1000, 144 }, Case { 50, 0 } })
    {
        juce::AudioBuffer<float> audio (2, c.length);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), 1.0f, c.length);
        renders::fadeOut (audio, c.fade);

        const int n = std::min (c.fade, c.length);
        for (int i = 0; i < c.length; ++i)
        {
            const int k = i - (c.length - n);
            const float expected = k < 0 ? 1.0f : 1.0f - (float) k / (float) n;
            ASSERT_FLOAT_EQ (audio.getSample (1, i), expected) << "length " << c.length << " sample " << i;
        }
    }
}

//==============================================================================
// What the offline processor plays

TEST (RenderToWav, PlaysTheLiveSoloModeAtFullLevel)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor live;
    layerBOnly (live); // layer A is heard only when soloed

    struct Case
    {
        int solo;
        bool audible;
    };
    for (const auto c : { Case { 1, true }, Case { 2, false }, Case { 7, false }, Case { -3, false } })
    {
        live.soloMode = c.solo;
        const auto file = renderHitToWav (live);
        ASSERT_TRUE (file.existsAsFile()) << c.solo;
        EXPECT_EQ (readHeader (file).dataBytes > 6, c.audible) << "solo " << c.solo;
    }
}

TEST (RenderToWav, PlaysTheLiveSampleNotTheDefaultPresetsSample)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor live;
    live.soloMode = 2; // layer B alone

    // A default preset that names a loud two-second sample: a new processor queues its load at once.
    const auto loud = sampletest::writeWav (home.folder.getChildFile ("loud.wav"), 48000.0, 1, 96000,
                                            sampletest::constant (0.5f));
    ASSERT_TRUE (home.appFolder().createDirectory().wasOk());
    ASSERT_TRUE (live.presetManager.writeState (home.appFolder().getChildFile ("Default.xml"), "Default",
                                                loud.getFullPathName()));

    // No live sample: the file holds nothing of the default's sample.
    const auto withoutSample = renderHitToWav (live);
    ASSERT_TRUE (withoutSample.existsAsFile());
    EXPECT_EQ (readHeader (withoutSample).dataBytes, 6);

    // A short live sample: the file is as long as that sample's hit, not the default's.
    live.publishSample (burst (0.1, "/live/short burst.wav"), "/live/short burst.wav", { "short burst.wav", {}, false });
    const auto withSample = readAudio (renderHitToWav (live));
    EXPECT_GT (withSample.getNumSamples(), 2400);
    EXPECT_LT (withSample.getNumSamples(), 48000 / 2);
    EXPECT_GT (withSample.getMagnitude (0, 0, 2400), 0.05f);
}

//==============================================================================
// The whole hit: echoes, pre-delays and pauses in the sample

namespace
{
// A layer-B sample that pauses: 100 ms of noise, `gapSeconds` of digital silence, then 200 ms of noise.
koband::SampleData::Ptr pausedSample (double gapSeconds)
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 48000.0;
    s->path = "/live/paused.wav";
    const int before = 4800, gap = (int) (gapSeconds * 48000.0), after = 9600;
    s->buffer.setSize (1, before + gap + after);
    s->buffer.clear();
    juce::Random rng (17);
    for (int i = 0; i < before; ++i)
        s->buffer.setSample (0, i, 0.7f * (rng.nextFloat() * 2.0f - 1.0f));
    for (int i = 0; i < after; ++i)
        s->buffer.setSample (0, before + gap + i, 0.7f * (rng.nextFloat() * 2.0f - 1.0f));
    return s;
}

// The index of the last sample of either channel above the level, or -1.
int lastAbove (const juce::AudioBuffer<float>& audio, float level)
{
    for (int i = audio.getNumSamples() - 1; i >= 0; --i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            if (std::abs (audio.getSample (ch, i)) > level)
                return i;
    return -1;
}

// The same hit as the live processor would play it: a processor of its own, given the live sound and tempo,
// left running long enough for every glide to settle, then one hit through processBlock, `seconds` long.
juce::AudioBuffer<float> playedHit (KobandAudioProcessor& live, double seconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    KobandAudioProcessor played;
    played.apvts.replaceState (live.apvts.copyState());
    {
        const juce::ScopedLock sl (live.sampleMutex);
        if (live.currentSample != nullptr)
            played.publishSample (live.currentSample, live.currentSample->path, { "sample", {}, false });
        else
            played.clearSample ({});
    }
    played.bpmOverride = live.hostBpm.load();
    played.setRateAndBufferSizeDetails (rate, block);
    played.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < (int) (0.5 * rate) / block; ++i)
        played.processBlock (buffer, midi);

    played.triggerPending = true;
    const int total = (int) (seconds * rate);
    juce::AudioBuffer<float> hit (2, total);
    for (int pos = 0; pos < total; pos += block)
    {
        played.processBlock (buffer, midi);
        const int n = std::min (block, total - pos);
        for (int ch = 0; ch < 2; ++ch)
            hit.copyFrom (ch, pos, buffer, ch, 0, n);
    }
    return hit;
}
} // namespace

TEST (RenderToWav, HoldsTheWholeHitThroughEchoesPreDelaysAndPauses)
{
    constexpr float level = 1.0e-3f;    // -60 dBFS
    constexpr int tolerance = 480;      // 10 ms at 48 kHz
    using Settings = std::vector<std::pair<const char*, float>>;
    const Settings relay { { "fxRelayOn", 1 }, { "fxRelayMix", 50 } };
    auto with = [] (Settings settings, const Settings& more)
    {
        settings.insert (settings.end(), more.begin(), more.end());
        return settings;
    };
    struct Case
    {
        const char* name;
        Settings settings;
        double bpm;
        bool pausedSample;
        double echoAtLeastMs; // the played hit still sounds this late: the case has a tail after a gap
        int frames = 0;       // the file's length when it is known, else 0
    };
    const Case cases[] = {
        { "default hit", {}, 120.0, false, 0.0, 4988 },
        { "Relay 375 ms, feedback 30 %",
          with (relay, { { "fxRelayTime", 375 } }), 120.0, false, 1000.0 },
        { "Relay 600 ms, feedback 0",
          with (relay, { { "fxRelayTime", 600 }, { "fxRelayFeedback", 0 } }), 120.0, false, 600.0 },
        { "Relay 60 ms, feedback 70 %",
          with (relay, { { "fxRelayTime", 60 }, { "fxRelayFeedback", 70 } }), 120.0, false, 300.0 },
        { "Relay 2 s, feedback 20 %, mix 10 %",
          with (relay, { { "fxRelayTime", 2000 }, { "fxRelayFeedback", 20 }, { "fxRelayMix", 10 } }), 120.0, false,
          2000.0 },
        { "Relay ping-pong 300 ms, offset 20 ms",
          with (relay, { { "fxRelayTime", 300 }, { "fxRelayFeedback", 40 }, { "fxRelayPingPong", 1 },
                         { "fxRelayOffset", 20 } }),
          120.0, false, 900.0 },
        { "Relay synced 1/8D at 100 bpm, feedback 50 %",
          with (relay, { { "fxRelaySync", 1 }, { "fxRelayDivision", 12 }, { "fxRelayFeedback", 50 } }), 100.0, false,
          900.0 },
        { "Relay synced 1/2D at 60 bpm (3 s), feedback 0",
          with (relay, { { "fxRelaySync", 1 }, { "fxRelayDivision", 17 }, { "fxRelayFeedback", 0 } }), 60.0, false,
          3000.0 },
        { "Space Room, pre-delay 1/8 at 40 bpm",
          { { "fxSpaceOn", 1 }, { "fxSpaceType", 1 }, { "fxSpaceDecay", 0 }, { "fxSpaceMix", 40 },
            { "fxSpacePreDelay", 9 } },
          40.0, false, 750.0 },
        { "layer B pausing 300 ms", { { "smpSustain", 100 } }, 120.0, true, 550.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::ScopedTestHome home;
        KobandAudioProcessor live;
        for (const auto& [id, value] : c.settings)
            setReal (live, id, value);
        live.hostBpm = c.bpm;
        if (c.pausedSample)
            live.publishSample (pausedSample (0.3), "/live/paused.wav", { "paused.wav", {}, false });

        const auto played = playedHit (live, 6.0);
        const int playedEnd = lastAbove (played, level);
        EXPECT_GE (playedEnd, (int) (c.echoAtLeastMs * 48.0));

        const auto file = renderHitToWav (live);
        ASSERT_TRUE (file.existsAsFile());
        const auto rendered = readAudio (file);
        const int renderedEnd = lastAbove (rendered, level);
        EXPECT_NEAR (renderedEnd, playedEnd, tolerance) << "file " << rendered.getNumSamples() << " frames";

        // The default hit's file is as long as it always was: up to its last sample above -90 dBFS.
        if (c.frames > 0)
        {
            EXPECT_EQ (rendered.getNumSamples(), c.frames);
            EXPECT_EQ (rendered.getNumSamples(), lastAbove (played, renders::silenceThreshold) + 1);
        }
    }
}

//==============================================================================
// Failures: nothing half-written is ever handed out

TEST (RenderToWav, ReturnsNoFileWhenTheRendersFolderCannotBeMade)
{
    {
        // The renders "folder" is a plain file.
        testsupport::ScopedTestHome home;
        ASSERT_TRUE (rendersFolder (home).create().wasOk());
        KobandAudioProcessor live;
        EXPECT_EQ (renderHitToWav (live), juce::File());
        EXPECT_TRUE (rendersFolder (home).existsAsFile());
    }
    {
        // The documents "folder" is a plain file, so nothing can be made below it.
        testsupport::ScopedTestHome home;
        ASSERT_TRUE (documents (home).create().wasOk());
        KobandAudioProcessor live;
        EXPECT_EQ (renderHitToWav (live), juce::File());
    }
}

TEST (RenderToWav, ReturnsNoFileAndLeavesNothingInAFolderThatCannotBeWritten)
{
    testsupport::ScopedTestHome home;
    const auto folder = rendersFolder (home);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    KobandAudioProcessor live;

    testsupport::ScopedReadOnlyFolder readOnly (folder);
    testsupport::ScopedFilePermissionsEnforced enforced;
    if (! testsupport::ScopedFilePermissionsEnforced::refusesWrites (folder))
        GTEST_SKIP() << "this process may write into read-only folders";

    EXPECT_EQ (renderHitToWav (live), juce::File());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (RenderToWav, DeletesAFileWhoseWritingFailsPartWay)
{
    testsupport::ScopedTestHome home;
    const auto file = home.folder.getChildFile ("partial.wav");
    {
        // The disk fills up after 4 KB: the header fits, the audio does not.
        testsupport::ScopedFileSizeLimit full (4096);
        EXPECT_FALSE (renders::writeWav (file, noise (48000), 48000.0));
    }
    EXPECT_FALSE (file.exists());

    // A file that fits is written whole, and so is a one-frame file.
    for (const int frames : { 1, 600, 48000 })
    {
        ASSERT_TRUE (renders::writeWav (file, noise (frames), 48000.0)) << frames;
        EXPECT_EQ (readHeader (file).dataBytes, 6 * frames);
        EXPECT_EQ (readAudio (file).getNumSamples(), frames);
        file.deleteFile();
    }

    // Through the whole render: the folder stays empty.
    KobandAudioProcessor live;
    ASSERT_TRUE (rendersFolder (home).createDirectory().wasOk());
    {
        testsupport::ScopedFileSizeLimit full (2048);
        EXPECT_EQ (renderHitToWav (live), juce::File());
    }
    EXPECT_EQ (rendersFolder (home).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

//==============================================================================
// The renders folder

TEST (RendersFolder, MovesTheFormerFolderOnceAndNeverReplacesTheCurrentOne)
{
    {
        // Only the former folder: it moves, with its files.
        testsupport::ScopedTestHome home;
        ASSERT_TRUE (formerRendersFolder (home).getChildFile ("old.wav").create().wasOk());
        EXPECT_EQ (koband::legacyFolders::migratedRendersFolder(), rendersFolder (home));
        EXPECT_TRUE (rendersFolder (home).getChildFile ("old.wav").existsAsFile());
        EXPECT_FALSE (formerRendersFolder (home).exists());
        EXPECT_EQ (koband::legacyFolders::migratedRendersFolder(), rendersFolder (home));
    }
    {
        // Both: the current one is used as it is and the former one left alone.
        testsupport::ScopedTestHome home;
        ASSERT_TRUE (formerRendersFolder (home).getChildFile ("old.wav").create().wasOk());
        ASSERT_TRUE (rendersFolder (home).createDirectory().wasOk());
        EXPECT_EQ (koband::legacyFolders::migratedRendersFolder(), rendersFolder (home));
        EXPECT_TRUE (formerRendersFolder (home).getChildFile ("old.wav").existsAsFile());
        EXPECT_FALSE (rendersFolder (home).getChildFile ("old.wav").exists());
    }
    {
        // Neither: the current one, not created.
        testsupport::ScopedTestHome home;
        EXPECT_EQ (koband::legacyFolders::migratedRendersFolder(), rendersFolder (home));
        EXPECT_FALSE (rendersFolder (home).exists());
    }
}

TEST (RendersFolder, KeepsRenderingIntoAFormerFolderThatCannotBeMoved)
{
    testsupport::ScopedTestHome home;
    const auto former = formerRendersFolder (home);
    ASSERT_TRUE (former.createDirectory().wasOk());
    KobandAudioProcessor live;

    juce::File file;
    {
        testsupport::ScopedReadOnlyFolder readOnly (former.getParentDirectory());
        testsupport::ScopedFilePermissionsEnforced enforced;
        if (! testsupport::ScopedFilePermissionsEnforced::refusesWrites (former.getParentDirectory()))
            GTEST_SKIP() << "this process may write into read-only folders";

        EXPECT_EQ (koband::legacyFolders::migratedRendersFolder(), former);
        file = renderHitToWav (live);
    }
    EXPECT_EQ (file.getParentDirectory(), former);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (rendersFolder (home).exists());
}

TEST (RendersFolder, OpensTheFolderInTheFileBrowserCreatingItFirst)
{
    std::vector<juce::File> opened;
    const auto saved = renders::folderOpener();
    renders::folderOpener() = [&opened] (const juce::File& f) { opened.push_back (f); };

    {
        testsupport::ScopedTestHome home;
        openRendersFolder();
        ASSERT_EQ (opened.size(), 1u);
        EXPECT_EQ (opened[0], rendersFolder (home));
        EXPECT_TRUE (rendersFolder (home).isDirectory());
    }
    {
        // A plain file where the folder should be: nothing is opened.
        testsupport::ScopedTestHome home;
        ASSERT_TRUE (rendersFolder (home).create().wasOk());
        openRendersFolder();
        EXPECT_EQ (opened.size(), 1u);
    }
    renders::folderOpener() = saved;
}
