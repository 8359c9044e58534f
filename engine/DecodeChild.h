#pragma once

#include "engine/SampleDecoding.h"
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Decoding sample files from outside in a child process. The codec libraries run on untrusted bytes, and a
// damaged file can crash them (the system's libvorbis divides by zero on one), make them loop forever or
// allocate without end; in a child that costs a message, not the instrument and the sound being made.
//
// The children are workers forked by a decode server: this very program, started once in its decode mode
// (modeArgument) on the first decode. A constructor that runs before main in every program that links this
// code (the application, the tests, the benchmarks, a host project) notices the mode and serves, so no helper
// needs installing and no program needs to cooperate. The server is single-threaded, so forking it is safe,
// and a fork costs a millisecond where starting a program that links FFmpeg costs a hundred. It ends when the
// program's end of its socket closes, killing any worker still running; each worker dies with the server.
namespace koband::decodeChild
{
struct Limits
{
    int cpuSeconds = 5;                       // processor time of the child; then it is killed
    int wallMilliseconds = 10000;             // time from the start to the last frame
    size_t memoryBytes = size_t (512) << 20;  // address space the child may add to what it starts with
};

struct Options
{
    Limits limits;
    // The program to run as the child, with its arguments; empty for this program's own decode mode. Tests
    // put stand-ins here to see how the parent deals with children that misbehave; a stand-in runs under the
    // processor-time limit too (the memory limit is set by a worker itself).
    std::vector<std::string> program;
    // Called with the child's process id as soon as it runs.
    std::function<void (pid_t)> onStarted;
};

struct Result
{
    sampleDecoding::Outcome outcome = sampleDecoding::Outcome::decodeFailed;
    sampleDecoding::Plan plan;
    juce::AudioBuffer<float> mono; // the kept frames, when the outcome is ok
};

// Decodes the regular file open at fd (it stays the caller's) with the named format in a worker of the
// decode server (or in options.program) and returns the mono mix of its first ten seconds. The child walks
// the file's header itself and reports an outcome in its header, and a read that fails (frames cut off,
// values that are not audio, a stream damaged from its first frame or whose sample rate changes) by its exit
// status. A crash, a timeout, a limit reached, or a stream that is
// short, long or malformed without such a status ends in decodeFailed. stop is asked at least every 10 ms;
// when it says so the child is killed at once and the outcome is cancelled. The child is always reaped, so
// none is left behind.
Result decode (int fd, const juce::String& formatName, const Options& options, const sampleDecoding::StopCheck& stop);

// The argument that puts this program into its decode mode.
constexpr const char* modeArgument = "--plinq-decode-server";

// The wire format of the child's stream: this header, then plan.frames floats, then the end mark. Public so
// that tests can play a child that sends something else.
struct WireHeader
{
    uint32_t magic;
    uint32_t outcome;
    double rate;
    int64_t length;
    int64_t frames;
    uint32_t channels;
    uint32_t flags; // wireRestDamaged when the frames end where the decoder found damage
};
constexpr uint32_t headerMagic = 0x44514c50; // "PLQD"
constexpr uint32_t endMagic = 0x21444e45;    // "END!"
constexpr uint32_t wireRestDamaged = 1;
} // namespace koband::decodeChild
