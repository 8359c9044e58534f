#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport
{
// Makes every file write past `bytes` fail as on a full disk (EFBIG; the signal is ignored), for the
// lifetime of the object.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace testsupport
