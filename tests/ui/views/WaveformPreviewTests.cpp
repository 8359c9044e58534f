/*
 * Checks the waveform preview and the voice renderer under it: when a render starts, when it is
 * shown, how long it runs and which bin each sample lands in. A refresh compares a key made of
 * parameters and sample version with the stored one, starts a render beside the message thread if
 * they differ and the throttle allows, and a later refresh shows the result. Mode 0 previews the
 * whole hit, 1 and 2 a single layer. Several tests drive a second renderer by hand and demand
 * results equal to the last bit.
 */
#include <gtest/gtest.h>

#include "support/AllocationGuard.h"
#include "support/BareProcessor.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "tests/ui/views/ViewTestSupport.h"
#include "ui/views/WaveformPreview.h"
#include "engine/ParamReaders.h"

#include <cmath>

namespace
{
using testsupport::setReal;

// A processor with three plain parameters, to check the change key against numbers worked out by hand.
juce::AudioProcessorValueTreeState::ParameterLayout threeParameters()
{
    // The ranges run from 0 to 1, so the normalised values equal the defaults, and the hash test
    // can write them as 50000, 25000 and 100000.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> ("tone", "Tone", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    layout.add (std::make_unique<juce::AudioParameterFloat> ("fxHeatDrive", "Drive", juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
    layout.add (std::make_unique<juce::AudioParameterFloat> ("outClipOn", "Guard", juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
    return layout;
}

// The offset basis and prime of 64-bit FNV-1a. Here each step takes in one whole scaled value
// rather than one byte.
constexpr uint64_t basis = 0xCBF29CE484222325ULL, prime = 0x100000001B3ULL;

// The test home comes first and goes last, around the processor's life; the preview is declared
// after the processor it reads from and so is destroyed before it.
struct Preview : ::testing::Test
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    WaveformPreview preview;

    // A refresh as if the last render were 8 ms older, and the render it starts shown.
    bool refresh (koband::SampleData::Ptr sample = nullptr, juce::uint32 version = 1)
    {
        // Moving the stored time back gets past the throttle without sleeping, so a refresh that
        // returns false here had nothing new to render.
        preview.lastRenderMs -= WaveformPreview::throttleMs;
        return viewtest::renderNow (preview, processor.apvts, sample, version);
    }

    bool binsBracketZero() const
    {
        // Holds because bins start at zero and only widen: a bin whose samples are all positive
        // still has a minimum of 0.
        for (int b = 0; b < WaveformPreview::numBins; ++b)
            if (preview.minBins[(size_t) b] > 0.0f || preview.maxBins[(size_t) b] < 0.0f)
                return false;
        return true;
    }

    float binsExtent() const
    {
        // The widest gap between a bin's minimum and maximum; 0 means that no bin holds any sound.
        float e = 0.0f;
        for (int b = 0; b < WaveformPreview::numBins; ++b)
            e = std::max (e, preview.maxBins[(size_t) b] - preview.minBins[(size_t) b]);
        return e;
    }
};
} // namespace

TEST (WaveformPreviewKey, FnvOverNormalisedValuesSkippingEffectIdsInLayerModes)
{
    testsupport::BareProcessor p (threeParameters());
    // Values are folded in layout order: tone 0.5 as 50000, fxHeatDrive 0.25 as 25000, outClipOn
    // 1.0 as 100000. Each is XORed in before the multiplication, so another order gives another
    // hash.
    const uint64_t all = ((((basis ^ 50000u) * prime) ^ 25000u) * prime ^ 100000u) * prime;
    // The layer modes leave out the effect and output clip ids, which leaves tone alone.
    const uint64_t layers = (basis ^ 50000u) * prime;
    EXPECT_EQ (WaveformPreview::parameterHash (p, false), all);
    EXPECT_EQ (WaveformPreview::parameterHash (p, true), layers);

    const juce::uint32 version = 3;
    // The version is multiplied up to fill 64 bits before it is XORed in, so neighbouring versions
    // change far more than the lowest bits.
    const uint64_t mixed = (uint64_t) version * 0x9E3779B97F4A7C15ULL;
    EXPECT_EQ (WaveformPreview::changeKey (p, 0, version), all ^ mixed);
    // Modes 1 and 2 give the same key for the same settings: the mode decides which parameters
    // count but is not itself part of the key.
    EXPECT_EQ (WaveformPreview::changeKey (p, 1, version), layers ^ mixed);
    EXPECT_EQ (WaveformPreview::changeKey (p, 2, version), layers ^ mixed);

    // Each value is scaled by 100000 in single precision and rounded to the nearest whole number.
    p.tree.getParameter ("tone")->setValueNotifyingHost (0.123456f);
    // 0.123456 * 100000 is 12345.6, so rounding gives 12346 where cutting off would give 12345.
    EXPECT_EQ (WaveformPreview::parameterHash (p, true), (basis ^ 12346u) * prime);
}

TEST_F (Preview, FreshStateIsEmptyAndPrepared)
{
    // The bins have their full size before the first render, as do the renderer's buffers below;
    // the test that renders without allocating depends on this.
    EXPECT_EQ (preview.minBins.size(), 12000u);
    EXPECT_EQ (preview.maxBins.size(), 12000u);
    EXPECT_EQ (binsExtent(), 0.0f);
    EXPECT_EQ (preview.peak, 0.0f);
    EXPECT_EQ (preview.visibleMs, 200.0f);
    EXPECT_EQ (preview.sample, nullptr);
    EXPECT_EQ (preview.mode, 0);
    EXPECT_EQ (preview.paramKey, 0u);
    EXPECT_EQ (preview.lastRenderMs, 0u);
    EXPECT_FALSE (preview.valid);
    EXPECT_EQ (preview.generation, 0);

    const auto& r = preview.renderer;
    EXPECT_EQ (r.buffer.getNumChannels(), 2);
    EXPECT_EQ (r.buffer.getNumSamples(), 512);
    EXPECT_EQ (r.layerB.size(), 512u);
    EXPECT_NEAR (r.guard.releaseCoef, 0.99962217f, 1e-7f);
    EXPECT_EQ (r.guard.gain, 1.0f);
    EXPECT_EQ (r.velocity, 1.0f);
    // A renderer counts as finished until a hit is started, so a fresh one has no work pending.
    EXPECT_TRUE (r.done);
    EXPECT_EQ (r.samplesPerBin, 1.0);
}

TEST_F (Preview, RendersOnceAndAgainOnlyOnAChange)
{
    ASSERT_TRUE (refresh());
    EXPECT_TRUE (preview.valid);
    EXPECT_EQ (preview.generation, 1);
    EXPECT_GT (preview.peak, 0.01f);
    EXPECT_TRUE (binsBracketZero());
    // A copy, because the preview's own bins are overwritten by later renders.
    const auto bins = preview.maxBins;

    EXPECT_FALSE (refresh()) << "nothing changed";
    EXPECT_EQ (preview.generation, 1);
    EXPECT_EQ (preview.maxBins, bins);

    setReal (processor, "decay", 300.0f);
    EXPECT_TRUE (refresh());
    EXPECT_EQ (preview.generation, 2);
    EXPECT_GT (preview.visibleMs, 100.0f) << "a longer decay is visible for longer";

    // The sample is null both times, so the version alone is what changes the key.
    EXPECT_TRUE (refresh (nullptr, 2)) << "a new sample version renders again";
    EXPECT_EQ (preview.generation, 3);
}

TEST_F (Preview, ThrottleSkipsAChangeWithoutForgettingIt)
{
    ASSERT_TRUE (refresh());

    // A change within 8 ms of the last render. A loaded machine may stall for longer between taking the time and
    // the refresh: a try whose refresh did not end within the 8 ms says nothing, and is made again with another
    // change (once the render it may have started has been shown).
    float decay = 200.0f;
    // Each try sets another decay, so there is always a change waiting that the throttle has to
    // hold back.
    for (int tries = 1;; ++tries, decay += 10.0f)
    {
        const auto key = preview.paramKey;
        const int generation = preview.generation;
        setReal (processor, "decay", decay);
        const auto before = juce::Time::getMillisecondCounter();
        // Sets the last render to this very moment. The clock is read again after the refresh: if
        // less than 8 ms have gone by even then, the refresh itself must have run within the
        // throttle.
        preview.lastRenderMs = before;
        const bool shown = preview.refresh (processor.apvts, nullptr, 1);
        if (juce::Time::getMillisecondCounter() - before < WaveformPreview::throttleMs)
        {
            EXPECT_FALSE (shown) << "within 8 ms of the last render";
            EXPECT_FALSE (preview.rendering());
            EXPECT_EQ (preview.paramKey, key) << "the skipped key is not stored";
            EXPECT_EQ (preview.generation, generation);
            break;
        }
        // A stalled try may have got past the throttle and begun a render. It is finished and
        // shown here, so that the next try starts from an idle preview.
        if (preview.rendering())
        {
            ASSERT_TRUE (preview.waitForRender());
            ASSERT_TRUE (preview.refresh (processor.apvts, nullptr, 1));
        }
        // Ends the loop with a failure at the 20th stalled try, rather than running on for ever on
        // a very slow machine.
        ASSERT_LT (tries, 20) << "no refresh ended within 8 ms of its start";
    }

    const auto key = preview.paramKey;
    const int generation = preview.generation;
    // No parameter is touched in between: the change held back above is still found, because the
    // stored key is that of the last render.
    EXPECT_TRUE (refresh()) << "once 8 ms have passed the change renders";
    EXPECT_NE (preview.paramKey, key);
    EXPECT_EQ (preview.generation, generation + 1);
}

TEST_F (Preview, ARenderRunsBesideTheMessageThreadAndIsShownWhole)
{
    // A long, heavy hit: every stage on, echoes that keep feeding back, the largest Space.
    testsupport::switchEveryStageOn (processor);
    setReal (processor, "fxRelayFeedback", 80.0f);
    setReal (processor, "fxRelayMix", 40.0f);
    setReal (processor, "fxSpaceSize", 100.0f);
    setReal (processor, "fxSpaceDecay", 100.0f);
    ASSERT_TRUE (refresh());
    const auto shownMax = preview.maxBins;
    const float shownPeak = preview.peak;

    // A refresh starts the render and returns at once; until a refresh shows it, readers see the last one.
    setReal (processor, "decay", 300.0f);
    // The throttle is passed by hand, as the fixture's refresh would also wait for the render and
    // show it, hiding the state in between.
    preview.lastRenderMs -= WaveformPreview::throttleMs;
    EXPECT_FALSE (preview.refresh (processor.apvts, nullptr, 1));
    EXPECT_TRUE (preview.rendering());
    const auto startedKey = preview.paramKey;

    // A change during the render waits for it: one render at a time.
    setReal (processor, "tone", 70.0f);
    // The new tone is not lost: its key is not stored, so the first refresh after this render ends
    // will still see a difference.
    EXPECT_FALSE (preview.refresh (processor.apvts, nullptr, 1));
    EXPECT_EQ (preview.paramKey, startedKey);
    EXPECT_EQ (preview.generation, 1);
    EXPECT_EQ (preview.maxBins, shownMax);
    EXPECT_EQ (preview.peak, shownPeak);

    // Shown whole by the first refresh after it finished, which also starts the render of the newest settings.
    ASSERT_TRUE (preview.waitForRender());
    EXPECT_EQ (preview.generation, 1) << "only a refresh shows a render";
    EXPECT_TRUE (preview.refresh (processor.apvts, nullptr, 1));
    EXPECT_EQ (preview.generation, 2);
    EXPECT_TRUE (preview.rendering());
    EXPECT_NE (preview.paramKey, startedKey);
    ASSERT_TRUE (preview.waitForRender());
    // Shows the render with the new tone. Nothing has changed since it began, so this refresh
    // starts no other.
    EXPECT_TRUE (preview.refresh (processor.apvts, nullptr, 1));
    EXPECT_EQ (preview.generation, 3);
    EXPECT_FALSE (preview.rendering());

    // In the end it shows what one render of the final settings shows.
    WaveformPreview fresh;
    // A preview that goes straight to the final settings must match one that passed through two
    // others on the way, down to the last bit.
    ASSERT_TRUE (viewtest::renderNow (fresh, processor.apvts, nullptr, 1));
    EXPECT_EQ (fresh.minBins, preview.minBins);
    EXPECT_EQ (fresh.maxBins, preview.maxBins);
    EXPECT_EQ (fresh.peak, preview.peak);
    EXPECT_EQ (fresh.visibleMs, preview.visibleMs);

    // A preview that goes away during a render abandons it.
    WaveformPreview leaving;
    // Its render is still unfinished when the test body ends and destroys it. The fixture's
    // processor outlives it, so whatever the render still uses of the processor remains valid.
    leaving.refresh (processor.apvts, nullptr, 1);
    EXPECT_TRUE (leaving.rendering());
}

TEST_F (Preview, EffectParametersReachOnlyTheWholeHit)
{
    WaveformPreview layerA, layerB;
    layerA.mode = 1;
    layerB.mode = 2;
    const auto sample = viewtest::noiseSample (0.3);
    // Gives all three previews a first render, so that the results below depend on the changed
    // parameters alone.
    for (auto* p : { &preview, &layerA, &layerB })
        ASSERT_TRUE (viewtest::renderNow (*p, processor.apvts, sample, 1));

    setReal (processor, "fxHeatOn", 1.0f);
    setReal (processor, "outClipMode", 1.0f);
    // The throttle is passed for all three; otherwise a false from a layer preview could mean "too
    // soon" and not "nothing changed".
    for (auto* p : { &preview, &layerA, &layerB })
        p->lastRenderMs -= WaveformPreview::throttleMs;
    EXPECT_TRUE (viewtest::renderNow (preview, processor.apvts, sample, 1));
    EXPECT_FALSE (viewtest::renderNow (layerA, processor.apvts, sample, 1));
    EXPECT_FALSE (viewtest::renderNow (layerB, processor.apvts, sample, 1));
}

TEST_F (Preview, LayerModesRenderTheirOwnLayer)
{
    const auto sample = viewtest::noiseSample (0.5);

    // Layer A ignores the sample.
    preview.mode = 1;
    ASSERT_TRUE (refresh (nullptr, 1));
    const auto withoutSample = preview.maxBins;
    // The higher version forces a second render. Without a new key the refresh would return false
    // and the bins would be compared with themselves.
    ASSERT_TRUE (refresh (sample, 2));
    EXPECT_EQ (preview.maxBins, withoutSample);
    EXPECT_GT (preview.peak, 0.01f);

    // Layer B plays the sample, and is silent without one.
    setReal (processor, "smpSustain", 100.0f);
    // A second preview, since the fixture's own is now set to layer A.
    WaveformPreview b;
    b.mode = 2;
    ASSERT_TRUE (viewtest::renderNow (b, processor.apvts, sample, 1));
    EXPECT_GT (b.peak, 0.05f);
    EXPECT_GE (b.visibleMs, 400.0f) << "the sample sounds for most of its 500 ms";
    b.lastRenderMs -= WaveformPreview::throttleMs;
    // Null sample and new version together: the preview must render again and come out as exact
    // zero, not keep the last waveform.
    ASSERT_TRUE (viewtest::renderNow (b, processor.apvts, nullptr, 2));
    EXPECT_EQ (b.peak, 0.0f);
}

TEST_F (Preview, LayerModesRenderTheLayerAloneWithoutEffectsOrGuard)
{
    const auto sample = viewtest::noiseSample (0.5);
    setReal (processor, "smpSustain", 100.0f);
    // Every one of these would alter the sound if a layer mode let it through, so the exact
    // comparison below would catch it.
    for (const char* id : { "fxHeatOn", "fxGritOn", "fxSpaceOn", "fxRelayOn", "outClipOn" })
        setReal (processor, id, 1.0f);
    setReal (processor, "fxSpaceMix", 60.0f);
    setReal (processor, "fxRelayMix", 50.0f);

    for (const int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        koband::VoiceRenderer renderer;
        // Driving the renderer by hand takes what the preview otherwise does: read the settings,
        // start the hit, then set the position and the limit that its blocks count against.
        renderer.readRecords (processor.apvts, sample.get(), mode);
        renderer.startHit();
        renderer.renderedSamples = 0;
        renderer.totalSamples = koband::VoiceRenderer::maxSamples;

        // The layer's own voice, played on its own.
        HatDsp synth;
        // Same sample rate and block size as the renderer; with other values the samples could not
        // match exactly.
        synth.prepare (koband::VoiceRenderer::sampleRate, koband::VoiceRenderer::blockSize);
        synth.setParams (koband::readVoiceParams (processor.apvts, 0.0f));
        synth.noteOn (1.0f);
        koband::SampleVoice voice;
        voice.prepare (koband::VoiceRenderer::sampleRate);
        voice.sample = sample.get();
        voice.setParams (koband::readSampleParams (processor.apvts));
        voice.noteOn (1.0f);

        juce::AudioBuffer<float> expected (2, koband::VoiceRenderer::blockSize);
        std::vector<float> layer ((size_t) koband::VoiceRenderer::blockSize);
        // 40 blocks of 512 are 20480 samples, about 464 ms at 44.1 kHz, so the 500 ms sample is
        // still playing throughout.
        for (int block = 0; block < 40; ++block)
        {
            const int n = renderer.renderBlock();
            // A short or empty block would mean the renderer stopped early, leaving less to
            // compare than intended.
            ASSERT_EQ (n, koband::VoiceRenderer::blockSize);
            expected.setSize (2, n, false, false, true);
            expected.clear();
            if (mode == 1)
            {
                synth.process (expected, nullptr);
            }
            else
            {
                // Cleared for each block so that nothing of the previous one can remain in the
                // expected signal.
                std::fill (layer.begin(), layer.end(), 0.0f);
                voice.render (layer.data(), n);
                // The sample voice fills one channel, which goes equally to left and right.
                for (int ch = 0; ch < 2; ++ch)
                    expected.addFrom (ch, 0, layer.data(), n);
            }
            // Compared without a tolerance: the renderer must do the same arithmetic as the bare
            // voices, with no further gain or stage in between.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (renderer.buffer.getSample (ch, i), expected.getSample (ch, i)) << block << " " << ch << " " << i;
        }
    }
}

TEST_F (Preview, ALayerMixedOutPreviewsAsSilence)
{
    const auto sample = viewtest::noiseSample (0.5);
    struct Case
    {
        int mode;
        float mix;
    };
    // The mix runs from layer A at 0 to layer B at 100, so each end silences the other layer: 100
    // for mode 1 and 0 for mode 2.
    for (const auto c : { Case { 1, 100.0f }, Case { 2, 0.0f } })
    {
        setReal (processor, "layerMix", c.mix);
        WaveformPreview p;
        p.mode = c.mode;
        ASSERT_TRUE (viewtest::renderNow (p, processor.apvts, sample, 1));
        EXPECT_EQ (p.peak, 0.0f) << "mode " << c.mode;
    }
}

TEST_F (Preview, CompleteSilenceStopsAfterThreeHundredQuietMilliseconds)
{
    preview.mode = 2; // layer B without a sample
    ASSERT_TRUE (refresh());
    EXPECT_EQ (preview.peak, 0.0f);
    EXPECT_EQ (binsExtent(), 0.0f);
    // A silent hit still gets a span of 12 ms, so the time axis never shrinks to nothing.
    EXPECT_EQ (preview.visibleMs, 12.0f);
    // 300 ms at 44.1 kHz is 13230 samples, or 25.8 blocks. The renderer stops only between blocks,
    // so it runs 26 of them, 13312 samples.
    EXPECT_EQ (preview.renderer.renderedSamples, 26 * 512) << "13230 quiet samples, in whole blocks";
    EXPECT_TRUE (preview.renderer.done);
}

// The tail is the longer of 300 ms and 2.5 echoes, counted in samples at 44.1 kHz. Echo length
// comes from the free time, or from division and tempo when synced.
TEST (VoiceRendererTail, ThreeHundredMillisecondsOrTwoAndAHalfEchoes)
{
    struct Case
    {
        bool relayOn, sync;
        float timeMs;
        int division;
        double bpm;
        int expected;
    };
    // In the first row the relay is off, so its 900 ms count for nothing. In the fifth, 2.5 * 1500
    // ms = 3750 ms gives 165375 samples; the tail itself is not cut to the length of a render.
    const Case cases[] = {
        { false, false, 900.0f, 10, 120.0, 13230 },
        { true, false, 100.0f, 10, 120.0, 13230 },  // 2.5 echoes are shorter than 300 ms
        { true, false, 400.0f, 10, 120.0, 44100 },  // 1000 ms
        { true, true, 400.0f, 13, 120.0, 55125 },   // 1/4 at 120: 500 ms echoes, 1250 ms tail
        { true, true, 400.0f, 99, 120.0, 165375 },  // the division is held to 1/2D, 3 beats: 1500 ms echoes
        { true, true, 400.0f, 13, 0.0, 44100 },     // no tempo: the free time
    };
    for (const auto& c : cases)
    {
        orlam::fx::MiniStripParams strip;
        strip.relayOn = c.relayOn;
        strip.relaySync = c.sync;
        strip.relayTimeMs = c.timeMs;
        strip.relayDivision = c.division;
        strip.bpm = c.bpm;
        EXPECT_EQ (koband::VoiceRenderer::tailSamplesFor (strip), c.expected) << c.timeMs << " " << c.division;
    }
}

TEST_F (Preview, RelayKeepsTheRenderGoingForItsTailButNeverPastTheLimit)
{
    ASSERT_TRUE (refresh());
    // The length with the relay off, which already includes the usual 13230 quiet samples at its
    // end.
    const int plain = preview.renderer.renderedSamples;

    setReal (processor, "fxRelayOn", 1.0f);
    setReal (processor, "fxRelayMix", 40.0f);
    setReal (processor, "fxRelaySync", 1.0f);
    setReal (processor, "fxRelayDivision", 13.0f); // 1/4
    ASSERT_TRUE (refresh());
    EXPECT_EQ (preview.renderer.tailSamples, 55125);
    // The longer tail replaces the usual one rather than adding to it, so at least 55125 - 13230 =
    // 41895 samples are gained. Echoes that are still audible can push the end later, hence no
    // exact length.
    EXPECT_GE (preview.renderer.renderedSamples, plain + 55125 - 13230);
    EXPECT_LE (preview.renderer.renderedSamples, koband::VoiceRenderer::maxSamples);
}

TEST_F (Preview, ASoundThatNeverEndsIsCutAtTheLimitAndFillsEveryBin)
{
    preview.mode = 2;
    setReal (processor, "smpSustain", 100.0f);
    // 3 s of noise at full sustain outlast the 2700 ms limit, so the limit and not silence ends
    // this render.
    ASSERT_TRUE (refresh (viewtest::noiseSample (3.0, 48000.0, 0.0f)));
    EXPECT_EQ (preview.renderer.renderedSamples, koband::VoiceRenderer::maxSamples);
    EXPECT_GT (preview.maxBins.back() - preview.minBins.back(), 0.0f);
    EXPECT_TRUE (binsBracketZero());
    // 12000 bins of 9.9225 samples are 119070 samples, exactly 2700 ms at 44.1 kHz.
    EXPECT_NEAR (preview.visibleMs, 2700.0f, 0.01f);
}

TEST_F (Preview, EverySampleLandsInItsExactBin)
{
    preview.mode = 2;
    setReal (processor, "smpSustain", 100.0f);
    const auto sample = viewtest::noiseSample (3.0, 48000.0, 0.0f);
    ASSERT_TRUE (refresh (sample));

    // The same render binned one sample at a time.
    koband::VoiceRenderer renderer;
    renderer.readRecords (processor.apvts, sample.get(), 2);
    renderer.startHit();
    renderer.renderedSamples = 0;
    renderer.totalSamples = koband::VoiceRenderer::maxSamples;
    // Both start at zero, as the preview's bins do, so a bin of positive samples alone keeps 0 as
    // its minimum.
    std::vector<float> lo ((size_t) WaveformPreview::numBins, 0.0f), hi ((size_t) WaveformPreview::numBins, 0.0f);
    // start is the position of the block's first sample in the whole render, and a block of 0
    // samples marks the end.
    for (int start = 0, n; (n = renderer.renderBlock()) > 0; start += n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The waveform shows one line for both channels, their average.
            const float m = (renderer.buffer.getSample (0, i) + renderer.buffer.getSample (1, i)) * 0.5f;
            // A bin is 3969/400 = 9.9225 samples wide, kept as whole numbers so that no rounding
            // error builds up. Sample 9 gives 3600 / 3969 = 0 and sample 10 gives 4000 / 3969 = 1,
            // so bin 0 holds samples 0 to 9.
            const auto bin = (size_t) std::min ((int) ((int64_t) (start + i) * 400 / 3969), WaveformPreview::numBins - 1);
            lo[bin] = std::min (lo[bin], m);
            hi[bin] = std::max (hi[bin], m);
        }
    }
    EXPECT_EQ (preview.minBins, lo);
    EXPECT_EQ (preview.maxBins, hi);
}

TEST_F (Preview, AnEarlyStopLeavesTheLaterBinsEmpty)
{
    ASSERT_TRUE (refresh());
    // The bin of the last rendered sample, hence the -1. After 13312 samples that is 13311 /
    // 9.9225, bin 1341, and from 1342 on everything must be flat.
    const int lastBin = (int) ((preview.renderer.renderedSamples - 1) / WaveformPreview::samplesPerBin);
    for (int b = lastBin + 1; b < WaveformPreview::numBins; ++b)
        ASSERT_EQ (preview.maxBins[(size_t) b] - preview.minBins[(size_t) b], 0.0f) << b;
    EXPECT_TRUE (binsBracketZero());
    // The render runs on through a quiet tail before it stops, and that tail is not counted as
    // visible.
    EXPECT_LT (preview.visibleMs, (float) (preview.renderer.renderedSamples / 44.1));
}

TEST_F (Preview, KeepsItsSampleUntilTheNextRender)
{
    auto sample = viewtest::noiseSample (0.2);
    preview.mode = 2;
    ASSERT_TRUE (refresh (sample));
    EXPECT_EQ (preview.sample.get(), sample.get());
    // One reference is this test's and one the preview's; the renderer adds none of its own.
    EXPECT_EQ (sample->getReferenceCount(), 2);
    ASSERT_TRUE (refresh (nullptr, 2));
    // The render without a sample replaced the preview's reference, so the test's is the last one
    // left.
    EXPECT_EQ (sample->getReferenceCount(), 1);
}

TEST_F (Preview, RendersWithoutAllocating)
{
    // Every stage on, a sample playing: starting a render, waiting for it and showing it allocate and free
    // nothing on the message thread, and the render itself allocates nothing either (run here on this thread,
    // as the guard sees only its own thread).
    testsupport::switchEveryStageOn (processor);
    setReal (processor, "fxSpaceMix", 30.0f);
    setReal (processor, "varyTone", 40.0f);
    const auto sample = viewtest::noiseSample (0.5);

    for (int mode : { 0, 1, 2 })
    {
        // Built before the guard begins, because the constructor allocates the bins and buffers
        // that later renders reuse.
        WaveformPreview p;
        p.mode = mode;
        {
            testsupport::ScopedNoAllocation guard;
            ASSERT_TRUE (viewtest::renderNow (p, processor.apvts, sample, 1));
            EXPECT_EQ (guard.counts().allocations, 0) << "first render, mode " << mode;
            EXPECT_EQ (guard.counts().frees, 0) << "first render, mode " << mode;
        }
        // Mode 1 takes another value than modes 0 and 2, so the decay differs from the one the
        // mode before left behind.
        setReal (processor, "decay", mode == 1 ? 120.0f : 90.0f);
        setReal (processor, "fxHeatDrive", 20.0f + (float) mode);
        p.lastRenderMs -= WaveformPreview::throttleMs;
        {
            testsupport::ScopedNoAllocation guard;
            EXPECT_TRUE (viewtest::renderNow (p, processor.apvts, sample, 2));
            // A refresh with nothing to do is counted too, as this is the call a timer makes most
            // of the time.
            EXPECT_FALSE (p.refresh (processor.apvts, sample, 2));
            EXPECT_EQ (guard.counts().allocations, 0) << "mode " << mode;
            EXPECT_EQ (guard.counts().frees, 0) << "mode " << mode;
        }

        // Also built and given its settings outside the guard; what is measured is starting the
        // hit and rendering it to the end.
        koband::VoiceRenderer renderer;
        renderer.readRecords (processor.apvts, sample.get(), mode);
        renderer.renderedSamples = 0;
        renderer.totalSamples = koband::VoiceRenderer::maxSamples;
        {
            testsupport::ScopedNoAllocation guard;
            renderer.startHit();
            while (renderer.renderBlock() > 0)
            {
            }
            EXPECT_EQ (guard.counts().allocations, 0) << "rendering, mode " << mode;
            EXPECT_EQ (guard.counts().frees, 0) << "rendering, mode " << mode;
        }
    }
}

TEST_F (Preview, RepeatedRendersAreIdentical)
{
    testsupport::switchEveryStageOn (processor);
    setReal (processor, "fxSpaceMix", 30.0f);
    setReal (processor, "fxRelayMix", 30.0f);
    // With the tone variation on, a variation that came out differently from one render to the
    // next would show in the bins.
    setReal (processor, "varyTone", 40.0f);
    const auto sample = viewtest::noiseSample (0.5);
    ASSERT_TRUE (refresh (sample, 1));
    const auto first = preview.maxBins;
    const int length = preview.renderer.renderedSamples;
    for (int i = 0; i < 3; ++i)
    {
        // The key has not changed, so marking the preview as not valid is what makes the refresh
        // render again.
        preview.valid = false;
        ASSERT_TRUE (refresh (sample, 1));
        EXPECT_EQ (preview.renderer.renderedSamples, length) << i;
        EXPECT_EQ (preview.maxBins, first) << i;
    }
}

TEST_F (Preview, ARenderDoesNotDependOnTheOneBefore)
{
    // Relay and Space glide their settings in the live engine; a preview shows the hit with them settled,
    // whatever the previous render used.
    setReal (processor, "fxRelayOn", 1.0f);
    setReal (processor, "fxRelayMix", 40.0f);
    setReal (processor, "fxSpaceOn", 1.0f);
    setReal (processor, "fxSpaceMix", 20.0f);
    // Leaves the renderer with the old relay time and Space settings, which the next render must
    // not glide away from.
    ASSERT_TRUE (refresh());

    setReal (processor, "fxRelayTime", 600.0f);
    setReal (processor, "fxSpaceMix", 45.0f);
    setReal (processor, "fxSpaceSize", 90.0f);
    ASSERT_TRUE (refresh());

    // Has never seen the earlier settings, so any trace they left in the other preview appears as
    // a difference in length or bins.
    WaveformPreview fresh;
    ASSERT_TRUE (viewtest::renderNow (fresh, processor.apvts, nullptr, 1));
    EXPECT_EQ (fresh.renderer.renderedSamples, preview.renderer.renderedSamples);
    EXPECT_EQ (fresh.maxBins, preview.maxBins);
    EXPECT_EQ (fresh.minBins, preview.minBins);
}
