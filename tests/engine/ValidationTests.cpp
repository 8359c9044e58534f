// Host-style checks against the processor, in the spirit of what plug-in validators run: every rate and block
// size with every stage on, parameters moving between sub-blocks, preparation again without release, and the
// parameter text round trip.
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/ProcessorParams.h"
#include "support/Seed.h"
#include "support/TestHome.h"
#include <cfloat>

namespace
{
using testsupport::allStagesOn;
using testsupport::setReal;

// Drives a whole processor with note-ons and tallies unacceptable output samples, so that one run
// of many blocks ends in a few counts. The audio tests each set parameters, prepare, then
// alternate processBlock with scan, whose counters add up until the OutputCheck goes away. A
// sample lands in one counter at most: an infinity is non-finite and not also over the ceiling,
// and exactly 1.0 passes. The last test plays no audio and exercises only the parameters' text
// conversion.
struct OutputCheck
{
    bool guardOn = true;
    int nonFinite = 0, denormals = 0, overCeiling = 0;

    void scan (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            const float* x = b.getReadPointer (ch);
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                if (! std::isfinite (x[i])) ++nonFinite;
                else if (x[i] != 0.0f && std::abs (x[i]) < FLT_MIN) ++denormals;
                else if (guardOn && std::abs (x[i]) > 1.0f) ++overCeiling;
            }
        }
    }
};

class RatesAndBlocks : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (RatesAndBlocks, EveryStageOnStaysFiniteAndUnderTheGuard)
{
    const double rate = GetParam();
    const auto seed = testsupport::testSeed (20261217 + (int64_t) rate, "RatesAndBlocks");
    // Declared before the processors, so it is destroyed after them and the test home outlives
    // each one.
    testsupport::ScopedTestHome home;
    juce::Random rng (seed);

    for (int blockSize : { 1, 17, 64, 256, 511, 1024, 4096 })
    {
        for (int guardMode = 0; guardMode < 2; ++guardMode)
        {
            KobandAudioProcessor p;
            allStagesOn (p, rng);
            setReal (p, "outClipMode", (float) guardMode);
            p.prepareToPlay (rate, blockSize);

            OutputCheck check;
            juce::AudioBuffer<float> buffer (2, blockSize);
            // Rounded up to whole blocks: at 48000 Hz this is 14400 samples, which blocks of 4096
            // cover in four calls, 16384 samples.
            const int total = (int) (0.3 * rate);
            for (int done = 0; done < total; done += blockSize)
            {
                juce::MidiBuffer midi;
                // The first block always gets a note, so no combination runs without one. The draw
                // comes first in the condition and so is used up on every block. Velocity starts
                // at 1 because MIDI reads a note-on of velocity 0 as a note-off.
                if (rng.nextInt (4) == 0 || done == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + rng.nextInt (16), 24 + rng.nextInt (80),
                                                              (juce::uint8) (1 + rng.nextInt (127))),
                                   rng.nextInt (blockSize));
                p.processBlock (buffer, midi);
                check.scan (buffer);
            }
            EXPECT_EQ (check.nonFinite, 0) << "rate " << rate << " block " << blockSize << " mode " << guardMode;
            EXPECT_EQ (check.denormals, 0) << "rate " << rate << " block " << blockSize << " mode " << guardMode;
            EXPECT_EQ (check.overCeiling, 0) << "rate " << rate << " block " << blockSize << " mode " << guardMode;
        }
    }
}

// The suffix is cast to int because a test name may not hold the decimal point that a double would
// print.
INSTANTIATE_TEST_SUITE_P (Validation, RatesAndBlocks, ::testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST (Validation, ParametersRandomisedBetweenSubBlocks)
{
    const auto seed = testsupport::testSeed (4242, "ParametersRandomisedBetweenSubBlocks");
    testsupport::ScopedTestHome home;
    juce::Random rng (seed);
    KobandAudioProcessor p;
    p.prepareToPlay (48000, 512);

    OutputCheck check;
    juce::AudioBuffer<float> block (2, 32);
    const auto& params = p.getParameters();
    // 3000 sub-blocks of 32 samples make two seconds at 48000 Hz, each far shorter than the 512
    // prepared for, with a new note every 1280 samples.
    for (int i = 0; i < 3000; ++i)
    {
        for (auto* param : params)
            param->setValueNotifyingHost (rng.nextFloat());
        // Must follow the randomising loop, which may have just switched this off; the ceiling
        // count relies on it.
        setReal (p, "outClipOn", 1.0f);
        juce::MidiBuffer midi;
        if (i % 40 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 120), rng.nextInt (32));
        p.processBlock (block, midi);
        check.scan (block);
        // The count is cumulative, so stopping here names the first sub-block that went wrong.
        ASSERT_EQ (check.nonFinite, 0) << "sub-block " << i;
    }
    EXPECT_EQ (check.denormals, 0);
    EXPECT_EQ (check.overCeiling, 0);
}

TEST (Validation, PrepareAgainAtANewRateAndOversizedBlocks)
{
    testsupport::ScopedTestHome home;
    juce::Random rng (7);
    KobandAudioProcessor p;
    allStagesOn (p, rng);
    OutputCheck check;

    // One processor goes through all four rates, up and down, so state left from the previous rate
    // meets the new one.
    for (double rate : { 44100.0, 96000.0, 22050.0, 48000.0 })
    {
        p.prepareToPlay (rate, 256);
        for (int i = 0; i < 20; ++i)
        {
            // A host that breaks its promise: blocks larger than prepared.
            juce::AudioBuffer<float> buffer (2, i % 2 == 0 ? 256 : 2048);
            auto midi = juce::MidiBuffer();
            // In the large blocks the note sits at 1500, well past the 256 samples prepared for,
            // so event positions are tested as well as length.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i % 2 == 0 ? 10 : 1500);
            p.processBlock (buffer, midi);
            check.scan (buffer);
        }
    }
    EXPECT_EQ (check.nonFinite, 0);
    EXPECT_EQ (check.overCeiling, 0);
}

TEST (Validation, ParameterTextRoundTripIsStable)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor p;
    juce::Random rng (99);
    for (auto* param : p.getParameters())
    {
        for (int i = 0; i < 20; ++i)
        {
            // Both ends of the normalised range come first, then 18 random values.
            const float v = i == 0 ? 0.0f : i == 1 ? 1.0f : rng.nextFloat();
            const auto text = param->getText (v, 1024);
            const float back = param->getValueForText (text);
            // Compares texts, not values, since text may round: if 0.504 shows as "50 %" and reads
            // back as 0.5, that is fine as long as 0.5 shows as "50 %" again.
            EXPECT_EQ (param->getText (back, 1024), text) << param->getName (64) << " at " << v;
        }
    }
}
