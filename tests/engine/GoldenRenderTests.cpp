// Golden renders: a few fixed settings rendered offline and reduced to a short signature (RMS per 10 ms and
// the peak). An optimisation that changes the sound fails here. To regenerate on purpose, run with
// PLINQ_GOLDEN_PRINT=1 and paste the printed tables.
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include <cstdio>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Windows of 480 samples at this rate, so a render is 19200 samples long.
constexpr int windows = 40; // 400 ms

// What one render is reduced to: the highest absolute sample of either channel, and one level per
// window in order of time.
struct Signature
{
    float peak = 0.0f;
    std::vector<float> rms;
};

using testsupport::setReal;

// A deterministic one-shot for layer B: a decaying inharmonic tone with noise.
koband::SampleData::Ptr makeTestSample()
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 44100.0;
    s->path = "/golden/test-sample.wav";
    s->buffer.setSize (1, 22050);
    // The fixed seed gives the same noise on every run; without it the stored levels could not be
    // matched.
    juce::Random rng (17);
    for (int i = 0; i < 22050; ++i)
    {
        const double t = i / 44100.0;
        // The three amplitudes add up to 1, so the value stays within -1 to 1. The decay brings it
        // to about 0.17 of its start after 0.1 s.
        s->buffer.setSample (0, i, (float) (std::exp (-t * 18.0) * (0.5 * std::sin (2 * M_PI * 3100 * t)
                                                                    + 0.3 * std::sin (2 * M_PI * 5230 * t)
                                                                    + 0.2 * (rng.nextFloat() * 2 - 1))));
    }
    return s;
}

// Plays one note through a new processor for each setting, so nothing carries over from one to the
// next. The setup runs before prepareToPlay, so its parameters and sample are in place before the
// first block.
Signature render (const std::function<void (KobandAudioProcessor&)>& setup)
{
    // Declared first, so that the test home outlives the processor.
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
        // The only note of the render, on the very first sample; the later blocks carry its tail.
        if (done == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
        p.processBlock (block, midi);
        // The total is not a multiple of the block size: the 38th block starts at 18944, and only
        // its first 256 samples are kept.
        const int n = std::min (blockSize, total - done);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, block, ch, 0, n);
    }

    Signature s;
    s.peak = out.getMagnitude (0, total);
    // The mean of the two channels' levels, not the level of both together: 0.04 and 0.02 give
    // 0.03. Swapping left and right would therefore not show.
    for (int w = 0; w < windows; ++w)
        s.rms.push_back (0.5f * (out.getRMSLevel (0, w * windowLength, windowLength)
                                 + out.getRMSLevel (1, w * windowLength, windowLength)));
    return s;
}

// One setting with its expected signature. An empty rms list means that there are no values yet,
// and the test then prints them instead of comparing.
struct Golden
{
    const char* name;
    std::function<void (KobandAudioProcessor&)> setup;
    float peak;
    std::vector<float> rms;
};

std::vector<Golden> goldens()
{
    // Each table runs in order of time, five windows or 50 ms to a row, and needs as many entries
    // as there are windows. The first setting changes nothing and so pins down the defaults.
    return {
        { "DefaultHit", [] (KobandAudioProcessor&) {}, 2.690516e-01f,
          {
              4.523145e-02f, 2.027425e-02f, 8.029547e-03f, 4.248502e-03f, 1.492033e-03f,
              6.517498e-04f, 2.237913e-04f, 1.081023e-04f, 4.131127e-05f, 1.992365e-05f,
              8.867516e-06f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
              0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
              0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
              0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
              0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
              0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
          } },
        { "BrightHatHeatSpace",
          [] (KobandAudioProcessor& p)
          {
              // Parameters not named here keep the defaults of a new processor, so a changed
              // default can fail this setting as well.
              setReal (p, "tone", 80);
              setReal (p, "toneFilter", 9000);
              setReal (p, "decay", 60);
              setReal (p, "fxHeatOn", 1);
              setReal (p, "fxHeatMode", 1);
              setReal (p, "fxHeatDrive", 40);
              setReal (p, "fxSpaceOn", 1);
              setReal (p, "fxSpaceMix", 30);
          },
          1.873344e-01f,
          {
              4.423954e-02f, 1.271879e-02f, 3.664926e-03f, 2.975137e-03f, 5.666122e-03f,
              5.132252e-03f, 5.321730e-03f, 4.439129e-03f, 4.356258e-03f, 3.304488e-03f,
              3.510669e-03f, 4.575245e-03f, 3.648277e-03f, 2.945394e-03f, 3.322425e-03f,
              2.791207e-03f, 2.943326e-03f, 2.815740e-03f, 2.445572e-03f, 2.114330e-03f,
              2.266454e-03f, 2.385027e-03f, 1.867400e-03f, 1.888462e-03f, 1.951181e-03f,
              1.807019e-03f, 1.783091e-03f, 1.718298e-03f, 1.525786e-03f, 1.571373e-03f,
              1.490028e-03f, 1.388979e-03f, 1.444266e-03f, 1.273963e-03f, 1.265072e-03f,
              1.207863e-03f, 1.085623e-03f, 1.006376e-03f, 1.014382e-03f, 9.410311e-04f,
          } },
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
          1.605900e-01f,
          {
              3.504436e-02f, 3.535856e-02f, 3.411806e-02f, 3.030336e-02f, 2.683747e-02f,
              2.312720e-02f, 2.460739e-02f, 1.971105e-02f, 1.777148e-02f, 1.815541e-02f,
              1.722537e-02f, 1.560568e-02f, 1.350093e-02f, 1.264638e-02f, 1.325815e-02f,
              1.435042e-02f, 1.316326e-02f, 1.079278e-02f, 1.067081e-02f, 1.006609e-02f,
              9.171946e-03f, 8.608719e-03f, 7.926673e-03f, 7.877048e-03f, 6.406483e-03f,
              6.443270e-03f, 6.042167e-03f, 6.276850e-03f, 6.276579e-03f, 4.922872e-03f,
              4.639360e-03f, 4.224347e-03f, 3.941028e-03f, 3.421810e-03f, 3.807456e-03f,
              3.519784e-03f, 2.748588e-03f, 2.975958e-03f, 2.577499e-03f, 2.579632e-03f,
          } },
        { "SampleLayerHit",
          [] (KobandAudioProcessor& p)
          {
              // The one setting that needs a sample as well as parameters. The sample is built
              // anew for each render, and its fixed seed keeps it the same.
              setReal (p, "layerMix", 100);
              setReal (p, "smpTune", 3);
              setReal (p, "smpDecay", 300);
              p.publishSample (makeTestSample(), "/golden/test-sample.wav", { "test-sample.wav", {}, false });
          },
          6.935227e-01f,
          {
              3.409936e-01f, 2.539659e-01f, 1.871002e-01f, 1.405095e-01f, 1.007336e-01f,
              7.229061e-02f, 5.240113e-02f, 3.611505e-02f, 2.588646e-02f, 1.828667e-02f,
              1.260823e-02f, 8.512730e-03f, 6.011996e-03f, 4.040417e-03f, 2.689574e-03f,
              1.786536e-03f, 1.151321e-03f, 7.244367e-04f, 4.628734e-04f, 2.854755e-04f,
              1.746503e-04f, 1.000343e-04f, 5.611443e-05f, 2.920083e-05f, 1.472384e-05f,
              6.437704e-06f, 2.489324e-06f, 7.846064e-07f, 1.598411e-07f, 1.197163e-08f,
              0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
              0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f, 0.000000e+00f,
          } },
    };
}
} // namespace

TEST (GoldenRenders, SignaturesMatch)
{
    // Only the variable's presence counts, so setting it to 0 prints as well.
    const bool print = std::getenv ("PLINQ_GOLDEN_PRINT") != nullptr;
    for (auto& g : goldens())
    {
        const auto s = render (g.setup);
        // Printing replaces the comparison, so a run with the variable set checks nothing and
        // passes. A setting with an empty table takes this path on each run, while the others are
        // still compared.
        if (print || g.rms.empty())
        {
            // Seven significant digits and the f suffix, so the values can be pasted as float
            // literals.
            std::printf ("%s: peak %.6ef, rms {", g.name, (double) s.peak);
            for (auto v : s.rms)
                std::printf (" %.6ef,", (double) v);
            std::printf (" }\n");
            continue;
        }
        // The absolute part matters for small values and the relative part for large ones. A peak
        // of 0.269 may differ by about 0.00037.
        EXPECT_NEAR (s.peak, g.peak, 1e-4f + 1e-3f * g.peak) << g.name;
        // An assertion, because the loop below reads both lists by the same index. When it fails,
        // the remaining settings are not run either.
        ASSERT_EQ (s.rms.size(), g.rms.size());
        // Silent windows have only the absolute part, so a stored 0 accepts up to 0.00001. The
        // first window of DefaultHit, at 0.0452, accepts about 0.0001.
        for (size_t i = 0; i < g.rms.size(); ++i)
            EXPECT_NEAR (s.rms[i], g.rms[i], 1e-5f + 2e-3f * g.rms[i]) << g.name << " window " << i;
    }
}
