/*
 * Sets parameters in a live processor, calls the readers in koband and compares the records they
 * return with worked values: percentages scaled to fractions, layer weights, a clamped bend and
 * flags derived from other settings. One test reads the same values by stored list position and
 * again by id and expects no difference. The last reads a tree that holds a single parameter, to
 * show what the readers give for ids it lacks.
 */
#include <gtest/gtest.h>
#include "support/BareProcessor.h"
#include "plugin/PluginProcessor.h"
#include "engine/ParamReaders.h"
#include "engine/ParameterLayout.h"
#include "support/NullProcessor.h"
#include "support/TestHome.h"

namespace
{
struct ReaderFixture : ::testing::Test
{
    // Members are built in order and destroyed in reverse, so the test home is in place before the
    // processor is constructed and outlasts it.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;

    // Takes a value in the parameter's own units and converts it to the 0 to 1 form that
    // setValueNotifyingHost expects. A failed ASSERT_NE returns from this helper alone; the test
    // that called it carries on.
    void set (const char* id, float real)
    {
        auto* p = processor.apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (real));
    }
};

using testsupport::BareProcessor;
} // namespace

TEST_F (ReaderFixture, LayerWeightsFollowTheMix)
{
    // Columns are the mix, layer A's weight and layer B's weight. Each layer stays at full up to
    // the middle and falls in a straight line beyond it: at 25, B is 25 / 50 = 0.5; at 75, A is
    // (100 - 75) / 50 = 0.5.
    const float cases[][3] = { { 0, 1, 0 }, { 25, 1, 0.5f }, { 50, 1, 1 }, { 75, 0.5f, 1 }, { 100, 0, 1 } };
    for (auto& c : cases)
    {
        set ("layerMix", c[0]);
        EXPECT_FLOAT_EQ (koband::readVoiceParams (processor.apvts, 0).layerAWeight, c[1]) << c[0];
        EXPECT_FLOAT_EQ (koband::readSampleParams (processor.apvts).layerBWeight, c[2]) << c[0];
    }
}

TEST_F (ReaderFixture, BendIsClampedToItsLimitsInEitherOrder)
{
    set ("pitchBend", 30);
    set ("pitchBendLo", -12);
    set ("pitchBendHi", 24);
    EXPECT_FLOAT_EQ (koband::readSampleParams (processor.apvts).pitchSt, 24);
    // The second argument is added after the clamp: 30 is cut to 24, then 24 + 5 = 29, which may
    // pass the upper limit.
    EXPECT_FLOAT_EQ (koband::readVoiceParams (processor.apvts, 5).pitchSt, 29);

    // With the two limits swapped the range is still -12 to 24, so the readers must sort them
    // before clamping.
    set ("pitchBendLo", 24);
    set ("pitchBendHi", -12);
    EXPECT_FLOAT_EQ (koband::readSampleParams (processor.apvts).pitchSt, 24);
}

TEST_F (ReaderFixture, ConversionsAndDerivedFlags)
{
    set ("tone", 55);
    set ("noiseType", 3);
    set ("noiseRing", -40);
    set ("smpReverse", 1);
    set ("fxSweepKnob", -50);
    // Values below 20 read as 0, which is off; 20 itself, set further down, comes through as 20
    // Hz.
    set ("fxSpaceLowCut", 19);
    // Just under the full 16 bits is enough to turn the crush on, and exactly 16 turns it off.
    set ("fxGritBits", 15.99f);
    // A full fold reads as 0.75, not 1, so this percentage has a scale of its own.
    set ("fxGritFold", 100);

    const auto voice = koband::readVoiceParams (processor.apvts, 0);
    EXPECT_FLOAT_EQ (voice.tone, 0.55f);
    EXPECT_EQ (voice.noiseType, 3);
    EXPECT_FLOAT_EQ (voice.noiseRing, -0.4f);
    EXPECT_TRUE (koband::readSampleParams (processor.apvts).reverse);

    const auto fx = koband::readFxParams (processor.apvts);
    EXPECT_FLOAT_EQ (fx.sweepKnob, -0.5f);
    EXPECT_EQ (fx.relayDivision, 10);
    EXPECT_EQ (fx.bpm, 120.0);
    EXPECT_TRUE (fx.outClipOn);

    auto extra = koband::readFxExtraParams (processor.apvts);
    EXPECT_EQ (extra.spaceLowCutHz, 0.0f);
    EXPECT_TRUE (extra.grit.gritCrushOn);
    EXPECT_FALSE (extra.grit.gritRateOn);
    EXPECT_FLOAT_EQ (extra.grit.gritFold, 0.75f);
    EXPECT_TRUE (extra.grit.gritFoldOn);
    EXPECT_EQ (extra.grit.gritQuality, 2);
    EXPECT_EQ (extra.motion.motionPhase, -1.0);

    set ("fxSpaceLowCut", 20);
    set ("fxGritBits", 16);
    extra = koband::readFxExtraParams (processor.apvts);
    EXPECT_EQ (extra.spaceLowCutHz, 20.0f);
    EXPECT_FALSE (extra.grit.gritCrushOn);
}

TEST_F (ReaderFixture, FastPathsMatchLookupById)
{
    const char* ids[] = { "holdLevel", "holdTime", "lowBand", "lowBandHz", "metalBank", "stereoWidth", "xmod",
                          "toneReso", "noiseRing", "noiseRingHz", "filterTrack", "fxSpaceLowCut", "fxGritOn",
                          "fxGritBits", "fxGritRate", "fxGritFold", "fxGritMix", "fxMotionOn", "fxMotionMode",
                          "fxMotionRate", "fxMotionDepth", "fxMotionFeedback", "fxMotionMix", "varyTone" };
    // The fixed seed gives the same values on each run, so a mismatch can be repeated.
    juce::Random rng (1234);
    for (auto* id : ids)
        processor.apvts.getParameter (id)->setValueNotifyingHost (rng.nextFloat());

    const auto fastVoice = koband::readVoiceParams (processor.apvts, 0);
    const auto fastExtra = koband::readFxExtraParams (processor.apvts);

    // With -1 in place of the stored positions the readers have to look the parameters up by id.
    // Both positions are shared by the whole process, so they are put back before the comparisons
    // begin.
    const int savedFirst = koband::plinq::firstExtraIndex.exchange (-1);
    const int savedBase = koband::fxExtrasDetail::base.exchange (-1);
    const auto slowVoice = koband::readVoiceParams (processor.apvts, 0);
    const auto slowExtra = koband::readFxExtraParams (processor.apvts);
    koband::plinq::firstExtraIndex = savedFirst;
    koband::fxExtrasDetail::base = savedBase;

    EXPECT_EQ (std::memcmp (&fastVoice, &slowVoice, sizeof (fastVoice)), 0);
    // The extras are compared field by field, unlike the voice record above, so a field added to
    // them needs its own line here.
    EXPECT_EQ (fastExtra.spaceLowCutHz, slowExtra.spaceLowCutHz);
    const auto& fg = fastExtra.grit;
    const auto& sg = slowExtra.grit;
    EXPECT_EQ (fg.gritOn, sg.gritOn);
    EXPECT_EQ (fg.gritBits, sg.gritBits);
    EXPECT_EQ (fg.gritCrushOn, sg.gritCrushOn);
    EXPECT_EQ (fg.gritRateHz, sg.gritRateHz);
    EXPECT_EQ (fg.gritFold, sg.gritFold);
    EXPECT_EQ (fg.gritMix, sg.gritMix);
    EXPECT_EQ (fastExtra.motion.motionRateHz, slowExtra.motion.motionRateHz);
    EXPECT_EQ (fastExtra.motion.motionMode, slowExtra.motion.motionMode);
    EXPECT_EQ (fastExtra.varyTone, slowExtra.varyTone);
}

TEST (ParamReaders, MissingEffectIdsReadAsZero)
{
    // A tree with one parameter, on by default: the reader must find it while the ids around it
    // are absent.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "fxHeatOn", 1 }, "Heat", true));
    BareProcessor bare (std::move (layout));

    const auto fx = koband::readFxParams (bare.tree);
    EXPECT_TRUE (fx.heatOn);
    EXPECT_EQ (fx.heatMix, 0.0f);
    EXPECT_EQ (fx.sculptMidQ, 0.0f);
    EXPECT_EQ (fx.bpm, 120.0);

    const auto extra = koband::readFxExtraParams (bare.tree);
    EXPECT_TRUE (extra.grit.gritCrushOn); // a missing bit depth reads as 0 bits
    EXPECT_EQ (extra.grit.gritMix, 0.0f);
}
