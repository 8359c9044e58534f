/*
 * Opens a path or takes over an existing descriptor; either way adopt decides by fstat whether a
 * stream is made. The stream then owns the descriptor, keeps its own position for pread, and
 * closes the descriptor when destroyed.
 */
#include "engine/RegularFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace koband
{
std::unique_ptr<RegularFileStream> RegularFileStream::open (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return nullptr;
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return adopt (fd);
}

std::unique_ptr<RegularFileStream> RegularFileStream::adopt (int fd)
{
    struct stat info {};
    // Checked on the open descriptor, not the path, so the answer holds for the very file that
    // will be read.
    if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        if (fd >= 0)
            ::close (fd);
        return nullptr;
    }
    return std::unique_ptr<RegularFileStream> (new RegularFileStream (fd, (juce::int64) info.st_size));
}

RegularFileStream::~RegularFileStream() { ::close (fd); }

bool RegularFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;
    position = newPosition;
    return true;
}

int RegularFileStream::read (void* destBuffer, int maxBytesToRead)
{
    int total = 0;
    auto* dest = static_cast<char*> (destBuffer);
    while (total < maxBytesToRead)
    {
        // Not bounded by size, so bytes appended after opening are read too. An error ends the
        // loop as the end of the file does, and the count so far is returned.
        const auto got = ::pread (fd, dest + total, (size_t) (maxBytesToRead - total), (off_t) position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += (int) got;
        position += got;
    }
    return total;
}
} // namespace koband
