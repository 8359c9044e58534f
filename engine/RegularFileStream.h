#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace koband
{
// An input stream over a regular file, read with pread so that its position is its own. Opening never
// blocks: a FIFO or a device with an audio file's name is refused instead of waiting for a writer or
// reading forever.
class RegularFileStream : public juce::InputStream
{
public:
    // Null when the path is not a regular file (links are followed) or cannot be opened.
    static std::unique_ptr<RegularFileStream> open (const juce::File& file);
    // Takes over an open descriptor; null (and the descriptor closed) when it is not a regular file.
    static std::unique_ptr<RegularFileStream> adopt (int fd);

    ~RegularFileStream() override;

    int getDescriptor() const noexcept { return fd; }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destBuffer, int maxBytesToRead) override;

private:
    RegularFileStream (int f, juce::int64 s) : fd (f), size (s) {}

    int fd;
    juce::int64 size;
    juce::int64 position = 0;
};
} // namespace koband
