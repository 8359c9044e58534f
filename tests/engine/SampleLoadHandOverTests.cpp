/*
 * Checks how samples decoded by a background loader reach both the state the editor reads and the
 * audio callback of a KobandAudioProcessor. Requests and clears go in, the test waits for the
 * loader, and the current sample, path and status are compared with what the last call should
 * leave. The audio side takes a new sample inside processBlock, so checks of audioSample and
 * sampleVoice come after a block has run. Several tests hold one of the processor's locks to stop
 * the other side at a known point, and must release it before they join the thread that needs it.
 */
#include "support/Seed.h"
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/AllocationGuard.h"
#include "support/TestHome.h"
#include "SampleTestSupport.h"
#include <future>
#include <random>
#include <thread>

using namespace sampletest;

namespace
{
// Starts with a space because the tests append it to a file name, as in "gone.wav" + notFound.
const juce::String notFound = " could not be found - it may have been moved or renamed.";

// A sample that notes which thread freed it.
struct TrackedSample : public koband::SampleData
{
    // The slot is shared so that it outlives the sample: the test reads it after the sample has
    // been destroyed.
    explicit TrackedSample (std::shared_ptr<std::atomic<std::thread::id*>> slot) : freedOn (std::move (slot))
    {
        // 4800 frames at 48000 Hz last 0.1 s, a little over nine blocks of 512, so a voice started
        // on this sample is still playing after one block.
        buffer.setSize (1, 4800);
        for (int i = 0; i < 4800; ++i)
            buffer.setSample (0, i, 0.5f);
        sampleRate = 48000.0;
    }
    // A null slot means the sample is still alive. The thread id goes on the heap because the
    // atomic holds a pointer, and the test that reads it must delete it.
    ~TrackedSample() override { freedOn->store (new std::thread::id (std::this_thread::get_id())); }

    std::shared_ptr<std::atomic<std::thread::id*>> freedOn;
};

class SampleHandOver : public ::testing::Test
{
protected:
    // The processor is prepared for blocks of 512 frames, the size of the fixture's buffer and of
    // the blocks that the tests' own audio threads use.
    void SetUp() override
    {
        folder = home.folder.getChildFile ("samples");
        ASSERT_TRUE (folder.createDirectory());
        processor = std::make_unique<KobandAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    void TearDown() override { processor.reset(); }

    // The frame count is seconds times rate, cut to a whole number: 0.25 s at 48000 Hz gives 12000
    // frames.
    juce::File makeWav (const juce::String& name, double seconds, double rate = 48000.0, int channels = 1)
    {
        return writeWav (folder.getChildFile (name), rate, channels, (int) (seconds * rate), sine (220.0, rate));
    }

    // Runs the blocks on the calling thread, which then plays the part of the audio thread. A test
    // that has its own thread calling processBlock must join it before using this.
    void processBlocks (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            processor->processBlock (buffer, midi);
    }

    // Another thread holds publishLock: the loader is inside a publication.
    bool publishLockHeldElsewhere()
    {
        // tryEnter returns at once, and a juce::CriticalSection lets its owner enter again, so the
        // answer is about other threads only: a caller that held the lock itself would get false.
        if (! processor->publishLock.tryEnter())
            return true;
        processor->publishLock.exit();
        return false;
    }

    // Polls a condition that another thread brings about; false if it still does not hold after a minute.
    static bool waitUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (! condition())
        {
            // The condition is tried once more after the deadline, so a test thread that was
            // merely scheduled late does not report a failure for something that has since come
            // true.
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return condition();
            std::this_thread::yield();
        }
        return true;
    }

    void expectStatus (const juce::String& name, const juce::String& message, bool isError)
    {
        // The status is fetched once, so the three comparisons are about the same reading even if
        // another thread changes it meanwhile.
        const auto status = statusOf (*processor);
        EXPECT_EQ (status.name, name);
        EXPECT_EQ (status.message, message);
        EXPECT_EQ (status.isError, isError);
    }

    // Declared before the processor, so it is constructed first and destroyed last: the processor
    // lives wholly within the test home.
    testsupport::ScopedTestHome home;
    juce::File folder;
    std::unique_ptr<KobandAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (SampleHandOver, PublishesTheDecodedSampleToEditorAndAudioThread)
{
    const auto kick = makeWav ("kick.wav", 0.25);
    // Read before the request goes out, because the loader may publish at any moment after that.
    const auto versionBefore = processor->sampleVersion.load();
    processor->requestSampleLoad (kick, false);
    ASSERT_TRUE (waitForLoader (*processor));

    const auto current = currentOf (*processor);
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->path, kick.getFullPathName());
    EXPECT_EQ (pathOf (*processor), kick.getFullPathName());
    expectStatus ("kick.wav", {}, false);
    EXPECT_GT (processor->sampleVersion.load(), versionBefore);

    processBlocks();
    EXPECT_EQ (processor->audioSample, current);
    // The voice holds a plain pointer, while audioSample holds a counted reference to the same
    // object, so the two have to change together.
    EXPECT_EQ (processor->sampleVoice.sample, current.get());

    // Stands in for a note: the next block sees the flag and starts the voice, which the elapsed
    // count then shows to have advanced.
    processor->triggerPending = true;
    processBlocks();
    EXPECT_TRUE (processor->sampleVoice.active);
    EXPECT_GT (processor->sampleVoice.elapsed, 0);
}

TEST_F (SampleHandOver, EveryOutcomeShowsItsStatus)
{
    const auto kick = makeWav ("kick.wav", 0.25);
    const auto twelve = makeWav ("twelve.wav", 12.0, 8000.0);
    const auto gone = folder.getChildFile ("gone.wav");

    processor->requestSampleLoad (kick, false);
    ASSERT_TRUE (waitForLoader (*processor));
    const auto kickSample = currentOf (*processor);
    ASSERT_NE (kickSample, nullptr);

    // a failure without clearing keeps the sample, its name and its path, and shows the error
    processor->requestSampleLoad (gone, false);
    ASSERT_TRUE (waitForLoader (*processor));
    // Compares the object and not just its path, so a fresh load of the same file would not pass
    // as having kept the sample.
    EXPECT_EQ (currentOf (*processor), kickSample);
    EXPECT_EQ (pathOf (*processor), kick.getFullPathName());
    expectStatus ("kick.wav", "gone.wav" + notFound, true);
    processBlocks();
    EXPECT_EQ (processor->sampleVoice.sample, kickSample.get());

    // a long file keeps its first ten seconds, with a notice
    processor->requestSampleLoad (twelve, false);
    ASSERT_TRUE (waitForLoader (*processor));
    ASSERT_NE (currentOf (*processor), nullptr);
    // The file has 12 s x 8000 Hz = 96000 frames, of which the first 10 s, 80000 frames, are kept
    // at the file's own rate.
    EXPECT_EQ (currentOf (*processor)->buffer.getNumSamples(), 80000);
    expectStatus ("twelve.wav", "Using the first 10 s of twelve.wav - this layer is for the attack.", false);

    // a failure with clearing drops the sample but keeps the requested path
    processor->requestSampleLoad (gone, true);
    ASSERT_TRUE (waitForLoader (*processor));
    EXPECT_EQ (currentOf (*processor), nullptr);
    EXPECT_EQ (pathOf (*processor), gone.getFullPathName());
    expectStatus ({}, "gone.wav" + notFound, true);
    processBlocks();
    EXPECT_EQ (processor->sampleVoice.sample, nullptr);

    processor->requestSampleLoad (juce::File(), true);
    ASSERT_TRUE (waitForLoader (*processor));
    expectStatus ({}, "No sample was chosen.", true);

    // The text given to clearSample becomes the status message and marks it as an error; with
    // empty text, as below, the status ends up blank and without the error mark.
    processor->clearSample ("The sample went away.");
    expectStatus ({}, "The sample went away.", true);
    processor->clearSample ({});
    expectStatus ({}, {}, false);
    EXPECT_EQ (pathOf (*processor), juce::String());
}

TEST_F (SampleHandOver, OnlyTheLatestRequestCounts)
{
    // 10 s at 96000 Hz in stereo is 960000 frames per channel, against 4800 for the small file, so
    // the second call is likely to arrive while this one is still being decoded. The expected
    // result is the same whatever the timing.
    const auto big = makeWav ("big.wav", 10.0, 96000.0, 2);
    const auto small = makeWav ("small.wav", 0.1);

    processor->requestSampleLoad (big, false);
    processor->requestSampleLoad (small, false);
    ASSERT_TRUE (waitForLoader (*processor));
    ASSERT_NE (currentOf (*processor), nullptr);
    EXPECT_EQ (currentOf (*processor)->path, small.getFullPathName());
    expectStatus ("small.wav", {}, false);

    processor->requestSampleLoad (big, false);
    processor->clearSample ({});
    // The clear has already returned, but the wait is still needed: a superseded load that
    // published late would show up only after the loader has finished.
    ASSERT_TRUE (waitForLoader (*processor));
    EXPECT_EQ (currentOf (*processor), nullptr);
    EXPECT_EQ (pathOf (*processor), juce::String());
    expectStatus ({}, {}, false);
}

TEST_F (SampleHandOver, RapidRequestsAndClearsEndInAgreement)
{
    const auto seed = testsupport::seedFromEnvironment();
    // Printing the seed lets a failing run's sequence of choices be repeated, although the timing
    // of the threads will still vary.
    std::cout << "PLINQ_SEED=" << seed << std::endl;
    std::mt19937 random (seed);

    std::vector<juce::File> files;
    for (int i = 0; i < 6; ++i)
        files.push_back (makeWav ("s" + juce::String (i) + ".wav", 0.01 * (i + 1)));
    const auto gone = folder.getChildFile ("gone.wav");

    // An audio thread keeps taking samples while the requests run.
    std::atomic<bool> stop { false };
    auto audio = std::async (std::launch::async, [&] {
        // This thread needs its own buffers, since the fixture's belong to the test thread.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer none;
        int n = 0;
        while (! stop)
        {
            // A trigger on every 50th block keeps restarting the voice, so samples are also
            // swapped while one is playing.
            if (++n % 50 == 0)
                processor->triggerPending = true;
            processor->processBlock (block, none);
        }
    });

    // The order matters: a random number from 0 to 2 is cast to this type below.
    enum class Last { clear, load, loadMissingClearing };
    for (int round = 0; round < 400; ++round)
    {
        // From none to five calls are made without waiting between them, so they overlap with the
        // loader's work. They must leave no trace once the final call has settled.
        const int ops = (int) (random() % 6);
        for (int i = 0; i < ops; ++i)
        {
            // Values 2 and 3 both fall to the default, so about half of these calls load a file
            // that exists.
            switch (random() % 4)
            {
                case 0: processor->clearSample ({}); break;
                case 1: processor->requestSampleLoad (gone, random() % 2 == 0); break;
                default: processor->requestSampleLoad (files[random() % files.size()], random() % 2 == 0); break;
            }
        }

        const auto last = (Last) (random() % 3);
        const auto& file = files[random() % files.size()];
        if (last == Last::clear)
        {
            // Aim the clear at the moment the loader publishes the request before it.
            processor->requestSampleLoad (files[random() % files.size()], false);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (random() % 400);
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            processor->clearSample ({});
        }
        else if (last == Last::load)
            processor->requestSampleLoad (file, random() % 2 == 0);
        else
            processor->requestSampleLoad (gone, true);
        ASSERT_TRUE (waitForLoader (*processor));

        const auto current = currentOf (*processor);
        const auto path = pathOf (*processor);
        const auto status = statusOf (*processor);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        // The saved state must name the same path as the live one, so that a session stored at
        // this point would refer to the sample the editor shows.
        const auto saved = KobandAudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("samplePath"), path) << "round " << round;

        switch (last)
        {
            case Last::clear:
                EXPECT_EQ (current, nullptr) << "round " << round;
                EXPECT_EQ (path, juce::String()) << "round " << round;
                EXPECT_TRUE (status.message.isEmpty() && status.name.isEmpty()) << "round " << round;
                break;
            case Last::load:
                ASSERT_NE (current, nullptr) << "round " << round;
                EXPECT_EQ (current->path, file.getFullPathName()) << "round " << round;
                EXPECT_EQ (path, file.getFullPathName()) << "round " << round;
                EXPECT_EQ (status.name, file.getFileName()) << "round " << round;
                break;
            case Last::loadMissingClearing:
                EXPECT_EQ (current, nullptr) << "round " << round;
                EXPECT_EQ (path, gone.getFullPathName()) << "round " << round;
                EXPECT_EQ (status.message, "gone.wav" + notFound) << "round " << round;
                break;
        }
        if (HasFailure())
            break;
    }

    // The flag has to be set before get(), which waits for the loop to end. After that the test
    // thread is the only one calling processBlock and can read audioSample without a race.
    stop = true;
    audio.get();

    // The audio thread ends up with exactly what the editor shows.
    processBlocks();
    EXPECT_EQ (processor->audioSample, currentOf (*processor));
    EXPECT_EQ (processor->sampleVoice.sample, currentOf (*processor).get());
}

TEST_F (SampleHandOver, AClearMadeWhileALoadPublishesIsNeverUndone)
{
    const auto file = makeWav ("snare.wav", 0.05);
    for (int trial = 0; trial < 8; ++trial)
    {
        // The editor side holds the sample lock, so the loader stops inside its publication...
        juce::WaitableEvent release;
        std::promise<void> holding;
        auto editor = std::async (std::launch::async, [&] {
            const juce::ScopedLock sl (processor->sampleMutex);
            // Signalled only once the lock is held. If the request went out earlier, the loader
            // could publish before anything stood in its way.
            holding.set_value();
            release.wait (-1);
        });
        holding.get_future().wait();

        processor->requestSampleLoad (file, false);
        // The loader takes publishLock first and then stops at sampleMutex, so finding publishLock
        // taken shows that its publication has begun.
        if (! waitUntil ([this] { return publishLockHeldElsewhere(); }))
        {
            // The release must come before FAIL leaves the function: the destructor of a future
            // from std::async waits for its thread, and that thread is waiting for this event.
            release.signal();
            FAIL() << "the loader never started publishing, trial " << trial;
        }

        // ...while a clear comes in and waits for it; once the lock is free, the clear must be what stays.
        auto clearing = std::async (std::launch::async, [&] { processor->clearSample ({}); });
        // The result is stored and asserted later, because both threads have to be released and
        // joined first, whether or not the clear arrived.
        const bool clearWaits = waitUntil ([this] { return processor->clearsWaiting.load() == 1; });
        release.signal();
        editor.get();
        clearing.get();
        ASSERT_TRUE (clearWaits) << "the clear never came to the lock, trial " << trial;
        ASSERT_TRUE (waitForLoader (*processor));

        EXPECT_EQ (currentOf (*processor), nullptr) << "trial " << trial;
        EXPECT_EQ (pathOf (*processor), juce::String()) << "trial " << trial;
        processBlocks();
        EXPECT_EQ (processor->audioSample, nullptr) << "trial " << trial;
        if (HasFailure())
            break;
    }
}

TEST_F (SampleHandOver, ARequestMadeWhileAnEarlierOnePublishesReplacesThatOne)
{
    const auto before = makeWav ("before.wav", 0.05), first = makeWav ("first.wav", 0.05),
               second = makeWav ("second.wav", 0.05);
    using Outcome = KobandAudioProcessor::SampleRequest::Outcome;
    // Gives the first request a known sample to replace, so the expected chain is before, then
    // first, then second.
    processor->requestSampleLoad (before, false);
    ASSERT_TRUE (waitForLoader (*processor));

    // The editor side holds the sample lock, so the loader stops inside the first file's publication, past the
    // point where it checked that nothing superseded it.
    juce::WaitableEvent release;
    std::promise<void> holding;
    auto editorSide = std::async (std::launch::async, [&] {
        const juce::ScopedLock sl (processor->sampleMutex);
        holding.set_value();
        release.wait (-1);
    });
    holding.get_future().wait();
    // The returned request is kept because the loader's side fills in its outcome and what it
    // replaced; both are read after the loader has finished.
    const auto earlier = processor->requestSampleLoad (first, false);
    if (! waitUntil ([this] { return publishLockHeldElsewhere(); }))
    {
        release.signal();
        FAIL() << "the loader never started publishing the first file";
    }

    // The second request comes now, and the first one's publication goes ahead all the same: the first file
    // took effect, so it is what the second one replaces, not the sample from before.
    const auto request = processor->requestSampleLoad (second, false);
    release.signal();
    editorSide.get();
    ASSERT_TRUE (waitForLoader (*processor));

    EXPECT_EQ (earlier->outcome, Outcome::published);
    EXPECT_EQ (earlier->replaced.path, before.getFullPathName());
    EXPECT_EQ (request->replaced.path, first.getFullPathName());
    EXPECT_EQ (request->replaced.status.name, "first.wav");
    EXPECT_EQ (request->outcome, Outcome::published);
    EXPECT_EQ (request->published.path, second.getFullPathName());
    EXPECT_EQ (pathOf (*processor), second.getFullPathName());
}

TEST_F (SampleHandOver, AudioThreadNeverWaitsForThePublishingSide)
{
    // One second is 48000 frames, far more than the 20 blocks of 512 (10240 frames) played below,
    // so the voice cannot run out of sample before it is checked.
    const auto first = makeWav ("first.wav", 1.0);
    processor->requestSampleLoad (first, false);
    ASSERT_TRUE (waitForLoader (*processor));
    processBlocks();
    const auto a = processor->audioSample;
    ASSERT_NE (a, nullptr);

    koband::SampleData::Ptr b (new koband::SampleData());
    b->buffer.setSize (1, 100);
    // setSize leaves the new samples undefined unless asked to clear them, hence the explicit
    // clear.
    b->buffer.clear();

    // A publisher stuck at the hand-over slot: blocks go on with the sample they had, allocation-free.
    processor->sampleSwapLock.enter();
    // The publisher needs a thread of its own, because it will block on the lock held here. The
    // blocks below run on the thread holding that lock, so the check relies on its being a lock
    // that its owner cannot enter a second time.
    auto publisher = std::async (std::launch::async, [&] { processor->publishSample (b, "b", { "b", {}, false }); });
    // The editor's side shows b before the publisher gets through the slot, so this wait ends
    // although the swap lock is still held.
    while (currentOf (*processor) != b)
        std::this_thread::yield();

    processor->triggerPending = true;
    {
        testsupport::ScopedNoAllocation guard;
        for (int i = 0; i < 20; ++i)
            processor->processBlock (buffer, midi);
        EXPECT_EQ (guard.counts().allocations, 0);
        EXPECT_EQ (guard.counts().frees, 0);
    }
    EXPECT_EQ (processor->audioSample, a);
    EXPECT_EQ (processor->sampleVoice.sample, a.get());
    EXPECT_TRUE (processor->sampleVoice.active);

    processor->sampleSwapLock.exit();
    publisher.get();
    processBlocks();
    EXPECT_EQ (processor->audioSample, b);
    EXPECT_FALSE (processor->sampleVoice.active) << "a newly taken sample silences layer B";

    // The editor's and the loader's locks held elsewhere: an audio thread still runs its blocks.
    const juce::ScopedLock holdPublishing (processor->publishLock);
    const juce::ScopedLock holdSample (processor->sampleMutex);
    // Runs on another thread because the locks are held by this one, and a juce::CriticalSection
    // would let its owner straight through, hiding a wait.
    auto audio = std::async (std::launch::async, [&] {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer none;
        for (int i = 0; i < 50; ++i)
            processor->processBlock (block, none);
    });
    EXPECT_EQ (audio.wait_for (std::chrono::seconds (60)), std::future_status::ready);
}

TEST_F (SampleHandOver, SamplesAreFreedOnlyByPublishers)
{
    auto freedA = std::make_shared<std::atomic<std::thread::id*>> (nullptr);
    auto freedB = std::make_shared<std::atomic<std::thread::id*>> (nullptr);

    // Publishing directly, without the loader, makes this thread the publisher, so its id is the
    // one expected in the slots.
    processor->publishSample (new TrackedSample (freedA), "a", { "a", {}, false });
    processBlocks();
    processor->triggerPending = true;
    processBlocks();
    ASSERT_TRUE (processor->sampleVoice.active);

    // B is published but never taken; C replaces it, and C's publication frees B on this thread.
    processor->publishSample (new TrackedSample (freedB), "b", { "b", {}, false });
    EXPECT_EQ (freedB->load(), nullptr);
    koband::SampleData::Ptr c (new koband::SampleData());
    c->buffer.setSize (1, 10);
    c->buffer.clear();
    processor->publishSample (c, "c", { "c", {}, false });
    ASSERT_NE (freedB->load(), nullptr);
    EXPECT_EQ (*freedB->load(), std::this_thread::get_id());
    EXPECT_EQ (freedA->load(), nullptr) << "the audio thread still plays A";

    // An audio thread takes C and lets go of A without freeing it.
    std::thread::id audioThread;
    // A separate thread gives the audio side an id of its own, and join() makes that id safe to
    // read here.
    std::thread ([&] {
        audioThread = std::this_thread::get_id();
        processor->processBlock (buffer, midi);
    }).join();
    EXPECT_EQ (processor->audioSample, c);
    // The audio side has moved on to C, yet A is still alive: its last reference goes with the
    // next publication, which is the clear below.
    EXPECT_EQ (freedA->load(), nullptr);

    processor->clearSample ({});
    ASSERT_NE (freedA->load(), nullptr);
    EXPECT_NE (*freedA->load(), audioThread);
    EXPECT_EQ (*freedA->load(), std::this_thread::get_id());
    delete freedA->load();
    delete freedB->load();
}

TEST_F (SampleHandOver, DestroyingTheProcessorDuringADecodeIsClean)
{
    // The long stereo file makes it likely that the decode is still running when the processor is
    // destroyed.
    const auto big = makeWav ("big.wav", 10.0, 96000.0, 2);
    for (int i = 0; i < 3; ++i)
    {
        auto p = std::make_unique<KobandAudioProcessor>();
        p->requestSampleLoad (big, false);
        // The first trial destroys the processor straight after the request, whether or not the
        // job has started; the other two wait for it to start.
        if (i > 0)
        {
            // wait until the decode has begun (or already ended) before destroying
            while (p->loaderPool.getNamesOfAllJobs (true).isEmpty() && p->loaderPool.getNumJobs() > 0)
                std::this_thread::yield();
        }
        p.reset();
    }
    // No values are compared: the test passes if each destructor returns without a crash or a
    // hang.
    SUCCEED();
}
