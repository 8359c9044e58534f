#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>
#include "fx/DelayDsp.h"
#include "fx/MiniStrip.h"
#include "support/AllocationGuard.h"
#include "SweepPressRelaySignals.h"

using orlam::fx::DelayDsp;
using orlam::fx::MiniStripParams;

namespace
{
MiniStripParams relayParams (float timeMs, float feedback = 0.0f, float mix = 1.0f)
{
    MiniStripParams p;
    p.relayOn = true;
    p.relayTimeMs = timeMs;
    p.relayFeedback = feedback;
    p.relayMix = mix;
    p.relaySync = false;
    p.relayPingPong = false;
    p.relayOffset = 0.0f;
    return p;
}

// Lets the time glides settle on silence, then returns the response to a unit impulse on the chosen channels.
juce::AudioBuffer<float> impulseResponse (DelayDsp& d, const MiniStripParams& p, int length, bool left = true,
                                          bool right = true, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, 512);
    for (int i = 0; i < 40; ++i) // 0.43 s at 48 kHz
    {
        b.clear();
        d.process (b, p);
    }
    juce::AudioBuffer<float> out (channels, length);
    out.clear();
    out.setSample (0, 0, left ? 1.0f : 0.0f);
    if (channels > 1)
        out.setSample (1, 0, right ? 1.0f : 0.0f);
    for (int start = 0; start < length; start += 512)
    {
        juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), channels, start, std::min (512, length - start));
        d.process (piece, p);
    }
    return out;
}

int loudestSample (const juce::AudioBuffer<float>& b, int channel, int from = 0)
{
    int best = from;
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;
    return best;
}

float energy (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float e = 0.0f;
    for (int i = from; i < to; ++i)
        e += b.getSample (channel, i) * b.getSample (channel, i);
    return e;
}
} // namespace

// The echo of an impulse arrives after the free time, or the division's beats at the tempo (from the impulse
// to the peak of the filtered echo, at 48 kHz).
TEST (Relay, EchoArrivesAfterTheFreeOrSyncedTime)
{
    struct Case { bool sync; int division; double bpm; float timeMs; int expected; const char* what; };
    const Case cases[] = {
        { false, 10, 120.0, 100.0f, 4800, "free 100 ms" },
        { true, 13, 120.0, 100.0f, 24000, "1/4 at 120 bpm: 500 ms" },
        { true, 12, 120.0, 100.0f, 18000, "1/8D at 120 bpm: 375 ms" },
        { true, 0, 120.0, 100.0f, 1000, "1/64T at 120 bpm: 20.833 ms" },
        { true, 8, 90.0, 100.0f, 10667, "1/8T at 90 bpm: 222.2 ms" },
        { true, -4, 120.0, 100.0f, 1000, "negative division: the first" },
        { true, 13, 0.0, 100.0f, 4800, "no tempo: the free time" },
        { true, 17, 40.0, 100.0f, 192000, "1/2D at 40 bpm is 4.5 s: held to 4 s" },
        { false, 10, 120.0, 0.001f, 1, "below a sample: 1 sample" },
    };
    for (const auto& c : cases)
    {
        DelayDsp d;
        d.prepare (48000.0, 512, 2);
        auto p = relayParams (c.timeMs);
        p.relaySync = c.sync;
        p.relayDivision = c.division;
        p.bpm = c.bpm;
        const auto out = impulseResponse (d, p, c.expected + 1000);
        EXPECT_NEAR (loudestSample (out, 0), c.expected, 2) << c.what;
        EXPECT_NEAR (loudestSample (out, 1), c.expected, 2) << c.what;
    }
}

TEST (Relay, OffsetMovesTheTapsApart)
{
    DelayDsp d;
    d.prepare (48000.0, 512, 2);
    auto p = relayParams (100.0f);
    p.relayOffset = 50.0f; // 25 ms each way
    const auto out = impulseResponse (d, p, 8000);
    EXPECT_NEAR (loudestSample (out, 0), 3600, 2);
    EXPECT_NEAR (loudestSample (out, 1), 6000, 2);

    // The early tap never goes below one sample.
    DelayDsp e;
    e.prepare (48000.0, 512, 2);
    p = relayParams (10.0f);
    p.relayOffset = 50.0f;
    const auto close = impulseResponse (e, p, 3000);
    EXPECT_NEAR (loudestSample (close, 0), 1, 2);
    EXPECT_NEAR (loudestSample (close, 1), 1680, 2);
}

// Ping-pong: the dry sum enters on the left; its echo comes back on the left after one time, then crosses to
// the right after another; with no feedback nothing follows. Normal mode keeps each side to itself.
TEST (Relay, PingPongCrossesEachEchoToTheOtherSide)
{
    const int D = 4800;
    {
        DelayDsp d;
        d.prepare (48000.0, 512, 2);
        auto p = relayParams (100.0f);
        p.relayPingPong = true;
        const auto out = impulseResponse (d, p, 4 * D, true, false);
        EXPECT_NEAR (loudestSample (out, 0), D, 2);
        EXPECT_NEAR (loudestSample (out, 1), 2 * D, 4); // filtered twice
        EXPECT_EQ (energy (out, 1, 0, D), 0.0f);
        // No third repeat on either side.
        const float first = energy (out, 0, D - 400, D + 400);
        EXPECT_LT (energy (out, 0, 3 * D - 400, 3 * D + 400), 1e-6f * first);
        EXPECT_LT (energy (out, 1, 3 * D - 400, 3 * D + 400), 1e-6f * first);
    }
    {
        DelayDsp d;
        d.prepare (48000.0, 512, 2);
        const auto out = impulseResponse (d, relayParams (100.0f, 0.5f), 4 * D, true, false);
        EXPECT_EQ (out.getMagnitude (1, 0, 4 * D), 0.0f);
        // Feedback: a second, weaker repeat on the same side.
        const float first = std::abs (out.getSample (0, loudestSample (out, 0)));
        const int second = loudestSample (out, 0, D + 400);
        EXPECT_NEAR (second, 2 * D, 3);
        EXPECT_LT (std::abs (out.getSample (0, second)), 0.5f * first);
        EXPECT_GT (std::abs (out.getSample (0, second)), 0.2f * first);
    }
    {
        // One channel: ping-pong behaves as the normal mode.
        DelayDsp a, b;
        a.prepare (48000.0, 512, 2);
        b.prepare (48000.0, 512, 2);
        auto p = relayParams (50.0f, 0.6f);
        const auto normal = impulseResponse (a, p, 3 * D, true, false, 1);
        p.relayPingPong = true;
        const auto ping = impulseResponse (b, p, 3 * D, true, false, 1);
        EXPECT_TRUE (sprtest::identical (normal, ping, 0));
    }
}

// Each echo passes a low-pass at 8 kHz and a high-pass at 120 Hz (Q 0.707, -3 dB at each corner).
TEST (Relay, EchoPassesTheLoopFilters)
{
    for (double rate : { 44100.0, 48000.0 })
        for (auto [hz, expected] : { std::pair { 1000.0, 0.0 }, { 8000.0, -3.0 }, { 120.0, -3.0 }, { 30.0, -24.1 } })
        {
            DelayDsp d;
            d.prepare (rate, 512, 2);
            const double db = sprtest::toneGainDb (d, relayParams (20.0f), rate, hz, 0.5f, 0.6, 0.5);
            EXPECT_NEAR (db, expected, 0.15) << hz << " Hz at " << rate;
        }
}

TEST (Relay, MixZeroKeepsRecordingAndResetEmptiesTheLine)
{
    const int D = 9600; // 200 ms
    DelayDsp d;
    d.prepare (48000.0, 512, 2);
    auto p = relayParams (200.0f, 0.0f, 0.0f);
    juce::AudioBuffer<float> silence (2, 512);
    for (int i = 0; i < 40; ++i)
    {
        silence.clear();
        d.process (silence, p);
    }

    // Dry at mix 0, sample for sample.
    juce::AudioBuffer<float> in (2, D / 2);
    in.clear();
    in.setSample (0, 0, 1.0f);
    in.setSample (1, 0, 1.0f);
    juce::AudioBuffer<float> out (in);
    d.process (out, p);
    EXPECT_TRUE (sprtest::identical (in, out, 0) && sprtest::identical (in, out, 1));

    // Raising the mix reveals the echo already in the line.
    p.relayMix = 1.0f;
    juce::AudioBuffer<float> later (2, D);
    later.clear();
    d.process (later, p);
    EXPECT_NEAR (loudestSample (later, 0) + D / 2, D, 2);
    EXPECT_GT (sprtest::peak (later), 0.1f);

    // After a reset no old echo returns.
    later.clear();
    later.setSample (0, 0, 1.0f);
    d.process (later, p);
    d.reset();
    later.clear();
    d.process (later, p);
    later.clear();
    d.process (later, p);
    EXPECT_EQ (sprtest::peak (later), 0.0f);
}

// Switched off for one block in the strip and on again, Relay starts from an empty line.
TEST (Relay, SwitchingOffAndOnInTheStripDropsOldEchoes)
{
    orlam::fx::MiniStrip strip;
    strip.prepare (48000.0, 512, 2);
    auto p = relayParams (50.0f, 0.8f);
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    b.setSample (0, 0, 1.0f);
    strip.processStages (b, p, orlam::fx::Relay, orlam::fx::Relay);
    p.relayOn = false;
    b.clear();
    strip.processStages (b, p, orlam::fx::Relay, orlam::fx::Relay);
    p.relayOn = true;
    float worst = 0.0f;
    for (int i = 0; i < 50; ++i)
    {
        b.clear();
        strip.processStages (b, p, orlam::fx::Relay, orlam::fx::Relay);
        worst = std::max (worst, sprtest::peak (b));
    }
    EXPECT_EQ (worst, 0.0f);
}

// Full feedback with noise in, then silence, while the time jumps around: finite and bounded at every rate.
// At 16 kHz and below an 8 kHz low-pass would sit past the Nyquist frequency.
TEST (Relay, StableAtFullFeedbackAcrossRates)
{
    std::mt19937 rng (sprtest::testSeed (41));
    std::uniform_real_distribution<float> timeMs (0.0f, 4000.0f);
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 96000.0 })
        for (bool ping : { false, true })
        {
            DelayDsp d;
            d.prepare (rate, 512, 2);
            auto p = relayParams (30.0f, 0.95f);
            p.relayPingPong = ping;
            p.relayOffset = -50.0f;
            juce::AudioBuffer<float> b (2, 512);
            float worst = 0.0f;
            bool finite = true;
            for (int i = 0; i < (int) (1.5 * rate / 512); ++i)
            {
                if (i * 512 < rate / 2)
                    sprtest::fillNoise (b, rng, 1.0f);
                else
                    b.clear();
                if (i % 16 == 0)
                    p.relayTimeMs = i % 64 == 0 ? timeMs (rng) : 30.0f;
                d.process (b, p);
                finite = finite && sprtest::allFinite (b);
                worst = std::max (worst, sprtest::peak (b));
            }
            EXPECT_TRUE (finite) << rate;
            EXPECT_LT (worst, 40.0f) << rate << (ping ? " ping-pong" : "");
        }
}

// The stage keeps its echo in a line of its own and runs both sides in lanes; its output must be exactly what
// the algorithm gives on JUCE's linear-interpolating delay line and state-variable filters, sample for sample:
// through glides of the time and the offset, with feedback, in ping-pong and with one channel.
TEST (Relay, MatchesTheAlgorithmOnJuceDelayLine)
{
    struct Reference
    {
        double rate;
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line { 0 };
        juce::dsp::StateVariableTPTFilter<float> lowPass, highPass;
        koband::LinearRamp delay, mix, feedback, offset;

        explicit Reference (double r) : rate (r)
        {
            const juce::dsp::ProcessSpec processSetup { rate, 512, 2 };
            line.setMaximumDelayInSamples ((int) (4.0 * rate) + 4);
            line.prepare (processSetup);
            lowPass.prepare (processSetup);
            highPass.prepare (processSetup);
            lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
            lowPass.setCutoffFrequency (8000.0f);
            highPass.setCutoffFrequency (120.0f);
            delay.reset (rate, 0.15);
            delay.setCurrentAndTargetValue ((float) (0.375 * rate));
            mix.reset (rate, 0.02);
            feedback.reset (rate, 0.05);
            offset.reset (rate, 0.15);
        }

        void process (juce::AudioBuffer<float>& b, const MiniStripParams& p)
        {
            const float maxDelay = (float) (4.0 * rate);
            const bool stereo = b.getNumChannels() > 1;
            delay.setTargetValue (std::clamp ((float) (p.relayTimeMs * 0.001 * rate), 1.0f, maxDelay));
            mix.setTargetValue (p.relayMix);
            feedback.setTargetValue (p.relayFeedback);
            offset.setTargetValue (p.relayOffset * (float) (0.0005 * rate));
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float d = delay.getNextValue(), m = mix.getNextValue(), fb = feedback.getNextValue();
                const float o = stereo ? offset.getNextValue() : 0.0f;
                const float xL = b.getSample (0, i);
                const float wetL = highPass.processSample (0, lowPass.processSample (0, line.popSample (0, std::clamp (d - o, 1.0f, maxDelay))));
                if (stereo)
                {
                    const float xR = b.getSample (1, i);
                    const float wetR = highPass.processSample (1, lowPass.processSample (1, line.popSample (1, std::clamp (d + o, 1.0f, maxDelay))));
                    line.pushSample (0, p.relayPingPong ? (xL + xR) / 2.0f + fb * wetR : xL + fb * wetL);
                    line.pushSample (1, p.relayPingPong ? wetL : xR + fb * wetR);
                    b.setSample (1, i, xR * (1.0f - m) + wetR * m);
                }
                else
                {
                    line.pushSample (0, xL + fb * wetL);
                }
                b.setSample (0, i, xL * (1.0f - m) + wetL * m);
            }
        }
    };

    std::mt19937 rng (sprtest::testSeed (47));
    for (int channels : { 2, 1 })
        for (double rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels at " + std::to_string (rate));
            DelayDsp ours;
            ours.prepare (rate, 512, channels);
            Reference theirs (rate);
            juce::AudioBuffer<float> a (channels, 512), b (channels, 512);
            for (int block = 0; block < 120; ++block)
            {
                // Hits, then silence for the tails; the time jumps and glides, the offset moves, ping-pong toggles.
                auto p = relayParams (block < 40 ? 90.0f : block < 80 ? 3.5f : 260.0f, block < 60 ? 0.6f : 0.9f, 0.5f);
                p.relayOffset = block < 50 ? 20.0f : -35.0f;
                p.relayPingPong = channels > 1 && (block / 30) % 2 == 1;
                if (block % 12 < 3)
                    sprtest::fillNoise (a, rng, 0.5f);
                else
                    a.clear();
                b.makeCopyOf (a);
                ours.process (a, p);
                theirs.process (b, p);
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_TRUE (sprtest::identical (a, b, ch)) << "block " << block;
            }
        }
}

TEST (Relay, ProcessingDoesNotAllocate)
{
    std::mt19937 rng (sprtest::testSeed (43));
    DelayDsp d;
    d.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> b (2, 512), mono (1, 300);
    sprtest::fillNoise (b, rng, 0.5f);
    d.process (b, relayParams (120.0f, 0.5f, 0.5f));

    testsupport::ScopedNoAllocation guard;
    auto p = relayParams (80.0f, 0.7f, 0.4f);
    p.relayPingPong = true;
    p.relayOffset = 30.0f;
    for (int i = 0; i < 8; ++i)
    {
        sprtest::fillNoise (b, rng, 0.5f);
        p.relaySync = i % 2 == 0;
        p.relayDivision = i;
        d.process (b, p);
    }
    d.reset();
    d.process (mono, p);
    EXPECT_EQ (guard.counts().allocations, 0);
    EXPECT_EQ (guard.counts().frees, 0);
}
