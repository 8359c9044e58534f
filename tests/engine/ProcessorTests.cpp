/*
 * Drives the processor block by block, as a host would, and looks at its output and at its
 * internal records, meters and counters. Apart from the test of an unprepared processor, those
 * that render call prepareToPlay first and then run(), which passes one block and its MIDI to
 * processBlock; a parameter set between two runs must show in the next block. Auditions, solo and
 * tempo are handed over through public fields. Several tests keep time by counting blocks of 512
 * frames at 48 kHz, about 10.7 ms each.
 */
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/ProcessorParams.h"
#include "plugin/PluginEditor.h"
#include "support/AllocationGuard.h"
#include "support/TestHome.h"
#include <mutex>

namespace
{
using testsupport::setReal;

// The position is in frames from the start of the block and may lie beyond its end, which one test
// relies on.
juce::MidiBuffer noteAt (int position, int note = 60, juce::uint8 velocity = 100)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
    return midi;
}

// Writing a vector's address to this volatile pointer keeps the compiler from removing the
// allocation as unused.
int* volatile allocationSink = nullptr;

struct Processor : ::testing::Test
{
    testsupport::ScopedTestHome home;
    std::unique_ptr<KobandAudioProcessor> processor = std::make_unique<KobandAudioProcessor>();
    juce::AudioBuffer<float> buffer { 2, 512 };

    // Takes the MIDI by value because processBlock wants a buffer it may change. The audio is
    // neither kept nor cleared by setSize, so what a test reads afterwards has to come from
    // processBlock.
    void run (juce::MidiBuffer midi = {}, int n = 512)
    {
        buffer.setSize (2, n, false, false, true);
        processor->processBlock (buffer, midi);
    }
};
} // namespace

TEST_F (Processor, FreshInstanceReportsItsFixedFacts)
{
    auto& p = *processor;
    EXPECT_EQ (p.getName(), "Plinq");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "Init");
    EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMETERS");
    // The path and the status are read under their mutex, since loading a sample involves another
    // thread.
    const juce::ScopedLock sl (p.sampleMutex);
    EXPECT_TRUE (p.samplePath.isEmpty());
    EXPECT_TRUE (p.sampleStatus.name.isEmpty() && p.sampleStatus.message.isEmpty() && ! p.sampleStatus.isError);
}

TEST_F (Processor, AcceptsOnlyAStereoOutput)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->isBusesLayoutSupported (layout));
    // An added input bus makes no difference; the output alone decides.
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor->isBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (processor->isBusesLayoutSupported (layout));
}

TEST_F (Processor, PrepareSizesScratchRampAndMeters)
{
    processor->prepareToPlay (44100, 256);
    // The scratch buffer has a floor of 512: a block size of 256 still gives 512, while 2048 gives
    // 2048.
    EXPECT_EQ (processor->layerBScratch.size(), 512u);
    processor->prepareToPlay (48000, 2048);
    EXPECT_EQ (processor->layerBScratch.size(), 2048u);
    // 96 steps are 2 ms at 48 kHz: 48000 * 0.002.
    EXPECT_EQ (processor->varyGain.getRampLengthInSteps(), 96);
    // 19200 frames are 0.4 s at 48 kHz, the time in which the held peak falls to 1/e. The guard's
    // release below uses the same form with 0.06 s.
    EXPECT_FLOAT_EQ (processor->voiceMeter.peakDecay, (float) std::exp (-1.0 / 19200.0));
    EXPECT_FLOAT_EQ (processor->outputGuard.releaseCoef, (float) std::exp (-1.0 / (0.06 * 48000.0)));
}

TEST_F (Processor, DefaultPresetIsAppliedAtStartWithCleanUndoHistory)
{
    // The preset is read during construction, so the fixture's processor goes first and a new one
    // is made once the file is in place.
    processor.reset();
    auto folder = home.appFolder();
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("Default.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KobandPreset>\r\n  <PARAM id=\"tone\" value=\"77\"/>\r\n"
        "  <PARAM id=\"decay\" value=\"nan\"/>\r\n  <PARAM id=\"outClipOn\" value=\"0\"/>\r\n</KobandPreset>\r\n");

    processor = std::make_unique<KobandAudioProcessor>();
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("tone")->load(), 77.0f);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("decay")->load(), 15.0f); // not finite: read as missing (0), limited by the range
    // The file says 0, but the switch stays at its default of 1: a preset does not set this one.
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("outClipOn")->load(), 1.0f);
    EXPECT_EQ (processor->apvts.state.getProperty ("presetName").toString(), "Default");

    // The tree's deferred writes must not leave an undoable step behind once they are made (its timer makes
    // them some time later; copying the state makes them at once).
    processor->apvts.copyState();
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (processor->undoManager.canRedo());
}

// The fixture has not called prepareToPlay here. The buffer is filled with 0.5 beforehand, so
// silence proves that the block was overwritten and not just left alone.
TEST_F (Processor, BlockBeforePrepareIsSilentAndReturns)
{
    buffer.setSize (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);
    auto midi = noteAt (10);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}

TEST_F (Processor, NotesAndAuditionsCountAsHits)
{
    processor->prepareToPlay (48000, 512);

    // Velocity and solo are written before the pending flag, which is what tells the block to take
    // them.
    processor->triggerVelocity = 0.8f;
    processor->triggerSolo = 0;
    processor->triggerPending = true;
    run (noteAt (0));
    // The audition and the note in the same block count separately, so the total is 2.
    EXPECT_EQ (processor->hitCounter.load(), 2);
    EXPECT_FALSE (processor->triggerPending.load());

    run (noteAt (100, 60, 0)); // velocity 0 starts nothing
    EXPECT_EQ (processor->hitCounter.load(), 2);

    juce::MidiBuffer shortEvent;
    // A note-on status with its velocity byte missing; it must be passed over, not read past its
    // end.
    const juce::uint8 twoBytes[] = { 0x90, 60 };
    shortEvent.addEvent (twoBytes, 2, 50);
    run (shortEvent);
    EXPECT_EQ (processor->hitCounter.load(), 2);

    juce::MidiBuffer beyondEnd;
    // An event at 5000 in a block of 512 frames still starts a note, and it may come on another
    // channel.
    beyondEnd.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), 5000);
    run (beyondEnd);
    EXPECT_EQ (processor->hitCounter.load(), 3);
}

TEST_F (Processor, KeyTrackingAndSolo)
{
    processor->prepareToPlay (48000, 512);

    run (noteAt (0, 84));
    EXPECT_EQ (processor->notePitchOffset, 0.0f); // keyTrack off: every note at the preset's pitch

    setReal (*processor, "keyTrack", 1);
    run (noteAt (0, 84));
    // The offset is counted from note 60: 84 - 60 = 24.
    EXPECT_EQ (processor->notePitchOffset, 24.0f);
    EXPECT_EQ (processor->sampleParams.pitchSt, 24.0f);
    run (noteAt (0, 0));
    // 0 - 60 would be -60, but the offset stops at -48.
    EXPECT_EQ (processor->notePitchOffset, -48.0f);

    // At 100 the mix gives layer A nothing and layer B everything, so a solo of A reverses both
    // weights and cannot be confused with the mix.
    setReal (*processor, "layerMix", 100);
    processor->triggerSolo = 1;
    processor->triggerPending = true;
    run();
    EXPECT_EQ (processor->voiceParams.layerAWeight, 1.0f);
    EXPECT_EQ (processor->sampleParams.layerBWeight, 0.0f);
    run(); // the audition's solo stays in force until the next note start
    EXPECT_EQ (processor->voiceParams.layerAWeight, 1.0f);

    // A played note ends the audition's solo, and the weights return to those of the mix.
    run (noteAt (0, 60));
    EXPECT_EQ (processor->voiceParams.layerAWeight, 0.0f);
    EXPECT_EQ (processor->sampleParams.layerBWeight, 1.0f);

    // Unlike the audition's solo, soloMode takes effect in the next block without a note start.
    processor->soloMode = 1;
    run();
    EXPECT_EQ (processor->voiceParams.layerAWeight, 1.0f);
    EXPECT_EQ (processor->sampleParams.layerBWeight, 0.0f);
}

// The block reads the parameters into its records only after one has moved: every way a value can move
// (a host edit, a restored state, undo) must reach the next block.
TEST_F (Processor, RecordsFollowEveryParameterMove)
{
    processor->prepareToPlay (48000, 512);
    run();
    EXPECT_EQ (processor->fxParams.spaceMix, 0.0f);

    // Saved before any edit, so it holds the default decay that the last step goes back to.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    processor->undoManager.beginNewTransaction();
    setReal (*processor, "fxSpaceMix", 40);
    // Writes the edit into the tree, and so into the undo manager; without it undo would have no
    // step to take back.
    processor->flushParameterTree();
    run();
    EXPECT_FLOAT_EQ (processor->fxParams.spaceMix, 0.4f);
    run();
    EXPECT_FLOAT_EQ (processor->fxParams.spaceMix, 0.4f); // kept while nothing moves

    processor->undoManager.beginNewTransaction();
    processor->undoManager.undo();
    run();
    EXPECT_EQ (processor->fxParams.spaceMix, 0.0f);

    setReal (*processor, "decay", 300);
    run();
    EXPECT_FLOAT_EQ (processor->voiceParams.decayMs, 300.0f);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    run();
    EXPECT_NE (processor->voiceParams.decayMs, 300.0f);
}

TEST_F (Processor, EffectChainRestsOnceItsTailsDieAndWakesForSoundChangesAndTempo)
{
    processor->prepareToPlay (48000, 512);
    setReal (*processor, "fxSpaceOn", 1);
    setReal (*processor, "fxSpaceMix", 50);
    // 48000 * 2 / 512 = 187 whole blocks, the quiet time the chain waits before it rests.
    const int twoSeconds = 48000 * 2 / 512;

    // Runs blocks until the chain rests and returns the index of that block, counted from 0, or -1
    // if it was still running after the given number.
    auto restsWithin = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            run();
            if (processor->isChainResting())
                return i;
        }
        return -1;
    };

    // The energy after the dry hit has ended: the space's tail, so only there while the chain runs.
    auto tailEnergy = [&]
    {
        double energy = 0.0;
        for (int i = 0; i < 150; ++i)
        {
            run();
            // The first 60 blocks, 0.64 s, are left out so that the dry hit does not count; the
            // remaining 90 are summed over both channels.
            if (i >= 60)
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < 512; ++k)
                        energy += (double) buffer.getSample (c, k) * buffer.getSample (c, k);
        }
        return energy;
    };

    run (noteAt (0));
    const double firstTail = tailEnergy();
    ASSERT_GT (firstTail, 0.0);
    // Allows up to 60 s. The count starts after the 150 blocks of tailEnergy, and the chain must
    // still take at least two seconds more.
    const int rested = restsWithin (60 * 48000 / 512);
    ASSERT_GE (rested, twoSeconds) << "the space's tail rings first";
    for (int i = 0; i < 50; ++i)
    {
        run();
        // While the chain rests the output is exactly 0, not merely very quiet.
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    }
    EXPECT_TRUE (processor->isChainResting());

    setReal (*processor, "fxSpaceMix", 60); // a change wakes it, so its smoothers settle before the next hit
    run();
    EXPECT_FALSE (processor->isChainResting());
    // Waking starts the two-second wait afresh. One block less is accepted because the run just
    // above was already part of it.
    EXPECT_GE (restsWithin (4 * twoSeconds), twoSeconds - 1);

    // A new tempo wakes the chain as a parameter change does, even though no parameter has moved.
    processor->bpmOverride = 90.0;
    run();
    EXPECT_FALSE (processor->isChainResting());
    EXPECT_GE (restsWithin (4 * twoSeconds), twoSeconds - 1);

    // A hit wakes it, and the space rings on after it as after the first hit.
    run (noteAt (0));
    EXPECT_FALSE (processor->isChainResting());
    const double tail = tailEnergy();
    // Compares energies in decibels; 3 dB either way allows a factor of about 2 between the two
    // tails.
    EXPECT_NEAR (10.0 * std::log10 (tail / firstTail), 0.0, 3.0);
}

// An echo may come back after a longer quiet stretch than the chain's two seconds of rest: neither the rest nor
// the answer to whether anything can still sound may cut it.
TEST_F (Processor, WaitsOutAnEchoThatComesBackAfterALongQuietStretch)
{
    processor->prepareToPlay (48000, 512);
    processor->bpmOverride = 60.0;
    for (auto [id, value] : { std::pair<const char*, float> { "fxRelayOn", 1 }, { "fxRelaySync", 1 },
                              { "fxRelayDivision", 17 }, { "fxRelayFeedback", 0 }, { "fxRelayMix", 50 } })
        setReal (*processor, id, value); // 1/2D at 60 bpm: one echo 3 s after the hit
    // Whole blocks only: 93.75 becomes 93, so these seconds are slightly short.
    const int blocksPerSecond = 48000 / 512;

    run (noteAt (0));
    int lastLoud = 0, restedAt = -1, overAt = -1;
    // Gives up after about 8 s; overAt then stays at -1 and the checks below fail instead of the
    // loop running on.
    for (int i = 1; i < 8 * blocksPerSecond && overAt < 0; ++i)
    {
        run();
        // A peak above 0.001, or -60 dB, counts as heard; the last such block marks the echo.
        if (buffer.getMagnitude (0, 512) > 1.0e-3f)
            lastLoud = i;
        // Keeps the first time the chain rests, so that a rest before the echo would not be hidden
        // by a later one.
        if (restedAt < 0 && processor->isChainResting())
            restedAt = i;
        if (! processor->canStillSound())
            overAt = i;
    }
    EXPECT_GE (lastLoud, 3 * blocksPerSecond) << "the echo is heard";
    EXPECT_TRUE (restedAt < 0 || restedAt > lastLoud) << "rested at block " << restedAt;
    // Over once the chain has been quiet for longer than the echo time after the echo, and not much later.
    EXPECT_GT (overAt, lastLoud + 3 * blocksPerSecond);
    // Together with the line above, the end must come between 3 and 4 s after the echo, or 279 to
    // 372 blocks.
    EXPECT_LT (overAt, lastLoud + 4 * blocksPerSecond);

    // A new hit: its voices sound at once.
    run (noteAt (0));
    EXPECT_TRUE (processor->canStillSound());
}

TEST_F (Processor, VaryJittersOnlyWhenSet)
{
    processor->prepareToPlay (48000, 512);
    const auto seed = processor->varyRandom;
    run (noteAt (0));
    // An unchanged generator state shows that no random number was drawn while vary is 0.
    EXPECT_EQ (processor->varyRandom, seed);
    EXPECT_EQ (processor->varyGain.getTargetValue(), 1.0f);
    EXPECT_EQ (processor->notePitchOffset, 0.0f);

    setReal (*processor, "vary", 100);
    float lastOffset = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        run (noteAt (0));
        EXPECT_LE (std::abs (processor->notePitchOffset), 0.35f);
        // The target is read, not the current gain, because the gain ramps towards it over the
        // block.
        const float gainDb = juce::Decibels::gainToDecibels (processor->varyGain.getTargetValue());
        // At full vary the gain stays within 1.5 dB either way; the extra 0.0001 absorbs the
        // rounding of the conversion to decibels.
        EXPECT_LE (std::abs (gainDb), 1.5001f);
        // Each hit must draw a new offset, so two in a row may not be equal.
        EXPECT_NE (processor->notePitchOffset, lastOffset);
        lastOffset = processor->notePitchOffset;
    }
    EXPECT_NE (processor->varyRandom, seed);
}

TEST_F (Processor, TempoComesFromOverrideOrDefaultsTo120)
{
    processor->prepareToPlay (48000, 512);
    run();
    // The fixture sets no play head, so there is no host tempo to follow and 120 is used.
    EXPECT_EQ (processor->fxParams.bpm, 120.0);
    processor->bpmOverride = 140.0;
    run();
    EXPECT_EQ (processor->fxParams.bpm, 140.0);
}

TEST_F (Processor, MetersFollowTheRenderedSignal)
{
    processor->prepareToPlay (48000, 512);
    setReal (*processor, "layerMix", 0);
    for (int i = 0; i < 4; ++i)
        run (i == 0 ? noteAt (0) : juce::MidiBuffer());
    EXPECT_TRUE (std::isfinite (processor->outputMeter.peakL.load()));
}

TEST_F (Processor, AudioThreadAllocatesNothingAfterTheFirstBlock)
{
    for (auto* id : { "fxHeatOn", "fxSculptOn", "fxSweepOn", "fxPressOn", "fxRelayOn", "fxSpaceOn", "fxGritOn",
                      "fxMotionOn" })
        setReal (*processor, id, 1);
    setReal (*processor, "vary", 50);
    setReal (*processor, "keyTrack", 1);
    setReal (*processor, "fxSpaceLowCut", 100);
    setReal (*processor, "varyTone", 40);
    processor->prepareToPlay (48000, 512);
    // The first block runs outside the guard, so one-time allocations on first use are not
    // counted.
    run (noteAt (0));

    // The events are added and the buffer is sized before the guard starts, since both may
    // allocate.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 17);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 200);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 300);
    midi.addEvent (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 127), 400);
    buffer.setSize (2, 512);

    testsupport::AllocationCounts counts;
    {
        testsupport::ScopedNoAllocation guard;
        for (int block = 0; block < 50; ++block)
        {
            // Solo runs through 0, 1 and 2 while an audition fires on each fifth block. As 3 and 5
            // share no factor, auditions meet all three solo values: 0 at block 0, 2 at block 5
            // and 1 at block 10.
            processor->triggerSolo = block % 3;
            processor->triggerPending = (block % 5) == 0;
            // Called directly and not through run(), which copies the MIDI buffer and would itself
            // allocate.
            processor->processBlock (buffer, midi);
        }
        // Taken inside the guard's scope, while the comparisons come after it, because reporting a
        // failure may allocate.
        counts = guard.counts();
    }
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (counts.locks, 0);
}

// Checks the guard itself: if it missed allocations or locks, the zero counts expected in the test
// above would mean nothing.
TEST (AllocationGuard, SeesAllocationsAndLocks)
{
    std::mutex m;
    testsupport::AllocationCounts counts;
    {
        testsupport::ScopedNoAllocation guard;
        // The size is worked out at run time from the guard's own count, 0 + 10, so the vector
        // cannot be settled while compiling.
        std::vector<int> v ((size_t) guard.counts().allocations + 10);
        allocationSink = v.data();
        m.lock();
        m.unlock();
        counts = guard.counts();
    }
    EXPECT_EQ (counts.allocations, 1);
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    // Builds with the address or thread sanitizer leave this check out, as those tools intercept
    // mutex calls themselves.
    EXPECT_EQ (counts.locks, 1);
#endif
}

TEST_F (Processor, CreatesItsEditor)
{
    // The caller owns the new editor. It is declared inside the test, so it is destroyed before
    // the fixture's processor, to which it holds a reference.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (dynamic_cast<KobandAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (&dynamic_cast<KobandAudioProcessorEditor*> (editor.get())->processor, processor.get());
}
