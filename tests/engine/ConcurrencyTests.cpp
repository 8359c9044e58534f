// The processor under a running audio thread: state restores, sample hand-overs and preset changes on the
// message thread while blocks keep coming. Run under ThreadSanitizer in CI as well.
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/ProcessorParams.h"
#include "presets/FactoryPresets.h"
#include "support/AllocationGuard.h"
#include "support/Seed.h"
#include "support/TestHome.h"
#include <thread>

namespace
{
using testsupport::setReal;

koband::SampleData::Ptr makeSample (float hz, int frames)
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 48000.0;
    // The pitch is part of the path, so samples of different pitch differ in path as well.
    s->path = "/concurrency/tone-" + juce::String (hz) + ".wav";
    s->buffer.setSize (1, frames);
    for (int i = 0; i < frames; ++i)
        s->buffer.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * hz * (float) i / 48000.0f));
    return s;
}

// Runs processBlock on its own thread, with a hit now and then, until stopped; counts what the audio
// thread allocated, freed or locked after its first block, and whether any output went non-finite.
class AudioThread
{
public:
    explicit AudioThread (KobandAudioProcessor& p) : processor (p)
    {
        // Started in the body, when all members, the two flags included, already exist. The wait
        // below makes the constructor return only after the first block is done.
        thread = std::thread ([this] { run(); });
        while (! started.load())
            std::this_thread::yield();
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        // Safe to call again: the destructor repeats it after a test's own call, and joinable()
        // then skips the join.
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // These three are plain fields written by the audio thread, so read them only after stop(),
    // whose join makes the values visible.
    testsupport::AllocationCounts counts;
    int blocks = 0;
    bool nonFinite = false;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer hit, none;
        hit.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 31);
        // Runs before the guard exists, so whatever the first block sets up is not counted.
        processor.processBlock (buffer, hit);
        started = true;

        testsupport::ScopedNoAllocation guard;
        while (running.load())
        {
            // The hit goes into blocks 0, 8, 16 and so on. Nothing paces the loop, so blocks
            // follow each other as fast as they can be processed.
            processor.processBlock (buffer, (blocks++ % 8) == 0 ? hit : none);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    nonFinite |= ! std::isfinite (buffer.getSample (ch, i));
        }
        // Copied out while the guard is still alive, for stop() to hand over.
        counts = guard.counts();
    }

    KobandAudioProcessor& processor;
    std::atomic<bool> running { true }, started { false };
    std::thread thread;
};
} // namespace

TEST (Concurrency, StateRestoredWhileBlocksRun)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor source;
    setReal (source, "tone", 90);
    setReal (source, "fxSpaceOn", 1);
    setReal (source, "fxSpaceMix", 40);
    juce::MemoryBlock bright, plain;
    source.getStateInformation (bright);
    KobandAudioProcessor fresh;
    fresh.getStateInformation (plain);

    KobandAudioProcessor p;
    p.prepareToPlay (48000, 256);
    // Declared after the processor, so its destructor joins the thread before the processor goes
    // away.
    AudioThread audio (p);
    // Even passes restore bright and odd ones plain. The last pass is 199, so the state must end
    // up as plain, which the final comparison relies on.
    for (int i = 0; i < 200; ++i)
    {
        const auto& state = (i % 2 == 0) ? bright : plain;
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
    audio.stop();

    // Without a block in the guarded loop, the zero counts below would prove nothing.
    EXPECT_GT (audio.blocks, 0);
    EXPECT_FALSE (audio.nonFinite);
    EXPECT_EQ (audio.counts.allocations, 0);
    EXPECT_EQ (audio.counts.frees, 0);
    EXPECT_EQ (audio.counts.locks, 0);

    juce::MemoryBlock after;
    p.getStateInformation (after);
    EXPECT_EQ (after, plain);
}

TEST (Concurrency, RealTimeSafeDuringHandOversAndPresetChanges)
{
    const auto seed = testsupport::testSeed (77, "RealTimeSafeDuringHandOversAndPresetChanges");
    // Drives only the choice of presets; the sample pitches and lengths follow from the loop
    // index.
    juce::Random rng (seed);
    testsupport::ScopedTestHome home;
    KobandAudioProcessor p;
    for (auto* id : { "fxHeatOn", "fxSculptOn", "fxSweepOn", "fxPressOn", "fxRelayOn", "fxSpaceOn", "fxGritOn",
                      "fxMotionOn" })
        setReal (p, id, 1);
    setReal (p, "varyTone", 50);
    setReal (p, "fxSpaceLowCut", 100);
    p.publishSample (makeSample (440.0f, 24000), "/concurrency/first.wav", { "first.wav", {}, false });
    p.prepareToPlay (48000, 256);

    const auto entries = p.presetManager.entries();
    // Checked before the audio thread starts, and needed because nextInt wants a range above zero.
    ASSERT_FALSE (entries.empty());

    AudioThread audio (p);
    for (int i = 0; i < 60; ++i)
    {
        // A hand-over under way: a new sample published while blocks run.
        p.publishSample (makeSample (200.0f + 20.0f * (float) i, 12000 + i), "/concurrency/s.wav", { "s.wav", {}, false });

        // A preset change as the editor makes it, with the preset's sample request.
        const auto& entry = entries[(size_t) rng.nextInt ((int) entries.size())];
        p.applyPresetSample (p.presetManager.apply (entry));
        // Switched on again because a preset that leaves them off would take them out of the
        // blocks that follow.
        for (auto* id : { "fxHeatOn", "fxGritOn", "fxMotionOn", "fxSpaceOn" })
            setReal (p, id, 1);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // Done while blocks still run, so a load that finishes late is also handed over under the
    // audio thread. Waiting jobs are dropped, and a running one has up to 60 seconds to end.
    p.loaderPool.removeAllJobs (false, 60000);
    audio.stop();

    EXPECT_GT (audio.blocks, 0);
    EXPECT_FALSE (audio.nonFinite);
    EXPECT_EQ (audio.counts.allocations, 0);
    EXPECT_EQ (audio.counts.frees, 0);
    EXPECT_EQ (audio.counts.locks, 0);
}
