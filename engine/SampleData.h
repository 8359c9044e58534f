#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace koband
{
// A loaded layer-B sample: the mono mix of the decoded frames. Immutable once published and shared by
// reference count; the last reference is never dropped on the audio thread.
struct SampleData : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<SampleData>;

    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    juce::String path;
    bool truncated = false;
    bool restDamaged = false; // the file goes on past the frames, damaged
};
} // namespace koband
