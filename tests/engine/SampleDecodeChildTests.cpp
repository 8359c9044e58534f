#include <gtest/gtest.h>
#include "engine/DecodeChild.h"
#include "engine/RegularFileStream.h"
#include "engine/SampleLoader.h"
#include "support/TestHome.h"
#include "SampleTestSupport.h"
#include "SourceDir.h"
#include <atomic>
#include <csignal>
#include <thread>

using namespace koband;
using Clock = std::chrono::steady_clock;
using sampleDecoding::Outcome;

namespace
{
double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// True when the process is gone for good: not running and not left as a zombie.
bool reaped (pid_t pid) { return pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH; }

// The bytes a child sends: header, frames, end mark.
std::string stream (double rate, juce::int64 length, juce::int64 frames, const std::vector<float>& values,
                    bool end = true, uint32_t flags = 0)
{
    decodeChild::WireHeader h {};
    h.flags = flags;
    h.magic = decodeChild::headerMagic;
    h.outcome = 0;
    h.rate = rate;
    h.length = length;
    h.frames = frames;
    h.channels = 1;
    std::string s ((const char*) &h, sizeof (h));
    s.append ((const char*) values.data(), values.size() * sizeof (float));
    if (end)
        s.append ((const char*) &decodeChild::endMagic, sizeof (decodeChild::endMagic));
    return s;
}

class DecodeChildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeUniqueTempFolder ("plinq-child");
        wav = sampletest::writeWav (folder.getChildFile ("tone.wav"), 8000.0, 2, 800, sampletest::sine (440.0, 8000.0));
    }
    void TearDown() override { folder.deleteRecursively(); }

    // A stand-in child: a shell script, with the stream file's path as $1 and fd 3 as the stream back.
    decodeChild::Options standIn (const std::string& script, const std::string& sent = {})
    {
        const auto file = folder.getChildFile ("stream.bin");
        file.replaceWithData (sent.data(), sent.size());
        decodeChild::Options options;
        options.program = { "/bin/sh", "-c", script, "child", file.getFullPathName().toStdString() };
        options.onStarted = [this] (pid_t p) { pid = p; };
        return options;
    }

    decodeChild::Result decode (const juce::File& file, const decodeChild::Options& options,
                                const sampleDecoding::StopCheck& stop = {}, const char* format = "WAV file")
    {
        auto in = RegularFileStream::open (file);
        EXPECT_NE (in, nullptr);
        return decodeChild::decode (in->getDescriptor(), format, options, stop);
    }

    juce::File folder, wav;
    std::atomic<pid_t> pid { 0 };
};
} // namespace

TEST_F (DecodeChildTest, DecodesInAChildOfThisProgramAndLeavesNoneBehind)
{
    decodeChild::Options options;
    options.onStarted = [this] (pid_t p) { pid = p; };
    const auto result = decode (wav, options);
    ASSERT_EQ (result.outcome, Outcome::ok);
    EXPECT_NE (pid.load(), ::getpid());
    EXPECT_TRUE (reaped (pid));
    EXPECT_EQ (result.plan.rate, 8000.0);
    EXPECT_EQ (result.plan.channels, 2);
    ASSERT_EQ (result.mono.getNumSamples(), 800);
    const auto tone = sampletest::sine (440.0, 8000.0);
    for (int i = 0; i < 800; i += 37)
        ASSERT_NEAR (result.mono.getSample (0, i), tone (0, i), 1e-6f) << i;
}

TEST_F (DecodeChildTest, EveryWayAChildCanFailIsTheDecodersBreakdown)
{
    const std::vector<float> frames (100, 0.25f);
    const auto good = stream (8000.0, 100, 100, frames);
    struct Case
    {
        const char* what;
        std::string script;
        std::string sent;
        int wallMs;
    };
    const Case cases[] = {
        { "killed by a signal", "kill -SEGV $$", {}, 10000 },
        { "ends without a word", "exit 0", {}, 10000 },
        { "sends garbage", "head -c 4096 /dev/urandom >&3", {}, 10000 },
        { "sends short frames", "cat \"$1\" >&3", stream (8000.0, 100, 100, std::vector<float> (60, 0.25f), false), 10000 },
        { "sends no end mark", "cat \"$1\" >&3", stream (8000.0, 100, 100, frames, false), 10000 },
        { "sends more than it said", "cat \"$1\" >&3; echo more >&3", good, 10000 },
        { "claims frames its header does not allow", "cat \"$1\" >&3", stream (8000.0, 100, 200, std::vector<float> (200, 0.25f)), 10000 },
        { "claims an impossible rate", "cat \"$1\" >&3", stream (1.0e9, 100, 100, frames), 10000 },
        { "sets a flag there is no such thing as", "cat \"$1\" >&3", stream (8000.0, 100, 100, frames, true, 2),
          10000 },
        // Frames cut short by damage are all there is of the stream.
        { "says the rest is damaged of a stream that went on past ten seconds", "cat \"$1\" >&3",
          stream (8000.0, 90000, 80000, std::vector<float> (80000, 0.25f), true, decodeChild::wireRestDamaged), 10000 },
        { "fails after a complete stream", "cat \"$1\" >&3; exit 3", good, 10000 },
        { "outlasts its time", "sleep 20", {}, 300 },
        { "keeps its stream open and sleeps", "cat \"$1\" >&3; sleep 20", good, 300 },
    };
    for (const auto& c : cases)
    {
        pid = 0;
        auto options = standIn (c.script, c.sent);
        options.limits.wallMilliseconds = c.wallMs;
        const auto start = Clock::now();
        const auto result = decode (wav, options);
        EXPECT_EQ (result.outcome, Outcome::decodeFailed) << c.what;
        EXPECT_TRUE (reaped (pid)) << c.what;
        // Ended by its limits, not by the stand-in's own 20 s (how soon is the benchmarks' business: a loaded
        // machine can take seconds to start and end a process).
        EXPECT_LT (secondsSince (start), 15.0) << c.what;
    }

    pid = 0;
    const auto accepted = decode (wav, standIn ("cat \"$1\" >&3", good));
    ASSERT_EQ (accepted.outcome, Outcome::ok) << "the same stream, whole, is taken";
    EXPECT_EQ (accepted.mono.getSample (0, 99), 0.25f);
    EXPECT_FALSE (accepted.plan.restDamaged);
    EXPECT_TRUE (reaped (pid));

    const auto restDamaged = stream (8000.0, 100, 100, frames, true, decodeChild::wireRestDamaged);
    const auto damaged = decode (wav, standIn ("cat \"$1\" >&3", restDamaged));
    ASSERT_EQ (damaged.outcome, Outcome::ok) << "frames that end where damage begins";
    EXPECT_TRUE (damaged.plan.restDamaged);
}

TEST_F (DecodeChildTest, AReadThatFailsAfterTheHeaderIsToldByTheExitStatus)
{
    // The frames stop short and the child exits with 80 plus the outcome of its read.
    const auto partial = stream (8000.0, 100, 100, std::vector<float> (60, 0.25f), false);
    struct Case
    {
        int status;
        Outcome outcome;
    };
    const Case cases[] = {
        { 84, Outcome::readFailed }, { 89, Outcome::notNumbers }, { 90, Outcome::beyondAudio },
        { 91, Outcome::decodeFailed }, { 92, Outcome::ratesDiffer },
        { 0, Outcome::decodeFailed }, { 81, Outcome::decodeFailed }, // an outcome no read ends in
        { 86, Outcome::decodeFailed }, { 67, Outcome::decodeFailed },
    };
    for (const auto& c : cases)
    {
        pid = 0;
        const auto result = decode (wav, standIn ("cat \"$1\" >&3; exit " + std::to_string (c.status), partial));
        EXPECT_EQ (result.outcome, c.outcome) << "exit " << c.status;
        EXPECT_TRUE (reaped (pid));
    }
}

TEST_F (DecodeChildTest, ValuesThatAreNotAudioAreRefusedWhoeverSendsThem)
{
    struct Case
    {
        float value;
        const char* message;
    };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), "tone.wav holds sample values that are not numbers." },
        { -std::numeric_limits<float>::infinity(), "tone.wav holds sample values that are not numbers." },
        { 3.0e38f, "tone.wav holds sample values far beyond any audio level." },
        { -1001.0f, "tone.wav holds sample values far beyond any audio level." },
    };
    for (const auto& c : cases)
    {
        std::vector<float> frames (100, 0.25f);
        frames[50] = c.value;
        const auto options = standIn ("cat \"$1\" >&3", stream (8000.0, 100, 100, frames));
        const auto result = SampleLoader::load (wav, {}, options);
        EXPECT_EQ (result.sample, nullptr);
        EXPECT_EQ (result.error, c.message) << c.value;
    }

    // At the level limit itself the frames are taken.
    std::vector<float> loud (100, sampleDecoding::maxLevel);
    loud[7] = -sampleDecoding::maxLevel;
    const auto result = SampleLoader::load (wav, {}, standIn ("cat \"$1\" >&3", stream (8000.0, 100, 100, loud)));
    ASSERT_NE (result.sample, nullptr) << result.error;
    EXPECT_EQ (result.sample->buffer.getSample (0, 7), -sampleDecoding::maxLevel);
}

TEST_F (DecodeChildTest, ProcessorTimeLimitEndsAChildThatNeverFinishes)
{
    // A child that only spins: what a decoder caught in an endless loop looks like from outside.
    auto options = standIn ("while :; do :; done");
    options.limits.cpuSeconds = 1;
    options.limits.wallMilliseconds = 60000;
    const auto start = Clock::now();
    const auto result = decode (wav, options);
    EXPECT_EQ (result.outcome, Outcome::decodeFailed);
    EXPECT_GE (secondsSince (start), 0.9) << "ended by the processor-time limit, not by anything sooner";
    EXPECT_TRUE (reaped (pid));
}

TEST_F (DecodeChildTest, TheWorkerRefusesWhatItsOwnHeaderWalkRefuses)
{
    // What reaches a worker without the program's walk, or changed after it: an AIFF of 30000-bit stereo
    // frames, on which JUCE's reader loops forever (7500 bytes a frame, more than it takes in at a time), and
    // a "smpl" chunk claiming 256 MiB of loops behind a RIFF size that ends before it. Refused by the worker's
    // own walk, neither meets a reader, so neither runs into a limit.
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 16 + 15000);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (2);
    out.writeIntBigEndian (2);
    out.writeShortBigEndian (30000);
    const unsigned char rate8000[10] = { 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 };
    out.write (rate8000, 10);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 15000);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    for (int i = 0; i < 15000; ++i)
        out.writeByte (0);
    const auto hang = folder.getChildFile ("hang.aif");
    hang.replaceWithData (out.getData(), out.getDataSize());

    decodeChild::Options options;
    options.limits.cpuSeconds = 1;
    options.limits.wallMilliseconds = 60000;
    options.onStarted = [this] (pid_t p) { pid = p; };
    EXPECT_EQ (decode (hang, options, {}, "AIFF file").outcome, Outcome::unsupported);
    EXPECT_TRUE (reaped (pid));

    // A file the program walked and found whole, rewritten in place before the worker reads it.
    const auto bomb = juce::File (PLINQ_SOURCE_DIR).getChildFile ("tests/data/bad-inputs/12-wav-riff-size-hides-smpl-bomb.wav");
    juce::MemoryBlock bombBytes;
    ASSERT_TRUE (bomb.loadFileAsData (bombBytes));
    auto in = RegularFileStream::open (wav);
    ASSERT_NE (in, nullptr);
    ASSERT_EQ (sampleHeaders::check (*in, "WAV file"), sampleHeaders::Verdict::fine);
    {
        juce::FileOutputStream rewrite (wav);
        ASSERT_TRUE (rewrite.openedOk());
        ASSERT_TRUE (rewrite.setPosition (0) && rewrite.truncate().wasOk());
        ASSERT_TRUE (rewrite.write (bombBytes.getData(), bombBytes.getSize()));
    }
    pid = 0;
    EXPECT_EQ (decodeChild::decode (in->getDescriptor(), "WAV file", options, {}).outcome, Outcome::damaged);
    EXPECT_TRUE (reaped (pid));
}

TEST_F (DecodeChildTest, MemoryLimitEndsAChildThatAllocatesTooMuch)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space for their shadow, so the child's cannot be limited";
#else
    // 256 channels are read in chunks of 4096 frames: 4 MB at a time, far over a budget of 1 MB.
    const auto wide = sampletest::writeWav (folder.getChildFile ("wide.wav"), 8000.0, 256, 100, sampletest::constant (0.1f), 16);
    decodeChild::Options options;
    options.limits.memoryBytes = 1 << 20;
    options.onStarted = [this] (pid_t p) { pid = p; };
    EXPECT_EQ (decode (wide, options).outcome, Outcome::decodeFailed);
    EXPECT_TRUE (reaped (pid));

    options.limits.memoryBytes = size_t (512) << 20;
    EXPECT_EQ (decode (wide, options).outcome, Outcome::ok) << "the same file within the usual budget";
#endif
}

TEST_F (DecodeChildTest, AStopEndsTheChildAtOnce)
{
    const auto options = standIn ("sleep 30");
    const auto start = Clock::now();
    const auto result = decode (wav, options, [&] { return secondsSince (start) > 0.05; });
    EXPECT_EQ (result.outcome, Outcome::cancelled);
    EXPECT_LT (secondsSince (start), 15.0) << "stopped, not left to sleep its 30 s";
    EXPECT_TRUE (reaped (pid));
}

TEST_F (DecodeChildTest, ANewerRequestAndQuittingStopADecodeQuickly)
{
    testsupport::ScopedTestHome home;
    auto processor = std::make_unique<KobandAudioProcessor>();
    juce::WaitableEvent started;
    auto slow = standIn ("sleep 30");
    slow.onStarted = [&] (pid_t p) { pid = p; started.signal(); };

    // A newer request: the slow decode ends and the newer file is in place at once.
    processor->decodeOptions = slow;
    processor->requestSampleLoad (wav, false);
    ASSERT_TRUE (started.wait (60000)); // the child started; a loaded machine can take seconds
    const pid_t first = pid;
    processor->decodeOptions = {};
    const auto start = Clock::now();
    processor->requestSampleLoad (wav, false);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_LT (secondsSince (start), 15.0) << "the slow decode (30 s) was not waited for";
    EXPECT_TRUE (reaped (first));
    ASSERT_NE (sampletest::currentOf (*processor), nullptr);
    EXPECT_EQ (sampletest::currentOf (*processor)->buffer.getNumSamples(), 800);

    // Quitting: the processor goes while a decode runs.
    started.reset();
    processor->decodeOptions = slow;
    processor->requestSampleLoad (wav, false);
    ASSERT_TRUE (started.wait (60000)); // the child started; a loaded machine can take seconds
    const auto quit = Clock::now();
    processor.reset();
    EXPECT_LT (secondsSince (quit), 15.0) << "quitting waits for no decode (the stand-in sleeps 30 s)";
    EXPECT_TRUE (reaped (pid));
}
