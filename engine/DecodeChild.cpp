#include "engine/DecodeChild.h"
#include "engine/RegularFileStream.h"

#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define PLINQ_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define PLINQ_SANITIZED 1
 #endif
#endif

namespace koband::decodeChild
{
namespace
{
using Clock = std::chrono::steady_clock;
using sampleDecoding::Outcome;

// The descriptors the child finds: the sample file as its standard input, the stream back on this one.
constexpr int childOutput = 3;

bool writeAll (int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}

//==============================================================================
// The child's side.

void applyLimits (int cpuSeconds, size_t memoryBytes)
{
    const rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);

    // Past the soft limit the child gets SIGXCPU, past the hard one SIGKILL.
    const auto cpu = (rlim_t) std::max (1, cpuSeconds);
    const rlimit cpuLimit { cpu, cpu + 1 };
    ::setrlimit (RLIMIT_CPU, &cpuLimit);

   #if ! PLINQ_SANITIZED
    // The budget comes on top of what the program already maps. (The sanitizers reserve terabytes of address
    // space for their shadow memory, so under them the address space cannot be limited.)
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        unsigned long long pages = 0;
        if (std::fscanf (statm, "%llu", &pages) == 1)
        {
            const auto now = (rlim_t) (pages * (unsigned long long) ::sysconf (_SC_PAGESIZE));
            const rlimit memory { now + (rlim_t) memoryBytes, now + (rlim_t) memoryBytes };
            ::setrlimit (RLIMIT_AS, &memory);
        }
        std::fclose (statm);
    }
   #else
    juce::ignoreUnused (memoryBytes);
   #endif
}

int childMain (int argc, char** argv)
{
    if (argc < 6)
        return 64;

    // Gone with the parent: the parent's death kills the child, and a child whose parent is already gone ends.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
    if ((long) ::getppid() != std::atol (argv[5]))
        return 65;

    ::closefrom (childOutput + 1);
    applyLimits (std::atoi (argv[3]), (size_t) std::strtoull (argv[4], nullptr, 10));

    try
    {
        WireHeader header {};
        header.magic = headerMagic;

        auto reader = sampleDecoding::openReader (juce::String::fromUTF8 (argv[2]), RegularFileStream::adopt (0));
        sampleDecoding::Plan plan;
        const auto outcome = reader == nullptr ? Outcome::notAudio : sampleDecoding::plan (*reader, plan);

        header.outcome = (uint32_t) outcome;
        header.rate = plan.rate;
        header.length = plan.length;
        header.frames = plan.frames;
        header.channels = (uint32_t) plan.channels;
        if (! writeAll (childOutput, &header, sizeof (header)))
            return 66;
        if (outcome != Outcome::ok)
            return 0;

        const auto read = sampleDecoding::read (*reader, plan, {}, [] (const float* mono, int n)
        {
            return writeAll (childOutput, mono, sizeof (float) * (size_t) n);
        });
        if (read != Outcome::ok)
            return 67; // no end mark: the parent reports a read failure

        return writeAll (childOutput, &endMagic, sizeof (endMagic)) ? 0 : 66;
    }
    catch (...)
    {
        return 70;
    }
}

// Runs before main in every program that links this file. glibc hands constructors the program's arguments.
__attribute__ ((constructor)) void runDecodeChildWhenAsked (int argc, char** argv, char**)
{
    if (argc >= 2 && argv != nullptr && argv[1] != nullptr && std::strcmp (argv[1], modeArgument) == 0)
        ::_exit (childMain (argc, argv));
}

//==============================================================================
// The parent's side.

// A running child: killed (with everything it started) and waited for unless it has been reaped already.
class Child
{
public:
    explicit Child (pid_t p) : pid (p) {}
    ~Child() { killAndReap(); }

    void killAndReap()
    {
        if (pid <= 0)
            return;
        ::kill (-pid, SIGKILL);
        ::kill (pid, SIGKILL);
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        pid = -1;
    }

    // Waits for the child to end by itself until the deadline or a stop; true when it exited with status 0.
    bool reapCleanExit (Clock::time_point deadline, const sampleDecoding::StopCheck& stop)
    {
        for (;;)
        {
            int status = 0;
            const auto r = ::waitpid (pid, &status, WNOHANG);
            if (r == pid)
            {
                pid = -1;
                return WIFEXITED (status) && WEXITSTATUS (status) == 0;
            }
            if (r < 0 && errno == ECHILD)
            {
                pid = -1; // reaped elsewhere (SIGCHLD ignored): the complete stream has to speak for it
                return true;
            }
            if (r < 0 && errno != EINTR)
                return false;
            if (Clock::now() >= deadline || (stop && stop()))
                return false;
            ::usleep (1000);
        }
    }

    pid_t pid;
};

class FileDescriptor
{
public:
    explicit FileDescriptor (int f = -1) : fd (f) {}
    ~FileDescriptor() { reset(); }
    void reset (int f = -1)
    {
        if (fd >= 0)
            ::close (fd);
        fd = f;
    }
    int fd;
};

enum class Got { all, end, stopped, timedOut, failed };

// Reads exactly size bytes, asking stop every 10 ms and giving up at the deadline.
Got readExactly (int fd, void* dest, size_t size, Clock::time_point deadline, const sampleDecoding::StopCheck& stop)
{
    auto* p = static_cast<char*> (dest);
    size_t got = 0;
    while (got < size)
    {
        if (stop && stop())
            return Got::stopped;
        const auto now = Clock::now();
        if (now >= deadline)
            return Got::timedOut;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now).count();
        pollfd pfd { fd, POLLIN, 0 };
        const int ready = ::poll (&pfd, 1, (int) std::min<long long> (10, std::max<long long> (1, left)));
        if (ready < 0 && errno != EINTR)
            return Got::failed;
        if (ready <= 0)
            continue;

        const auto n = ::read (fd, p + got, size - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return Got::failed;
        if (n == 0)
            return Got::end;
        got += (size_t) n;
    }
    return Got::all;
}

Outcome outcomeOf (Got got) { return got == Got::stopped ? Outcome::cancelled : Outcome::readFailed; }

// Only the outcomes a child may report, with a header that fits them.
bool plausible (const WireHeader& h)
{
    if (h.magic != headerMagic || h.reserved != 0 || h.outcome > (uint32_t) Outcome::readFailed)
        return false;
    if ((Outcome) h.outcome != Outcome::ok)
        return true;
    return std::isfinite (h.rate) && h.rate > 0.0 && h.rate <= sampleDecoding::maxSampleRate && h.length > 1
           && h.channels >= 1 && h.channels <= (uint32_t) sampleDecoding::maxChannels
           && h.frames == sampleDecoding::framesKept (h.rate, h.length);
}

pid_t spawn (const std::vector<std::string>& args, int input, int output)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawnattr_init (&attributes);

    ::posix_spawn_file_actions_adddup2 (&actions, input, 0);
    ::posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2 (&actions, output, childOutput);

    // Its own process group, so that it and anything it starts can be killed together; every signal at its
    // default action and none blocked, whatever the parent's threads have set.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup (&attributes, 0);
    ::posix_spawnattr_setsigmask (&attributes, &none);
    ::posix_spawnattr_setsigdefault (&attributes, &all);

    pid_t pid = -1;
    if (::posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;

    ::posix_spawn_file_actions_destroy (&actions);
    ::posix_spawnattr_destroy (&attributes);
    return pid;
}
} // namespace

Result decode (int fd, const juce::String& formatName, const Options& options, const sampleDecoding::StopCheck& stop)
{
    Result result;
    const auto& limits = options.limits;
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (1, limits.wallMilliseconds));

    // The child's descriptors are moved above the standard ones, so that placing them there never collides.
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return result;
    FileDescriptor readEnd (ends[0]);
    FileDescriptor writeEnd (::fcntl (ends[1], F_DUPFD_CLOEXEC, 10));
    ::close (ends[1]);
    FileDescriptor input (::fcntl (fd, F_DUPFD_CLOEXEC, 10));
    if (writeEnd.fd < 0 || input.fd < 0)
        return result;

    auto args = options.program;
    if (args.empty())
        args = { "/proc/self/exe", modeArgument, formatName.toStdString(), std::to_string (limits.cpuSeconds),
                 std::to_string (limits.memoryBytes), std::to_string ((long) ::getpid()) };

    Child child (spawn (args, input.fd, writeEnd.fd));
    writeEnd.reset();
    input.reset();
    if (child.pid <= 0)
        return result;
    if (options.onStarted)
        options.onStarted (child.pid);

    WireHeader header {};
    const auto got = readExactly (readEnd.fd, &header, sizeof (header), deadline, stop);
    if (got != Got::all)
    {
        result.outcome = outcomeOf (got);
        return result;
    }
    if (! plausible (header))
        return result;

    const auto outcome = (Outcome) header.outcome;
    if (outcome == Outcome::ok)
    {
        result.plan = { header.rate, header.length, header.frames, (int) header.channels };
        try
        {
            result.mono.setSize (1, (int) header.frames);
        }
        catch (...)
        {
            return result;
        }

        const auto frames = readExactly (readEnd.fd, result.mono.getWritePointer (0),
                                         sizeof (float) * (size_t) header.frames, deadline, stop);
        uint32_t mark = 0;
        const auto end = frames == Got::all ? readExactly (readEnd.fd, &mark, sizeof (mark), deadline, stop) : frames;
        if (end != Got::all || mark != endMagic)
        {
            result.outcome = outcomeOf (end);
            return result;
        }
    }

    // Nothing may follow, and the child must end by itself with status 0.
    char extra = 0;
    const auto after = readExactly (readEnd.fd, &extra, 1, deadline, stop);
    if (after != Got::end)
    {
        result.outcome = outcomeOf (after);
        return result;
    }
    if (! child.reapCleanExit (deadline, stop))
    {
        result.outcome = stop && stop() ? Outcome::cancelled : Outcome::readFailed;
        return result;
    }

    result.outcome = outcome;
    return result;
}
} // namespace koband::decodeChild
