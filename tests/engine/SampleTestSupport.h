#pragma once

#include "plugin/PluginProcessor.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>
#include <vector>

// Small helpers shared by the sample loading, hand-over and state tests: audio files written on the spot,
// and a way to wait until the processor's loader has served every request made so far.
namespace sampletest
{
using Signal = std::function<float (int channel, int frame)>;

// Writes an audio file through one of JUCE's writers; float WAV keeps every value exactly.
inline juce::File writeAudio (juce::AudioFormat& format, const juce::File& file, double rate, int channels,
                              int frames, const Signal& signal, int bits = 16)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();

    juce::AudioBuffer<float> buffer (channels, std::max (1, frames));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, signal (ch, i));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

inline juce::File writeWav (const juce::File& file, double rate, int channels, int frames, const Signal& signal,
                            int bits = 32)
{
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, rate, channels, frames, signal, bits);
}

inline Signal sine (double hz, double rate, float amplitude = 0.5f)
{
    return [=] (int, int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };
}

inline Signal constant (float value)
{
    return [=] (int, int) { return value; };
}

// Queues a marker job behind every request made so far; the pool's one thread serves jobs in order.
inline bool waitForLoader (KobandAudioProcessor& processor)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    processor.loaderPool.addJob ([done] { done->signal(); });
    return done->wait (120000);
}

inline KobandAudioProcessor::SampleStatus statusOf (KobandAudioProcessor& processor)
{
    const juce::ScopedLock sl (processor.sampleMutex);
    return processor.sampleStatus;
}

inline koband::SampleData::Ptr currentOf (KobandAudioProcessor& processor)
{
    const juce::ScopedLock sl (processor.sampleMutex);
    return processor.currentSample;
}

inline juce::String pathOf (KobandAudioProcessor& processor)
{
    const juce::ScopedLock sl (processor.sampleMutex);
    return processor.samplePath;
}

// Frequency of a signal from its rising zero crossings, over samples [from, to).
inline double zeroCrossingHz (const float* x, int from, int to, double rate)
{
    int first = -1, last = -1, count = 0;
    for (int i = std::max (from, 1); i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    }
    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

inline double rms (const float* x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt (sum / (to - from)) : 0.0;
}
} // namespace sampletest
