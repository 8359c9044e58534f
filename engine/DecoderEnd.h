#pragma once

#include <juce_core/juce_core.h>

namespace koband
{
// A reader of compressed audio, or its input, that can tell when its decoder has used up the file. A header
// may promise more frames than the file holds (a damaged or cut-off file, or one that lies); the readers
// give silence for the frames they cannot decode, and that silence is not the file's sound.
class DecoderEnd
{
public:
    virtual ~DecoderEnd() = default;

    // True once the decoder has wanted more of the file than there is: what the reader gives from then on
    // may be made up.
    virtual bool hasRunDry() const noexcept = 0;

    // The first frame the reader made up, when it knows it exactly; -1 when it does not.
    virtual juce::int64 firstMadeUpFrame() const noexcept { return -1; }
};
} // namespace koband
