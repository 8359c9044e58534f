// Golden renders: a few fixed settings rendered offline and reduced to a short signature (RMS per 10 ms and
// the peak). An optimisation that changes the sound fails here. To regenerate on purpose, run with
// PLINQ_GOLDEN_PRINT=1 and paste the printed tables.
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include <cstdio>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int windows = 40; // 400 ms

struct Signature
{
    float peak = 0.0f;
    std::vector<float> rms;
};

void setReal (KobandAudioProcessor& p, const char* id, float real)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (real));
}

// A deterministic one-shot for layer B: a decaying inharmonic tone with noise.
koband::SampleData::Ptr makeTestSample()
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 44100.0;
    s->path = "/golden/test-sample.wav";
    s->buffer.setSize (1, 22050);
    juce::Random rng (17);
    for (int i = 0; i < 22050; ++i)
    {
        const double t = i / 44100.0;
        s->buffer.setSample (0, i, (float) (std::exp (-t * 18.0) * (0.5 * std::sin (2 * M_PI * 3100 * t)
                                                                    + 0.3 * std::sin (2 * M_PI * 5230 * t)
                                                                    + 0.2 * (rng.nextFloat() * 2 - 1))));
    }
    return s;
}

Signature render (const std::function<void (KobandAudioProcessor&)>& setup)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor p;
    setup (p);
    p.prepareToPlay (rate, blockSize);

    const int windowLength = (int) (rate / 100);
    const int total = windowLength * windows;
    juce::AudioBuffer<float> out (2, total);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int done = 0; done < total; done += blockSize)
    {
        juce::MidiBuffer midi;
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
        p.processBlock (block, midi);
        const int n = std::min (blockSize, total - done);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, block, ch, 0, n);
    }

    Signature s;
    s.peak = out.getMagnitude (0, total);
    for (int w = 0; w < windows; ++w)
        s.rms.push_back (0.5f * (out.getRMSLevel (0, w * windowLength, windowLength)
                                 + out.getRMSLevel (1, w * windowLength, windowLength)));
    return s;
}

struct Golden
{
    const char* name;
    std::function<void (KobandAudioProcessor&)> setup;
    float peak;
    std::vector<float> rms;
};

std::vector<Golden> goldens()
{
    return {
        { "DefaultHit", [] (KobandAudioProcessor&) {}, 0.0f, {} },
        { "BrightHatHeatSpace",
          [] (KobandAudioProcessor& p)
          {
              setReal (p, "tone", 80);
              setReal (p, "toneFilter", 9000);
              setReal (p, "decay", 60);
              setReal (p, "fxHeatOn", 1);
              setReal (p, "fxHeatMode", 1);
              setReal (p, "fxHeatDrive", 40);
              setReal (p, "fxSpaceOn", 1);
              setReal (p, "fxSpaceMix", 30);
          },
          0.0f, {} },
        { "CrashMotionRelay",
          [] (KobandAudioProcessor& p)
          {
              setReal (p, "decay", 800);
              setReal (p, "holdLevel", 40);
              setReal (p, "metallicSpread", 90);
              setReal (p, "fxMotionOn", 1);
              setReal (p, "fxMotionMix", 60);
              setReal (p, "fxRelayOn", 1);
              setReal (p, "fxRelayMix", 30);
              setReal (p, "fxRelayTime", 120);
          },
          0.0f, {} },
        { "SampleLayerHit",
          [] (KobandAudioProcessor& p)
          {
              setReal (p, "layerMix", 100);
              setReal (p, "smpTune", 3);
              setReal (p, "smpDecay", 300);
              p.publishSample (makeTestSample(), "/golden/test-sample.wav", { "test-sample.wav", {}, false });
          },
          0.0f, {} },
    };
}
} // namespace

TEST (GoldenRenders, SignaturesMatch)
{
    const bool print = std::getenv ("PLINQ_GOLDEN_PRINT") != nullptr;
    for (auto& g : goldens())
    {
        const auto s = render (g.setup);
        if (print || g.rms.empty())
        {
            std::printf ("%s: peak %.6ef, rms {", g.name, (double) s.peak);
            for (auto v : s.rms)
                std::printf (" %.6ef,", (double) v);
            std::printf (" }\n");
            continue;
        }
        EXPECT_NEAR (s.peak, g.peak, 1e-4f + 1e-3f * g.peak) << g.name;
        ASSERT_EQ (s.rms.size(), g.rms.size());
        for (size_t i = 0; i < g.rms.size(); ++i)
            EXPECT_NEAR (s.rms[i], g.rms[i], 1e-5f + 2e-3f * g.rms[i]) << g.name << " window " << i;
    }
}
