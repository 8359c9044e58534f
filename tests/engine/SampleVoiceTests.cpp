/*
 * Runs OneShotEnv and SampleVoice by themselves, without the processor, and compares their output
 * with values worked out by hand. makeSample builds a one-channel sample from a function of the
 * frame, flatVoice makes a voice that adds nothing of its own, and render plays it out. The order
 * matters: set the parameters, call updateFilters if a cutoff or the host rate changed, then
 * noteOn, then render. The voice holds a plain pointer to its sample, so each test keeps the
 * sample alive for as long as the voice plays.
 */
#include <gtest/gtest.h>
#include "engine/OneShotEnv.h"
#include "engine/SampleDecoding.h"
#include "engine/SampleVoice.h"
#include "support/AllocationGuard.h"
#include "SampleTestSupport.h"
#include <cmath>
#include <vector>

using koband::OneShotEnv;
using koband::SampleData;
using koband::SampleVoice;

namespace
{
// A source end in milliseconds, so far off that it can't bring the release forward.
constexpr double noLimit = 1.0e12;

// Fills the buffer with f (frame), so a test can pick a signal that makes one property readable: a
// constant shows gain, a ramp shows position.
SampleData::Ptr makeSample (double rate, int frames, const std::function<float (int)>& f)
{
    SampleData::Ptr s (new SampleData());
    s->sampleRate = rate;
    s->buffer.setSize (1, frames);
    for (int i = 0; i < frames; ++i)
        s->buffer.setSample (0, i, f (i));
    return s;
}

// A voice that plays its sample at unity: no envelope shaping, filters bypassed, full gain.
SampleVoice flatVoice (const SampleData& sample, double hostRate)
{
    // The voice keeps the address of the sample and not a share in it. The caller must hold on to
    // the Ptr that makeSample returned.
    SampleVoice v;
    v.sample = &sample;
    v.hostRate = hostRate;
    v.params.sustain = 1.0f;
    v.params.releaseMs = 0.001f; // a short sample would otherwise fade from its start
    v.params.velocitySens = 0.0f;
    v.params.layerBWeight = 1.0f;
    // Works out the filters for this host rate from the cutoffs in params. A test that changes a
    // cutoff afterwards has to call it again.
    v.updateFilters();
    return v;
}

// Drives the voice as the processor does: playable time from the start point, stop at the end.
std::vector<float> render (SampleVoice& v, int maxSamples)
{
    // noteOn has to come before this, since the start position and rate of the current note go
    // into the time worked out below.
    std::vector<float> out;
    const int length = v.sample->buffer.getNumSamples();
    const float* data = v.sample->buffer.getReadPointer (0);
    // Source frames left to play: from the start point up to the end, or down to frame 0 when
    // reversed.
    const double playable = v.direction > 0.0 ? (double) length - v.startPosition : v.startPosition;
    // Dividing by rate turns source frames into host samples, and dividing by hostRate gives
    // seconds. 48000 frames at rate 1 and 48 kHz last 1000 ms; an octave up, at rate 2, they last
    // 500 ms. The envelope uses this to end its release with the sound.
    const double playableMs = playable / v.rate / v.hostRate * 1000.0;
    while ((int) out.size() < maxSamples && v.active)
    {
        // Playing stops on reaching the last frame, or frame 0 in reverse, without giving it out.
        // A sample of 48000 frames at rate 1 therefore gives 47999 values.
        const bool atEnd = v.direction > 0.0 ? v.position >= (double) (length - 1) : v.position <= 0.0;
        if (atEnd)
        {
            v.active = false;
            break;
        }
        out.push_back (v.nextSample (data, length, playableMs));
    }
    return out;
}
} // namespace

TEST (OneShotEnv, ShapeAttackDecaySustainAndRelease)
{
    struct Case
    {
        OneShotEnv env;
        double t, endMs, expected;
    };
    // The fields are attack, decay, sustain, length and release; all are milliseconds but sustain,
    // which is a level.
    const OneShotEnv layerBDefaults { 0.0f, 150.0f, 0.0f, 3000.0f, 30.0f };
    // The attack and the release are straight lines, the decay a cubic curve from 1 to sustain.
    // Halfway through the decay the distance left is 0.5 cubed, 0.125, so with a sustain of 0.5
    // the value is 0.5 + 0.5 * 0.125 = 0.5625. The release then starts from the sustain level: 25
    // ms into 50 ms leaves half of 0.5. When the source ends first, the release starts its own
    // length before that end, here at 1000 - 30 = 970 ms.
    const Case cases[] = {
        { layerBDefaults, 0.0, noLimit, 1.0 },
        { layerBDefaults, 75.0, noLimit, 0.125 },
        { layerBDefaults, 150.0, noLimit, 0.0 },
        { layerBDefaults, 1000.0, noLimit, 0.0 },
        { { 10.0f, 150.0f, 0.0f, 3000.0f, 30.0f }, 5.0, noLimit, 0.5 },
        { { 10.0f, 150.0f, 0.0f, 3000.0f, 30.0f }, 10.0, noLimit, 1.0 },
        { { 0.0f, 100.0f, 0.5f, 200.0f, 50.0f }, 50.0, noLimit, 0.5625 },
        { { 0.0f, 100.0f, 0.5f, 200.0f, 50.0f }, 100.0, noLimit, 0.5 },
        { { 0.0f, 100.0f, 0.5f, 200.0f, 50.0f }, 200.0, noLimit, 0.5 },
        { { 0.0f, 100.0f, 0.5f, 200.0f, 50.0f }, 225.0, noLimit, 0.25 },
        { { 0.0f, 100.0f, 0.5f, 200.0f, 50.0f }, 250.0, noLimit, 0.0 },
        // lengthMs is where the release starts: 3000 ms held, silent at 3030 ms
        { { 0.0f, 150.0f, 1.0f, 3000.0f, 30.0f }, 3000.0, noLimit, 1.0 },
        { { 0.0f, 150.0f, 1.0f, 3000.0f, 30.0f }, 3015.0, noLimit, 0.5 },
        { { 0.0f, 150.0f, 1.0f, 3000.0f, 30.0f }, 3030.0, noLimit, 0.0 },
        // a source that ends at 1000 ms pulls the release forward
        { { 0.0f, 150.0f, 1.0f, 3000.0f, 30.0f }, 970.0, 1000.0, 1.0 },
        { { 0.0f, 150.0f, 1.0f, 3000.0f, 30.0f }, 985.0, 1000.0, 0.5 },
        { { 0.0f, 150.0f, 1.0f, 3000.0f, 30.0f }, 1000.0, 1000.0, 0.0 },
        // out-of-range settings are limited: negative attack is none, sustain above 1 is 1
        { { -5.0f, 150.0f, 2.0f, 3000.0f, 30.0f }, 0.0, noLimit, 1.0 },
        { { 0.0f, 0.0f, 0.25f, 3000.0f, 30.0f }, 1.0, noLimit, 0.25 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.env.valueAt (c.t, c.endMs), c.expected, 1e-6)
            << "attack " << c.env.attackMs << " decay " << c.env.decayMs << " sustain " << c.env.sustain << " at "
            << c.t << " ms";
}

// rate is the number of source frames read per host sample, which joins the two sample rates and
// both tunings in one factor.
TEST (SampleVoice, RateFollowsSampleRateHostRateAndTuning)
{
    struct Case
    {
        double sampleRate, hostRate;
        float tuneSt, pitchSt, expected;
    };
    // 44100 / 48000 is 0.91875. The two tunings add up, so 5 + 7 semitones make an octave. 100
    // semitones would be a factor of about 322, but the result stops at 64, six octaves, and at
    // 1/64 the other way.
    const Case cases[] = {
        { 44100.0, 48000.0, 0.0f, 0.0f, 0.91875f },
        { 48000.0, 48000.0, 12.0f, 0.0f, 2.0f },
        { 48000.0, 48000.0, 5.0f, 7.0f, 2.0f },
        { 48000.0, 48000.0, -12.0f, 0.0f, 0.5f },
        { 48000.0, 48000.0, 100.0f, 0.0f, 64.0f },
        { 48000.0, 48000.0, 0.0f, -100.0f, 1.0f / 64.0f },
    };
    for (const auto& c : cases)
    {
        const auto sample = makeSample (c.sampleRate, 100, [] (int) { return 0.0f; });
        auto v = flatVoice (*sample, c.hostRate);
        v.params.tuneSt = c.tuneSt;
        v.params.pitchSt = c.pitchSt;
        v.noteOn (1.0f);
        EXPECT_TRUE (v.active);
        // The tolerance is relative, as the expected rates run from 1/64 to 64.
        EXPECT_NEAR (v.rate, c.expected, 1e-6 * c.expected) << c.tuneSt << " + " << c.pitchSt;
    }
}

TEST (SampleVoice, TuningShiftsTheMeasuredFrequency)
{
    const double rate = 48000.0;
    // 12000 output samples use up 24000 source frames at the highest tuning tried, so one second
    // of sine is enough and the end isn't reached.
    const auto sample = makeSample (rate, 48000, [=] (int i) { return (float) std::sin (2.0 * M_PI * 441.0 * i / rate); });
    for (const float tune : { 0.0f, 12.0f, -12.0f, 7.0f })
    {
        auto v = flatVoice (*sample, rate);
        v.params.tuneSt = tune;
        v.noteOn (1.0f);
        const auto out = render (v, 12000);
        ASSERT_GE (out.size(), 12000u);
        const double expected = 441.0 * std::pow (2.0, tune / 12.0);
        // Crossings are found to the nearest sample, an error of about one in 12000, which is well
        // inside the 0.2 % allowed.
        EXPECT_NEAR (sampletest::zeroCrossingHz (out.data(), 0, 12000, rate), expected, expected * 0.002) << tune;
    }
}

TEST (SampleVoice, PunchStartsLouderOrSofterAndRelaxesIn12Ms)
{
    const double rate = 48000.0;
    // With a constant input of 1 the output is the gain itself.
    const auto dc = makeSample (rate, 48000, [] (int) { return 1.0f; });
    struct Case
    {
        float punch, first, after12ms;
    };
    // 12 ms is one time constant of the transient, so 1/e of the extra gain is left by then. A
    // punch of 1 starts at 2.5 and has come down to 1 + 1.5 * 0.3679 = 1.552; a punch of -1 starts
    // at 0.2 and has risen to 0.706. A punch of 3 is limited to 1.
    const float e = (float) std::exp (-1.0);
    const Case cases[] = { { 1.0f, 2.5f, 1.0f + 1.5f * e }, { -1.0f, 0.2f, 1.0f - 0.8f * e }, { 0.0f, 1.0f, 1.0f },
                           { 3.0f, 2.5f, 1.0f + 1.5f * e } };
    for (const auto& c : cases)
    {
        auto v = flatVoice (*dc, rate);
        v.params.punch = c.punch;
        v.noteOn (1.0f);
        const auto out = render (v, 2000);
        ASSERT_GE (out.size(), 2000u);
        EXPECT_NEAR (out[0], c.first, 1e-5f) << c.punch;
        // 576 samples are 12 ms at 48 kHz.
        EXPECT_NEAR (out[576], c.after12ms, 1e-3f) << c.punch;
        // the transient is monotonic towards unity
        for (size_t i = 1; i < 2000; ++i)
            ASSERT_LE (std::abs (out[i] - 1.0f), std::abs (out[i - 1] - 1.0f) + 1e-6f) << c.punch << " at " << i;
    }
}

TEST (SampleVoice, LevelAndVelocityGain)
{
    struct Case
    {
        float velocitySens, velocity, levelDb, expected;
    };
    // Velocity gain is 1 - sens + sens * velocity, with velocity limited to 0..1: a sensitivity of
    // 0.65 at velocity 0 leaves 0.35. Level turns into 10^(dB / 20), but -48 dB and below are full
    // silence, so the curve jumps from 0.004027 at -47.9 dB to 0.
    const Case cases[] = {
        { 0.0f, 0.2f, 0.0f, 1.0f },   { 1.0f, 0.5f, 0.0f, 0.5f },    { 0.65f, 0.0f, 0.0f, 0.35f },
        { 1.0f, -1.0f, 0.0f, 0.0f },  { 1.0f, 2.0f, 0.0f, 1.0f },     { 0.0f, 1.0f, -48.0f, 0.0f },
        { 0.0f, 1.0f, -60.0f, 0.0f }, { 0.0f, 1.0f, -47.9f, 0.004027f }, { 0.0f, 1.0f, 6.0f, 1.995262f },
    };
    const auto dc = makeSample (48000.0, 100, [] (int) { return 1.0f; });
    for (const auto& c : cases)
    {
        auto v = flatVoice (*dc, 48000.0);
        v.params.velocitySens = c.velocitySens;
        v.params.levelDb = c.levelDb;
        v.noteOn (c.velocity);
        // Looked at twice, as the stored gain and in the first output sample, so that a gain
        // worked out correctly but not applied is noticed as well.
        EXPECT_NEAR (v.gain, c.expected, 1e-5f) << c.velocitySens << " " << c.velocity << " " << c.levelDb;
        const auto out = render (v, 1);
        ASSERT_EQ (out.size(), 1u);
        EXPECT_NEAR (out[0], c.expected, 1e-5f);
    }
}

TEST (SampleVoice, FiltersBypassAtTheirEndsAndShapeTheSpectrum)
{
    const double rate = 48000.0;
    // No sample is needed here: updateFilters works from the cutoffs and hostRate alone.
    SampleVoice v;
    v.hostRate = rate;

    v.params.highPassHz = 20.0f;
    v.params.lowPassHz = 20000.0f;
    v.updateFilters();
    EXPECT_TRUE (v.highPassBypass);
    EXPECT_TRUE (v.lowPassBypass);

    // Just inside the two ends, where the filters have to come on.
    v.params.highPassHz = 21.0f;
    v.params.lowPassHz = 19998.0f;
    v.updateFilters();
    EXPECT_FALSE (v.highPassBypass);
    EXPECT_FALSE (v.lowPassBypass);
    // The usual state-variable coefficients: g is the tangent of pi * cutoff / rate, and a k of
    // the square root of 2 gives a Butterworth response, which is why the gain at the cutoff is
    // 0.7071.
    EXPECT_FLOAT_EQ (v.highPass.g, std::tan (3.14159265f * 21.0f / 48000.0f));
    EXPECT_FLOAT_EQ (v.highPass.k, std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (v.highPass.a1, 1.0f / (1.0f + v.highPass.g * (v.highPass.g + v.highPass.k)));

    // Gain of a sine through the voice, measured after the filters settle.
    auto gainAt = [&] (double hz, float hp, float lp) {
        const auto s = makeSample (rate, 48000, [&] (int i) { return (float) std::sin (2.0 * M_PI * hz * i / rate); });
        auto voice = flatVoice (*s, rate);
        voice.params.highPassHz = hp;
        voice.params.lowPassHz = lp;
        voice.updateFilters();
        voice.noteOn (1.0f);
        const auto out = render (voice, 24000);
        // The first quarter second is left out while the filters settle. Dividing by the square
        // root of 0.5, the RMS of a full-scale sine, turns the measured level into a gain.
        return sampletest::rms (out.data(), 12000, 24000) / std::sqrt (0.5);
    };

    EXPECT_NEAR (gainAt (1000.0, 20.0f, 20000.0f), 1.0, 1e-3);   // bypassed
    EXPECT_NEAR (gainAt (200.0, 200.0f, 20000.0f), 0.7071, 0.01); // -3 dB at the cutoff
    // Two octaves below the cutoff at 12 dB each is a factor of about 1/16, 0.0625, so 0.07 is a
    // close bound. The low-pass check at 4000 Hz mirrors it.
    EXPECT_LT (gainAt (50.0, 200.0f, 20000.0f), 0.07);            // 12 dB per octave below
    EXPECT_GT (gainAt (2000.0, 200.0f, 20000.0f), 0.99);
    EXPECT_NEAR (gainAt (1000.0, 20.0f, 1000.0f), 0.7071, 0.01);
    EXPECT_LT (gainAt (4000.0, 20.0f, 1000.0f), 0.07);
    EXPECT_GT (gainAt (100.0, 20.0f, 1000.0f), 0.99);

    // a cutoff above 0.49 of the rate is limited there and stays stable
    v.params.lowPassHz = 19998.0f;
    // At this rate the limit is 10804.5 Hz. Without it 19998 Hz would lie beyond half the rate,
    // where the tangent turns negative and the filter would no longer be stable.
    v.hostRate = 22050.0;
    v.updateFilters();
    EXPECT_FLOAT_EQ (v.lowPass.g, std::tan (3.14159265f * (float) (0.49 * 22050.0) / 22050.0f));
}

TEST (SampleVoice, StartPointAndReverse)
{
    const double rate = 48000.0;
    // Each frame holds its own number, so an output value tells which position was read.
    const auto ramp = makeSample (rate, 1000, [] (int i) { return (float) i; });
    // A negative second value means that no second sample is expected. In reverse the start time
    // counts back from the last frame: 999 - 480 = 519.
    struct Case
    {
        float startMs;
        bool reverse;
        float first, second;
    };
    // 10 ms at 48 kHz is 480 frames; a start past the end is limited to frame 998 (or 1 reversed)
    const Case cases[] = { { 0.0f, false, 0.0f, 1.0f },      { 10.0f, false, 480.0f, 481.0f },
                           { 0.0f, true, 999.0f, 998.0f },    { 10.0f, true, 519.0f, 518.0f },
                           { 1.0e6f, false, 998.0f, -1.0f },  { 1.0e6f, true, 1.0f, -1.0f },
                           { -5.0f, false, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        auto v = flatVoice (*ramp, rate);
        v.params.startMs = c.startMs;
        v.params.reverse = c.reverse;
        v.noteOn (1.0f);
        const auto out = render (v, 4);
        ASSERT_GE (out.size(), 1u);
        EXPECT_NEAR (out[0], c.first, 1e-3f) << c.startMs << (c.reverse ? " reversed" : "");
        if (c.second >= 0.0f)
        {
            ASSERT_GE (out.size(), 2u);
            EXPECT_NEAR (out[1], c.second, 1e-3f);
        }
        else
        {
            EXPECT_EQ (out.size(), 1u) << "a start at the end plays one sample";
        }
    }
}

TEST (SampleVoice, ShortSampleFadesOutOverItsLastRelease)
{
    const double rate = 48000.0;
    const auto dc = makeSample (rate, 48000, [] (int) { return 1.0f; });
    auto v = flatVoice (*dc, rate);
    v.params.releaseMs = 30.0f;
    v.noteOn (1.0f);
    // The limit is above the sample's length, so the voice has to stop by itself.
    const auto out = render (v, 100000);

    ASSERT_EQ (out.size(), 47999u); // stops when the read position reaches the last frame
    EXPECT_FLOAT_EQ (out[0], 1.0f);
    EXPECT_FLOAT_EQ (out[46080], 1.0f); // 960 ms
    EXPECT_NEAR (out[46560], 1.0f, 1e-6f); // 970 ms
    EXPECT_NEAR (out[47280], 0.5f, 1e-4f); // 985 ms
    EXPECT_LT (out.back(), 0.002f); // 1/24 ms before the end
    EXPECT_GT (out.back(), 0.0f);
    // Starts where the release does, at 970 ms; from there the level may not rise, apart from
    // rounding.
    for (size_t i = 46560; i < out.size(); ++i)
        ASSERT_LE (out[i], out[i - 1] + 1e-7f);
}

TEST (SampleVoice, NoteOnNeedsASampleOfTwoFrames)
{
    SampleVoice v;
    // Set beforehand so that noteOn has to switch the voice off, and not just leave it off.
    v.active = true;
    v.noteOn (1.0f);
    EXPECT_FALSE (v.active);

    // One frame leaves nothing to interpolate towards. Two is the least that plays, which matches
    // the loader's refusal of a file with one frame.
    const auto one = makeSample (48000.0, 1, [] (int) { return 1.0f; });
    v.sample = one.get();
    v.noteOn (1.0f);
    EXPECT_FALSE (v.active);

    const auto two = makeSample (48000.0, 2, [] (int) { return 1.0f; });
    v.sample = two.get();
    v.noteOn (1.0f);
    EXPECT_TRUE (v.active);
}

TEST (SampleVoice, RestartClearsFilterStatesAndStaysFiniteAndAllocationFree)
{
    const double rate = 48000.0;
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (7);
    const auto noise = makeSample (rate, 4800, [&] (int) { return random.nextFloat() * 2.0f - 1.0f; });
    auto v = flatVoice (*noise, rate);
    v.params.highPassHz = 300.0f;
    v.params.lowPassHz = 3000.0f;
    v.params.punch = 1.0f;
    v.params.tuneSt = 7.3f;
    v.updateFilters();

    std::vector<float> first, second;
    // Room is taken before the guard starts, because a push_back that had to grow the vector would
    // be counted as an allocation of the voice. For the same reason nextSample is called directly
    // here and not through render, which builds its own vector.
    first.reserve (10000);
    second.reserve (10000);
    {
        testsupport::ScopedNoAllocation guard;
        v.noteOn (1.0f);
        const float* data = noise->buffer.getReadPointer (0);
        // 500 samples at 7.3 semitones up read about 762 of the 4800 frames, so the end is far off
        // and needs no check.
        for (int i = 0; i < 500; ++i)
            first.push_back (v.nextSample (data, 4800, 1.0e9));
        // Restarts in the middle of playing, with the filters still holding the last noise. The
        // same input must then give the same output again.
        v.noteOn (1.0f);
        for (int i = 0; i < 500; ++i)
            second.push_back (v.nextSample (data, 4800, 1.0e9));
        EXPECT_EQ (guard.counts().allocations, 0);
    }
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (first[i]));
        // Compared exactly: anything left over in a filter or in the punch transient would change
        // the first values.
        ASSERT_EQ (first[i], second[i]) << "a restart begins from fresh filter states, sample " << i;
    }
}

TEST (SampleVoice, TheLoudestSampleTheLoaderTakesStaysFiniteAtEverySetting)
{
    // Frames near the float maximum once turned into infinities and NaN in the interpolation and the filters;
    // the loader refuses frames beyond maxLevel. At that level, in the patterns that drive the interpolation
    // and the filters hardest and with every gain at its top, every output is a finite number within a small
    // multiple of it.
    const double rate = 48000.0;
    const float top = koband::sampleDecoding::maxLevel;
    // Alternating frames have the largest step between neighbours at the highest frequency, pairs
    // half that frequency, and the single step puts one full jump into filters that have settled.
    const std::pair<const char*, std::function<float (int)>> patterns[] = {
        { "alternating", [=] (int i) { return i % 2 == 0 ? top : -top; } },
        { "pairs", [=] (int i) { return (i / 2) % 2 == 0 ? top : -top; } },
        { "one step", [=] (int i) { return i < 100 ? -top : top; } },
    };
    struct Setting
    {
        const char* what;
        float highPassHz, lowPassHz, tuneSt, pitchSt;
        bool reverse;
    };
    // 24 + 48 semitones are 72, the six octaves at which the rate reaches its limit of 64. The two
    // reversed rows take the same signals backwards.
    const Setting settings[] = {
        { "filters bypassed", 20.0f, 20000.0f, 0.0f, 0.0f, false },
        { "high-pass at the top", 20000.0f, 20000.0f, 0.0f, 0.0f, false },
        { "low-pass at the bottom", 20.0f, 10.0f, 0.0f, 0.0f, false },
        { "both filters close together", 2000.0f, 2100.0f, 0.0f, 0.0f, true },
        { "six octaves up", 21.0f, 19998.0f, 24.0f, 48.0f, false },
        { "six octaves down", 21.0f, 19998.0f, -24.0f, -48.0f, true },
    };
    for (const auto& [pattern, f] : patterns)
    {
        const auto sample = makeSample (rate, 2400, f);
        for (const auto& s : settings)
        {
            auto v = flatVoice (*sample, rate);
            // 12 dB is a factor of about 3.98, and a full punch starts at 2.5, so the gains alone
            // reach almost 10 times the input. The bound of 100 leaves another factor of 10 for
            // the interpolation and the filters.
            v.params.levelDb = 12.0f;
            v.params.punch = 1.0f;
            v.params.highPassHz = s.highPassHz;
            v.params.lowPassHz = s.lowPassHz;
            v.params.tuneSt = s.tuneSt;
            v.params.pitchSt = s.pitchSt;
            v.params.reverse = s.reverse;
            v.updateFilters();
            v.noteOn (1.0f);
            // Long enough for the slowest setting to play out: 2399 frames at a rate of 1/64 take
            // 153536 samples.
            const auto out = render (v, 200000);
            ASSERT_FALSE (out.empty());
            float peak = 0.0f;
            for (const float x : out)
            {
                ASSERT_TRUE (std::isfinite (x)) << pattern << ", " << s.what;
                peak = std::max (peak, std::abs (x));
            }
            EXPECT_LT (peak, 100.0f * top) << pattern << ", " << s.what;
        }
    }
}
