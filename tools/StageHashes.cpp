// Renders every effect stage over a fixed table of varied settings (types and modes, extreme and moving
// controls, mode changes, rates, block sizes, mono and stereo) and prints one hash of the output's bits per
// case. Two builds that print the same lines give the same numbers bit for bit: run it before and after a
// change that is meant to keep the sound exactly, and compare the outputs with diff.
//
//     build/test/tools/PlinqStageHashes > before.txt
//
// The settings come from a fixed-seed generator, so every build renders the same cases.
#include "dsp/FastMath.h"
#include "dsp/Random48.h"
#include "fx/FxChain.h"
#include "fx/HeatCurves.h"
#include "fx/MotionStage.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using orlam::fx::MiniStripParams;
using tovra::fx::MotionParams;

// FNV-1a over the bits of every value.
struct Hash
{
    uint64_t h = 0xcbf29ce484222325ULL;

    // Works on the stored bytes, so values that compare equal can still hash differently, such as
    // 0.0 and -0.0. The result depends on the order of the calls and on the machine's byte order.
    void add (const void* data, size_t bytes) noexcept
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
        {
            h ^= p[i];
            h *= 0x100000001b3ULL;
        }
    }
    void add (float v) noexcept { add (&v, sizeof v); }
    void add (double v) noexcept { add (&v, sizeof v); }
};

struct Draw
{
    koband::Random48 random;
    explicit Draw (uint64_t seed) : random (seed) {}
    float unit() noexcept { return random.next(); }
    float range (float lo, float hi) noexcept { return lo + (hi - lo) * unit(); }
    // The min keeps the index valid if the float product reaches count.
    int index (int count) noexcept { return std::min (count - 1, (int) (unit() * (float) count)); }
    // A braced list is evaluated in full before the choice is made, so a d.unit() inside it uses
    // up a draw even when another entry is picked. The number of draws therefore does not depend
    // on the outcome.
    template <typename T, size_t n>
    T pick (const T (&values)[n]) noexcept { return values[index ((int) n)]; }
    bool chance (float p) noexcept { return unit() < p; }
};

// Hits of decaying noise every 0.2 s over a slow sine, the right channel its own; `level` scales it all.
juce::AudioBuffer<float> input (double rate, double seconds, float level, uint64_t seed)
{
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> b (2, n);
    koband::Random48 noise (seed);
    // The hits restart the envelope every 0.2 s, and its time constant is 20 ms, so each has faded
    // to about e^-10 before the next.
    const int hitEvery = (int) (0.2 * rate);
    for (int i = 0; i < n; ++i)
    {
        const int sinceHit = i % hitEvery;
        const float envelope = std::exp (-(float) sinceHit / (float) (0.02 * rate));
        const float tone = 0.2f * (float) std::sin (2.0 * 3.14159265358979 * 330.0 * i / rate);
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, level * (envelope * (2.0f * noise.next() - 1.0f) + (ch == 0 ? tone : -0.5f * tone)));
    }
    // A stretch of silence at the end: tails, and states that die away.
    for (int ch = 0; ch < 2; ++ch)
        b.clear (ch, n * 3 / 4, n - n * 3 / 4);
    return b;
}

// Processes `buffer` in blocks of `block` samples (with `channels` of its channels), calling `before` with each
// block's first sample.
void inBlocks (juce::AudioBuffer<float>& buffer, int channels, int block,
               const std::function<void (int)>& before, const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        // The last block is shorter when the length is not a multiple of the block size, so the
        // stages also meet an uneven end.
        const int n = std::min (block, buffer.getNumSamples() - start);
        // Runs before the block is processed, which lets the caller change the settings for that
        // same block.
        before (start);
        // The view refers to the buffer's own memory, so the stage's output replaces the input in
        // place and is what gets hashed later.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, n);
        process (view);
    }
}

// Takes one whole channel after the other and only those that were processed. For a mono case the
// second channel still holds raw input and must stay out.
uint64_t hashOf (const juce::AudioBuffer<float>& b, int channels)
{
    Hash h;
    for (int ch = 0; ch < channels; ++ch)
        h.add (b.getReadPointer (ch), sizeof (float) * (size_t) b.getNumSamples());
    return h.h;
}

// pick() chooses by position, so adding, removing or reordering entries here or in the block sizes
// changes the cases and makes earlier outputs incomparable.
constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0 };
// Single samples, odd sizes, and neighbours of 32 and 512 exercise any work done in groups and its
// remainders.
constexpr int blocks[] = { 1, 3, 17, 31, 32, 33, 37, 64, 128, 256, 511, 512 };

// Random settings of one strip stage (the others off).
MiniStripParams stripSetting (int stage, Draw& d)
{
    MiniStripParams p;
    // Drawn first for every stage. Each draw is its own statement or list entry, so the order is
    // fixed; moving lines would change the settings.
    p.bpm = d.pick ({ 120.0, 87.5, 10.0, 200.0 });
    switch (stage)
    {
        case orlam::fx::Heat:
            p.heatOn = true;
            p.heatMode = d.index (10); // 9 lies outside the modes
            // Fixed points at the ends and just above zero, where special cases tend to switch,
            // mixed with a free value.
            p.heatDrive = d.pick ({ 0.0f, 0.00005f, 0.3f, 0.7f, 1.0f, d.unit() });
            p.heatMix = d.pick ({ 1.0f, 0.0f, 0.5f, d.unit() });
            break;
        case orlam::fx::Sculpt:
            p.sculptOn = true;
            p.sculptHpHz = d.range (20.0f, 400.0f);
            p.sculptLowDb = d.range (-12.0f, 12.0f);
            p.sculptMidDb = d.range (-12.0f, 12.0f);
            p.sculptMidHz = d.range (200.0f, 8000.0f);
            p.sculptMidQ = d.range (0.3f, 6.0f);
            p.sculptHighDb = d.range (-12.0f, 12.0f);
            p.sculptLpHz = d.range (2000.0f, 20000.0f);
            break;
        case orlam::fx::Sweep:
            p.sweepOn = true;
            p.sweepMode = d.index (7);
            // The fixed knob positions crowd around the centre and the ends, so that small moves
            // across the middle and full travel both occur.
            p.sweepKnob = d.pick ({ -1.0f, -0.98f, -0.5f, -0.05f, -0.01f, 0.0f, 0.01f, 0.06f, 0.5f, 1.0f, d.range (-1.0f, 1.0f) });
            p.sweepReso = d.pick ({ 0.0f, 1.0f, d.unit() });
            p.sweepDrive = d.pick ({ 0.0f, 1.0f, d.unit() });
            break;
        case orlam::fx::Press:
            p.pressOn = true;
            p.pressMode = d.index (4);
            p.pressAmount = d.unit();
            p.pressMix = d.pick ({ 1.0f, d.unit() });
            p.outClipOn = d.chance (0.5f);
            break;
        case orlam::fx::Relay:
            p.relayOn = true;
            p.relayTimeMs = d.range (1.0f, 1000.0f);
            p.relayFeedback = d.unit();
            p.relayMix = d.unit();
            p.relaySync = d.chance (0.5f);
            p.relayDivision = d.index (20);
            p.relayPingPong = d.chance (0.5f);
            p.relayOffset = d.range (-1.0f, 1.0f);
            break;
        case orlam::fx::Space:
        // Any stage number not listed above gets the Space settings as well.
        default:
            p.spaceOn = true;
            p.spaceType = d.pick ({ 0, 1, 2, 7 });
            p.spaceSize = d.pick ({ 0.0f, 1.0f, d.unit() });
            p.spaceDecay = d.pick ({ 0.0f, 1.0f, d.unit() });
            p.spaceMix = d.pick ({ 0.0f, 1.0f, 0.3f, d.unit() });
            p.spaceDamp = d.pick ({ 0.0f, 0.5f, 1.0f, d.unit() });
            p.spacePreDelay = d.index (10);
            // Zero is listed twice, so it comes up in about two of six cases.
            p.spaceLowCutHz = d.pick ({ 0.0f, 0.0f, 10.0f, 120.0f, 900.0f, d.range (20.0f, 500.0f) });
            break;
    }
    return p;
}

// A second setting for the same stage: mostly a few controls moved, sometimes the stage off for a block.
MiniStripParams moved (int stage, const MiniStripParams& from, Draw& d)
{
    // The complete new setting is drawn before the decision to keep the mode, so both outcomes use
    // the same number of draws.
    MiniStripParams p = stripSetting (stage, d);
    if (d.chance (0.5f))
    {
        // Only the continuous controls move; the type or mode stays.
        p.heatMode = from.heatMode;
        // All the modes are copied whatever the stage is; those of the stages not being tested
        // hold the same values in both settings anyway.
        p.sweepMode = from.sweepMode;
        p.pressMode = from.pressMode;
        p.spaceType = from.spaceType;
    }
    return p;
}

void stripCases (const char* name, int stage, int count, uint64_t seed)
{
    // One generator serves the whole group. Raising count only adds cases at the end, but one more
    // draw inside a case shifts every case after it.
    Draw d (seed);
    for (int c = 0; c < count; ++c)
    {
        const double rate = d.pick (rates);
        const int block = d.pick (blocks);
        const int channels = d.chance (0.85f) ? 2 : 1;
        const float level = d.pick ({ 0.5f, 2.0f, 0.01f });
        const MiniStripParams first = stripSetting (stage, d);
        const MiniStripParams second = moved (stage, first, d);
        const MiniStripParams third = moved (stage, second, d);
        const bool offBlock = d.chance (0.2f);

        // A new strip for each case, so no filter state or tail carries over and a differing line
        // points to its own case.
        orlam::fx::MiniStrip strip;
        strip.prepare (rate, block, channels);
        // Each case has its own noise. The input is made in stereo even for mono cases, so the
        // first channel is the same either way.
        auto buffer = input (rate, 0.6, level, seed + (uint64_t) c);
        const int n = buffer.getNumSamples();
        // Shared by both lambdas through the reference captures: the first sets it at the start of
        // a block and the second processes with it.
        MiniStripParams now = first;
        inBlocks (buffer, channels, block,
                  [&] (int start)
                  {
                      // The change comes at the first block that starts in the new third. With
                      // 28800 samples and blocks of 512, the second setting begins at sample 9728,
                      // not 9600. The silent last quarter lies inside the third stretch, so tails
                      // are rendered with that setting.
                      now = start < n / 3 ? first : start < 2 * n / 3 ? second : third;
                      // One block with every stage off in the middle of the second stretch.
                      if (offBlock && start >= n / 2 && start < n / 2 + block)
                          now = MiniStripParams();
                  },
                  [&] (juce::AudioBuffer<float>& b) { strip.processStages (b, now, orlam::fx::Heat, orlam::fx::Space); });
        std::printf ("%s %d %016llx\n", name, c, (unsigned long long) hashOf (buffer, channels));
    }
}

MotionParams motionSetting (Draw& d)
{
    MotionParams p;
    p.motionOn = true;
    // Mode 1 fills three of the six places and so comes up about half the time.
    p.motionMode = d.pick ({ 0, 1, 2, 1, 1, 5 });
    p.motionRateHz = d.pick ({ 0.01f, 20.0f, d.range (0.05f, 8.0f) });
    p.motionDepth = d.pick ({ 0.0f, 1.0f, d.unit() });
    p.motionFeedback = d.pick ({ -0.95f, 0.95f, 0.0f, d.range (-1.0f, 1.0f) });
    p.motionMix = d.pick ({ 0.0f, 1.0f, d.unit() });
    p.motionBaseHz = d.pick ({ 0.0f, 3.0f, 60.0f, 440.0f, 9000.0f, d.range (20.0f, 2000.0f) });
    // The value works as a switch: motionCases replaces a phase of zero or more with a moving one
    // and passes -1 on as it is.
    p.motionPhase = d.chance (0.3f) ? 0.0 : -1.0;
    return p;
}

void motionCases (int count, uint64_t seed)
{
    Draw d (seed);
    for (int c = 0; c < count; ++c)
    {
        const double rate = d.pick (rates);
        const int block = d.pick (blocks);
        const float level = d.pick ({ 0.5f, 2.0f });
        const MotionParams first = motionSetting (d);
        MotionParams second = motionSetting (d);
        // Half the cases keep the mode across the first change, so only the controls jump there.
        if (d.chance (0.5f))
            second.motionMode = first.motionMode;
        MotionParams third = motionSetting (d);
        const bool quickChange = d.chance (0.3f); // the third mode while the second's crossfade still runs

        tovra::fx::MotionStage stage;
        stage.prepare (rate, block);
        auto buffer = input (rate, 0.5, level, seed + (uint64_t) c);
        const int n = buffer.getNumSamples();
        // A quick change comes 5 ms after the first one, 240 samples at 48000 Hz. A long block can
        // step over the second setting altogether: at 22050 Hz the gap is 110 samples, and blocks
        // of 512 start at 3584 and 4096, on either side of it.
        const int thirdFrom = quickChange ? n / 3 + (int) (0.005 * rate) : 2 * n / 3;
        MotionParams now = first;
        inBlocks (buffer, 2, block,
                  [&] (int start)
                  {
                      now = start < n / 3 ? first : start < thirdFrom ? second : third;
                      // The phase is derived from the block's position and rises by 1.5 per second
                      // of input. It is written to the copy in now, so the three settings
                      // themselves stay unchanged.
                      if (now.motionPhase >= 0.0)
                          now.motionPhase = 1.5 * start / rate;
                  },
                  [&] (juce::AudioBuffer<float>& b) { stage.process (b, now); });
        std::printf ("motion %d %016llx\n", c, (unsigned long long) hashOf (buffer, 2));
    }
}

// The whole chain with every stage on and the extras in use, hits noted as they come.
void chainCases (int count, uint64_t seed)
{
    Draw d (seed);
    for (int c = 0; c < count; ++c)
    {
        const double rate = d.pick (rates);
        const int block = d.pick (blocks);
        MiniStripParams p;
        for (int stage = orlam::fx::Heat; stage <= orlam::fx::Space; ++stage)
        {
            // A full setting is drawn for each stage, but only the fields copied below are used;
            // the others, such as the tempo and the relay time, keep their defaults.
            const auto one = stripSetting (stage, d);
            switch (stage)
            {
                case orlam::fx::Heat: p.heatOn = true; p.heatMode = one.heatMode; p.heatDrive = one.heatDrive; p.heatMix = one.heatMix; break;
                case orlam::fx::Sculpt: p.sculptOn = true; p.sculptLowDb = one.sculptLowDb; p.sculptMidDb = one.sculptMidDb; p.sculptHighDb = one.sculptHighDb; break;
                case orlam::fx::Sweep: p.sweepOn = true; p.sweepMode = one.sweepMode; p.sweepKnob = one.sweepKnob; p.sweepReso = one.sweepReso; p.sweepDrive = one.sweepDrive; break;
                case orlam::fx::Press: p.pressOn = true; p.pressMode = one.pressMode; p.pressAmount = one.pressAmount; break;
                case orlam::fx::Relay: p.relayOn = true; p.relayMix = one.relayMix; p.relayFeedback = one.relayFeedback; break;
                default: p.spaceOn = true; p.spaceType = one.spaceType; p.spaceMix = one.spaceMix; p.spaceSize = one.spaceSize; break;
            }
        }
        koband::FxExtraParams extra;
        extra.spaceLowCutHz = d.pick ({ 0.0f, 150.0f });
        extra.grit.gritOn = true;
        extra.grit.gritFoldOn = d.chance (0.7f);
        extra.grit.gritFold = d.unit();
        extra.grit.gritFoldShape = d.unit();
        extra.grit.gritCrushOn = d.chance (0.5f);
        extra.grit.gritBits = d.range (2.0f, 16.0f);
        extra.grit.gritRateOn = d.chance (0.5f);
        extra.grit.gritRateHz = d.range (1000.0f, 48000.0f);
        extra.grit.gritMix = d.unit();
        extra.grit.gritQuality = d.index (3);
        // The phase stays at the 0 or -1 drawn here, since this group does not move it from block
        // to block.
        extra.motion = motionSetting (d);
        extra.varyTone = d.unit();

        koband::FxChain chain;
        chain.prepare (rate, block, 2);
        auto buffer = input (rate, 0.6, 0.5f, seed + (uint64_t) c);
        const int hitEvery = (int) (0.2 * rate);
        inBlocks (buffer, 2, block,
                  [&] (int start)
                  {
                      // True for the first block that starts at or after each hit, including the
                      // one at sample 0. The blocks are far shorter than the 0.2 s between hits,
                      // so each hit is noted once.
                      if (start % hitEvery < block)
                          chain.noteHit (d.range (50.0f, 2000.0f));
                  },
                  [&] (juce::AudioBuffer<float>& b) { chain.process (b, p, extra); });
        std::printf ("chain %d %016llx\n", c, (unsigned long long) hashOf (buffer, 2));
    }
}

// The Heat curves on their own: the anti-aliased shaping of every mode over a grid of inputs, previous inputs
// and drives, and the shaped curve and its antiderivative.
void heatCurveCases()
{
    namespace heat = orlam::fx::heat;
    // Goes one past the last mode, so the handling of an unknown mode is part of the hash.
    for (int mode = 0; mode < heat::numModes + 1; ++mode)
    {
        Hash h;
        for (float e : { 0.0f, 0.00005f, 0.001f, 0.1f, 0.37f, 0.5f, 0.8f, 1.0f })
        {
            const auto curve = heat::curveFor (mode, e);
            // Both forms depend only on the mode and the drive, so they are made once for all 601
            // inputs.
            const auto precise = heat::precise (mode, curve);
            for (int i = -300; i <= 300; ++i)
            {
                // Covers about -3.09 to 3.09. Dividing by 97 gives values that are mostly not
                // exact in binary, so rounding differences can show.
                const float u = (float) i / 97.0f;
                // The distance to the previous input runs from none through a millionth to large
                // steps in both directions. A millionth still counts near 3, where floats lie
                // about 2.4e-7 apart.
                for (float step : { 0.0f, 0.000001f, 0.00002f, 0.013f, 0.5f, -1.7f })
                {
                    const float p = u - step;
                    h.add (heat::shapeAntiAliased (mode, u, p, e, precise));
                }
                // The curve and its antiderivative in double precision, before the stage rounds to floats.
                h.add (heat::shaped (mode, (double) u, precise));
                h.add (heat::antiderivative (mode, (double) u, precise));
            }
        }
        std::printf ("heat-curve %d %016llx\n", mode, (unsigned long long) h.h);
    }
}

// The fast functions over their ranges, as floats and as lanes.
void fastMathCases()
{
    using namespace koband::dsp;
    // Each point goes through the plain function and the four-lane one, and both results enter the
    // same hash. They are not compared with each other, so a changed line does not tell which of
    // the two moved.
    auto grid = [] (const char* name, double from, double to, const std::function<float (float)>& f,
                    const std::function<Float4 (Float4)>& lanes)
    {
        Hash h;
        // Must be a multiple of four, since the loop fills whole groups of lanes. Dividing by
        // points - 1 makes the last point land on the upper end.
        constexpr int points = 20000;
        for (int i = 0; i < points; i += 4)
        {
            float x[4];
            for (int k = 0; k < 4; ++k)
                x[k] = (float) (from + (to - from) * (i + k) / (points - 1));
            const Float4 y = lanes (Float4::load (x));
            for (int k = 0; k < 4; ++k)
            {
                h.add (f (x[k]));
                h.add (y[k]);
            }
        }
        std::printf ("fast-math %s %016llx\n", name, (unsigned long long) h.h);
    };
    // The lambdas select the overload by argument type; the bare name of an overloaded function
    // could not be turned into a std::function.
    grid ("sin", -3000.0, 3000.0, [] (float x) { return fastSin (x); }, [] (Float4 x) { return fastSin (x); });
    grid ("sin-of-phase", 0.0, 7.28, [] (float x) { return fastSinOfPhase (x); }, [] (Float4 x) { return fastSinOfPhase (x); });
    grid ("tan", -1.5, 1.5, [] (float x) { return fastTan (x); }, [] (Float4 x) { return fastTan (x); });
    grid ("one-pole", 0.0, 1.54, [] (float x) { return fastTanOverOnePlusTan (x); }, [] (Float4 x) { return fastTanOverOnePlusTan (x); });
    grid ("exp2", -130.0, 130.0, [] (float x) { return fastExp2 (x); }, [] (Float4 x) { return fastExp2 (x); });
    // Starts above zero, where the logarithm is defined.
    grid ("log2", 1e-3, 1e4, [] (float x) { return fastLog2 (x); }, [] (Float4 x) { return fastLog2 (x); });
    grid ("tanh", -12.0, 12.0, [] (float x) { return fastTanh (x); }, [] (Float4 x) { return fastTanh (x); });

    Hash h;
    for (int i = 0; i < 20000; i += 2)
    {
        // Neighbouring points share the two lanes, and x runs from -2 to just under 8.
        const Double2 x ((double) i / 2000.0 - 2.0, (double) (i + 1) / 2000.0 - 2.0);
        Double2 s, c;
        fastSinCosOfPhase (x + Double2 (2.0), s, c);
        // The factor 0.1 keeps the logarithm's argument between -0.2 and 0.8, well above -1, where
        // it would diverge. The sine and cosine get x + 2, which starts at 0.
        for (const Double2 v : { fastExpm1 (x), fastLog1p (x * Double2 (0.1)), s, c })
            for (int k = 0; k < 2; ++k)
                h.add (v[k]);
    }
    std::printf ("fast-math double %016llx\n", (unsigned long long) h.h);
}
} // namespace

int main()
{
    // Must stay alive for the whole of main: its destructor restores the previous mode, and
    // decaying tails could then give different bits.
    const juce::ScopedNoDenormals noDenormals; // as the audio thread runs
    fastMathCases();
    heatCurveCases();
    // Each group has its own seed, so changing the count of one leaves the lines of the others as
    // they were. The order of the calls fixes the order of the lines that diff compares.
    stripCases ("heat", orlam::fx::Heat, 40, 101);
    stripCases ("sculpt", orlam::fx::Sculpt, 20, 202);
    stripCases ("sweep", orlam::fx::Sweep, 60, 303);
    stripCases ("press", orlam::fx::Press, 20, 404);
    stripCases ("relay", orlam::fx::Relay, 20, 505);
    stripCases ("space", orlam::fx::Space, 60, 606);
    motionCases (80, 707);
    chainCases (20, 808);
    return 0;
}
