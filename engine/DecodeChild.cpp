#include "engine/DecodeChild.h"
#include "engine/RegularFileStream.h"

#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

// A child whose read fails after its header exits with this plus the outcome.
constexpr int failureStatusBase = 80;

// The outcomes a child may give in its header, and those its exit status may give after it.
bool headerMayReport (Outcome o)
{
    return o == Outcome::ok || o == Outcome::noRate || o == Outcome::noAudio || o == Outcome::readFailed
           || o == Outcome::damaged || o == Outcome::notThisFormat || o == Outcome::unsupported;
}

bool exitMayReport (Outcome o)
{
    return o == Outcome::readFailed || o == Outcome::notNumbers || o == Outcome::beyondAudio
           || o == Outcome::decodeFailed || o == Outcome::ratesDiffer;
}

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

// Past the soft limit a child gets SIGXCPU, past the hard one SIGKILL.
rlimit processorTimeLimit (int cpuSeconds)
{
    const auto cpu = (rlim_t) std::max (1, cpuSeconds);
    return { cpu, cpu + 1 };
}

void applyLimits (int cpuSeconds, size_t memoryBytes)
{
    const rlimit noCore { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCore);

    const auto cpuLimit = processorTimeLimit (cpuSeconds);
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

// The decode itself, in a worker: the sample file is its standard input, the stream goes out on childOutput.
int decodeToStream (const char* formatName, int cpuSeconds, size_t memoryBytes)
{
    applyLimits (cpuSeconds, memoryBytes);

    try
    {
        WireHeader header {};
        header.magic = headerMagic;

        // The program walked this file's header before starting the worker, but the file may have changed
        // since: the worker's own walk decides what its reader sees, and what it refuses is refused here.
        auto opened = sampleDecoding::openReader (juce::String::fromUTF8 (formatName), RegularFileStream::adopt (0));
        sampleDecoding::Plan plan;
        auto outcome = opened.reader == nullptr ? opened.outcome
                                                : sampleDecoding::plan (*opened.reader, plan, opened.soundStart);

        // The frames are decoded whole before the header goes out: a decoder that runs out of file before
        // the length its header promised makes the sample shorter than planned.
        std::vector<float> frames;
        if (outcome == Outcome::ok)
        {
            frames.reserve ((size_t) plan.frames);
            const auto read = sampleDecoding::read (*opened.reader, plan, {}, [&frames] (const float* mono, int n)
            {
                frames.insert (frames.end(), mono, mono + n);
                return true;
            });
            if (read == Outcome::noAudio)
                outcome = read;
            else if (read != Outcome::ok)
                return failureStatusBase + (int) read; // no header: the exit status says why
        }

        header.outcome = (uint32_t) outcome;
        header.rate = plan.rate;
        header.length = plan.length;
        header.frames = plan.frames;
        header.channels = (uint32_t) plan.channels;
        header.flags = plan.restDamaged ? wireRestDamaged : 0;
        if (! writeAll (childOutput, &header, sizeof (header)))
            return 66;
        if (outcome != Outcome::ok)
            return 0;

        if (! writeAll (childOutput, frames.data(), sizeof (float) * frames.size()))
            return 66;
        return writeAll (childOutput, &endMagic, sizeof (endMagic)) ? 0 : 66;
    }
    catch (...)
    {
        return 70;
    }
}

//==============================================================================
// The decode server: this program started once in its decode mode, single-threaded, which forks one worker
// per decode. Starting a program that links FFmpeg costs about 100 ms (its libraries' relocations); forking
// the started server costs about a millisecond.

struct ServerRequest
{
    enum Kind : uint32_t { start = 1, release = 2 };
    uint32_t kind;
    int32_t pid;         // release: the worker
    int32_t kill;        // release: kill it first
    int32_t cpuSeconds;  // start: the limits
    uint64_t memoryBytes;
    char format[64];     // start: the JUCE format name
};

struct ServerReply
{
    int32_t pid;    // start: the worker, or -1
    int32_t status; // release: its wait status, or -1
};

constexpr int serverSocket = 3;

ssize_t receiveWithDescriptors (int socket, void* data, size_t size, int* fds, int maxFds)
{
    iovec io { data, size };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int) * 4)] {};
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    ssize_t n;
    do
        n = ::recvmsg (socket, &message, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);

    int count = 0;
    for (auto* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (&message, c))
    {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const int inMessage = (int) ((c->cmsg_len - CMSG_LEN (0)) / sizeof (int));
        for (int i = 0; i < inMessage; ++i)
        {
            int fd;
            std::memcpy (&fd, CMSG_DATA (c) + i * sizeof (int), sizeof (int));
            if (count < maxFds)
                fds[count++] = fd;
            else
                ::close (fd);
        }
    }
    for (int i = count; i < maxFds; ++i)
        fds[i] = -1;
    return n;
}

bool sendWithDescriptors (int socket, const void* data, size_t size, const int* fds, int count)
{
    iovec io { const_cast<void*> (data), size };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int) * 4)] {};
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    if (count > 0)
    {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE (sizeof (int) * (size_t) count);
        auto* c = CMSG_FIRSTHDR (&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN (sizeof (int) * (size_t) count);
        std::memcpy (CMSG_DATA (c), fds, sizeof (int) * (size_t) count);
    }
    ssize_t n;
    do
        n = ::sendmsg (socket, &message, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == (ssize_t) size;
}

int serverMain()
{
    ::closefrom (serverSocket + 1);
    std::vector<pid_t> workers;

    for (;;)
    {
        ServerRequest request {};
        int fds[2];
        const auto n = receiveWithDescriptors (serverSocket, &request, sizeof (request), fds, 2);
        if (n != (ssize_t) sizeof (request))
        {
            // The program went away (or spoke nonsense): nothing of this server may outlive it.
            for (const auto worker : workers)
                ::kill (worker, SIGKILL);
            for (const auto worker : workers)
                while (::waitpid (worker, nullptr, 0) < 0 && errno == EINTR) {}
            return 0;
        }

        ServerReply reply { -1, -1 };
        if (request.kind == ServerRequest::start && fds[0] >= 0 && fds[1] >= 0)
        {
            request.format[sizeof (request.format) - 1] = 0;
            const pid_t worker = ::fork();
            if (worker == 0)
            {
                ::prctl (PR_SET_PDEATHSIG, SIGKILL);
                ::dup2 (fds[0], 0);
                ::dup2 (fds[1], childOutput);
                ::closefrom (childOutput + 1);
                ::signal (SIGPIPE, SIG_DFL);
                ::_exit (decodeToStream (request.format, request.cpuSeconds, (size_t) request.memoryBytes));
            }
            if (worker > 0)
                workers.push_back (worker);
            reply.pid = worker;
        }
        else if (request.kind == ServerRequest::release
                 && std::find (workers.begin(), workers.end(), request.pid) != workers.end())
        {
            // Only this server's own workers, and each only once: it reaps them, so their ids stay theirs
            // until the program has let go of them.
            if (request.kill != 0)
                ::kill (request.pid, SIGKILL);
            int status = 0;
            pid_t r;
            while ((r = ::waitpid (request.pid, &status, 0)) < 0 && errno == EINTR) {}
            reply.status = r == request.pid ? status : -1;
            workers.erase (std::find (workers.begin(), workers.end(), request.pid));
        }
        for (const int fd : fds)
            if (fd >= 0)
                ::close (fd);

        if (! sendWithDescriptors (serverSocket, &reply, sizeof (reply), nullptr, 0))
            fds[0] = fds[1] = -1; // the next receive sees the program gone
    }
}

// Runs before main in every program that links this file. glibc hands constructors the program's arguments.
__attribute__ ((constructor)) void runDecodeServerWhenAsked (int argc, char** argv, char**)
{
    if (argc == 2 && argv != nullptr && argv[1] != nullptr && std::strcmp (argv[1], modeArgument) == 0)
    {
        ::signal (SIGPIPE, SIG_IGN);
        ::_exit (serverMain());
    }
}

//==============================================================================
// The parent's side.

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

// Only the outcomes a child may report, with a header that fits them.
bool plausible (const WireHeader& h)
{
    if (h.magic != headerMagic || (h.flags & ~wireRestDamaged) != 0 || h.outcome > (uint32_t) Outcome::ratesDiffer
        || ! headerMayReport ((Outcome) h.outcome))
        return false;
    if ((Outcome) h.outcome != Outcome::ok)
        return h.flags == 0;
    // Frames that end where damage begins are all the sound there is: the length is theirs.
    return std::isfinite (h.rate) && h.rate > 0.0 && h.rate <= sampleDecoding::maxSampleRate && h.length > 1
           && h.channels >= 1 && h.channels <= (uint32_t) sampleDecoding::maxChannels
           && h.frames == sampleDecoding::framesKept (h.rate, h.length)
           && ((h.flags & wireRestDamaged) == 0 || h.frames == h.length);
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

    if (input >= 0)
        ::posix_spawn_file_actions_adddup2 (&actions, input, 0);
    else
        ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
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

// The program's side of the decode server: started on first use, started again when it has gone, ended
// with the program (it ends itself when the program's end of the socket closes).
class Server
{
public:
    ~Server() { stop(); }

    // A new worker decoding the file at fileFd into streamFd; -1 when none could be started.
    pid_t start (int fileFd, int streamFd, const juce::String& formatName, const Limits& limits)
    {
        ServerRequest request {};
        request.kind = ServerRequest::start;
        request.cpuSeconds = limits.cpuSeconds;
        request.memoryBytes = limits.memoryBytes;
        const auto format = formatName.toStdString();
        if (format.size() >= sizeof (request.format))
            return -1;
        std::memcpy (request.format, format.c_str(), format.size() + 1);

        const int fds[2] = { fileFd, streamFd };
        const std::lock_guard<std::mutex> lock (mutex);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            ServerReply reply {};
            if (running() && exchange (request, fds, 2, reply))
                return reply.pid;
            stop();
        }
        return -1;
    }

    // Lets go of a worker: killed first when asked, then reaped. Its wait status, or -1.
    int release (pid_t worker, bool kill)
    {
        ServerRequest request {};
        request.kind = ServerRequest::release;
        request.pid = worker;
        request.kill = kill ? 1 : 0;
        ServerReply reply {};
        const std::lock_guard<std::mutex> lock (mutex);
        if (socket < 0 || ! exchange (request, nullptr, 0, reply))
            return -1; // the server is gone, and its workers with it
        return reply.status;
    }

private:
    bool running()
    {
        if (socket >= 0)
            return true;
        int ends[2];
        if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        const int theirs = ::fcntl (ends[1], F_DUPFD_CLOEXEC, 10);
        ::close (ends[1]);
        pid = theirs >= 0 ? spawn ({ "/proc/self/exe", modeArgument }, -1, theirs) : -1;
        if (theirs >= 0)
            ::close (theirs);
        if (pid <= 0)
        {
            ::close (ends[0]);
            return false;
        }
        socket = ends[0];
        return true;
    }

    bool exchange (const ServerRequest& request, const int* fds, int count, ServerReply& reply)
    {
        int none[1];
        return sendWithDescriptors (socket, &request, sizeof (request), fds, count)
               && receiveWithDescriptors (socket, &reply, sizeof (reply), none, 0) == (ssize_t) sizeof (reply);
    }

    void stop()
    {
        if (socket >= 0)
            ::close (socket);
        socket = -1;
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
        pid = -1;
    }

    std::mutex mutex;
    int socket = -1;
    pid_t pid = -1;
};

Server& server()
{
    static Server instance;
    return instance;
}

// A running worker or stand-in child, ended and reaped however the decode ends.
class Running
{
public:
    Running (pid_t p, bool served) : pid (p), viaServer (served) {}
    ~Running() { abandon(); }

    // Once its stream has ended: waits for the child to end by itself until the deadline or a stop, and
    // gives its wait status, or -1 when it did not end (it is then left to abandon). A child reaped
    // elsewhere (SIGCHLD ignored) counts as one that exited with status 0.
    int waitForEnd (Clock::time_point deadline, const sampleDecoding::StopCheck& stop)
    {
        if (viaServer)
        {
            // The stream has ended, so the worker has ended or is ending.
            const int status = server().release (pid, false);
            pid = -1;
            return status;
        }
        for (;;)
        {
            int status = 0;
            const auto r = ::waitpid (pid, &status, WNOHANG);
            if (r == pid)
            {
                pid = -1;
                return status;
            }
            if (r < 0 && errno == ECHILD)
            {
                pid = -1;
                return 0;
            }
            if (r < 0 && errno != EINTR)
                return -1;
            if (Clock::now() >= deadline || (stop && stop()))
                return -1;
            ::usleep (1000);
        }
    }

    void abandon()
    {
        if (pid <= 0)
            return;
        if (viaServer)
        {
            server().release (pid, true);
        }
        else
        {
            ::kill (-pid, SIGKILL);
            ::kill (pid, SIGKILL);
            while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
        pid = -1;
    }

    pid_t pid;
    const bool viaServer;
};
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

    const bool served = options.program.empty();
    Running child (served ? server().start (input.fd, writeEnd.fd, formatName, limits)
                          : spawn (options.program, input.fd, writeEnd.fd),
                   served);
    writeEnd.reset();
    input.reset();
    if (child.pid <= 0)
        return result;
    if (! served)
    {
        // A stand-in runs under the worker's processor-time limit too.
        const auto cpuLimit = processorTimeLimit (limits.cpuSeconds);
        ::prlimit (child.pid, RLIMIT_CPU, &cpuLimit, nullptr);
    }
    if (options.onStarted)
        options.onStarted (child.pid);

    // Why a stream that stopped short stopped: asked to, or the child's exit status after it ended early
    // (a read that failed, values that are not audio); a crash, a hang or a broken stream is the decoder's
    // breakdown.
    auto stoppedShort = [&] (Got got)
    {
        if (got == Got::stopped)
            return Outcome::cancelled;
        if (got == Got::end)
        {
            const int status = child.waitForEnd (deadline, stop);
            if (status >= 0 && WIFEXITED (status) && exitMayReport ((Outcome) (WEXITSTATUS (status) - failureStatusBase)))
                return (Outcome) (WEXITSTATUS (status) - failureStatusBase);
            if (stop && stop())
                return Outcome::cancelled;
        }
        return Outcome::decodeFailed;
    };

    WireHeader header {};
    const auto got = readExactly (readEnd.fd, &header, sizeof (header), deadline, stop);
    if (got != Got::all)
    {
        result.outcome = stoppedShort (got);
        return result;
    }
    if (! plausible (header))
    {
        result.outcome = Outcome::decodeFailed;
        return result;
    }

    const auto outcome = (Outcome) header.outcome;
    if (outcome == Outcome::ok)
    {
        result.plan = { header.rate, header.length, header.frames, (int) header.channels,
                        (header.flags & wireRestDamaged) != 0 };
        try
        {
            result.mono.setSize (1, (int) header.frames);
        }
        catch (...)
        {
            result.outcome = Outcome::decodeFailed;
            return result;
        }

        const auto frames = readExactly (readEnd.fd, result.mono.getWritePointer (0),
                                         sizeof (float) * (size_t) header.frames, deadline, stop);
        uint32_t mark = 0;
        const auto end = frames == Got::all ? readExactly (readEnd.fd, &mark, sizeof (mark), deadline, stop) : frames;
        if (end != Got::all)
        {
            result.outcome = stoppedShort (end);
            return result;
        }
        if (mark != endMagic)
        {
            result.outcome = Outcome::decodeFailed;
            return result;
        }
    }

    // Nothing may follow, and the child must end by itself with status 0.
    char extra = 0;
    const auto after = readExactly (readEnd.fd, &extra, 1, deadline, stop);
    if (after != Got::end)
    {
        result.outcome = after == Got::stopped ? Outcome::cancelled : Outcome::decodeFailed;
        return result;
    }
    const int status = child.waitForEnd (deadline, stop);
    if (status < 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        result.outcome = stop && stop() ? Outcome::cancelled : Outcome::decodeFailed;
        return result;
    }

    result.outcome = outcome;
    return result;
}
} // namespace koband::decodeChild
