/*
 * Plays one note of a factory preset through a processor built for that preset alone, records it
 * until it has died away, and hands the recording to the hit measurement. A whole list runs
 * through a small worker pool in which each thread takes the next free index and fills that
 * index's slot. The renders share the cache of decoded samples, which a mutex guards.
 */
#include "tools/PresetRender.h"

#include "engine/SampleLoader.h"
#include "plugin/PluginProcessor.h"

#if PLINQ_HAS_KobandSamples
 #include "KobandSamples.h"
#endif

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace koband::audition
{
SampleData::Ptr embeddedSample (const juce::String& fileName)
{
    static std::mutex lock;
    static std::map<juce::String, SampleData::Ptr> decoded;

    // The lock is held through decoding as well, so two threads that want the same name decode it
    // once, the second waiting for the first.
    const std::lock_guard<std::mutex> guard (lock);
    if (auto found = decoded.find (fileName); found != decoded.end())
        return found->second;

    SampleData::Ptr sample;
#if PLINQ_HAS_KobandSamples
    for (int i = 0; i < KobandSamples::namedResourceListSize && sample == nullptr; ++i)
    {
        const auto* resource = KobandSamples::namedResourceList[i];
        const auto* original = KobandSamples::getNamedResourceOriginalFilename (resource);
        if (original == nullptr || fileName != juce::String::fromUTF8 (original))
            continue;

        int size = 0;
        const auto* data = KobandSamples::getNamedResource (resource, size);
        juce::WavAudioFormat wav;
        // The stream reads the embedded bytes in place (false: no copy). The reader owns the
        // stream once it opens; the final true has the stream deleted if opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        if (reader != nullptr)
            sample = SampleLoader::read (*reader, juce::File ("/factory").getChildFile (fileName)).sample;
    }
#endif
    // A null result is stored too, so a name without a sample is searched for once.
    decoded[fileName] = sample;
    return sample;
}

juce::AudioBuffer<float> renderPreset (const presets::FactoryPreset& preset)
{
    KobandAudioProcessor processor;

    // Every parameter to its default, the user's own set-up (output guard, piano keys) included, so that no
    // default preset on this machine can colour the figures; then the preset as the preset manager applies it.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // Must follow the reset to defaults, which would otherwise overwrite the preset's values.
    for (const auto& [id, value] : preset.values)
        processor.presetManager.setReal (id, value);

    if (preset.content.isEmpty() && preset.sample.isNotEmpty())
        if (auto sample = embeddedSample (preset.sample))
            processor.publishSample (sample, sample->path, { preset.sample, {}, false });

    constexpr int blockSize = Audition::blockSize;
    processor.prepareToPlay (Audition::sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    // Ten blocks of 512 samples are 5120 samples, about 107 ms at 48 kHz.
    for (int i = 0; i < Audition::preRollBlocks; ++i)
    {
        juce::MidiBuffer none;
        processor.processBlock (block, none);
    }

    const int maxLength = (int) (Audition::maxSeconds * Audition::sampleRate);
    const int quietNeeded = (int) (Audition::silentSeconds * Audition::sampleRate);
    const float silence = (float) std::pow (10.0, measure::silenceDb / 20.0);

    juce::AudioBuffer<float> out (2, (int) Audition::sampleRate);
    int length = 0, quiet = 0, lastAudible = 0;
    // Silence is counted in whole blocks: half a second is 24000 samples, so the loop ends after
    // 47 quiet blocks in a row (24064 samples).
    while (length < maxLength && (length == 0 || quiet < quietNeeded))
    {
        juce::MidiBuffer midi;
        // The note starts on the first sample of the first recorded block; no note-off follows.
        if (length == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) Audition::velocity), 0);
        processor.processBlock (block, midi);

        const int n = std::min (blockSize, maxLength - length);
        // Doubles the buffer up to the 12 s limit, keeping what is recorded. The added part is not
        // cleared, which is harmless because the final cut never reaches past the recorded length.
        if (length + n > out.getNumSamples())
            out.setSize (2, std::min (maxLength, out.getNumSamples() * 2), true, false, true);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, length, block, ch, 0, n);

        if (block.getMagnitude (0, n) >= silence)
        {
            quiet = 0;
            lastAudible = length + n;
        }
        else
        {
            quiet += n;
        }
        length += n;
    }

    // Keep 100 ms of the silence after the hit, so that its end can be judged.
    out.setSize (2, std::min (length, lastAudible + (int) (0.1 * Audition::sampleRate)), true);
    return out;
}

HitFigures auditionPreset (const presets::FactoryPreset& preset)
{
    const auto hit = renderPreset (preset);
    return measureHit (hit.getReadPointer (0), hit.getReadPointer (1), hit.getNumSamples(), Audition::sampleRate);
}

// Returns when all the work is done. Calls overlap, so work must be thread-safe, and it must not
// let an exception out: one leaving a std::thread ends the program.
void inParallel (size_t count, int threads, const std::function<void (size_t)>& work)
{
    std::atomic<size_t> next { 0 };
    auto run = [&]
    {
        // The atomic post-increment gives each index to exactly one thread, and a slow item holds
        // up only its own thread.
        for (size_t i = next++; i < count; i = next++)
            work (i);
    };

    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread works too: 4 threads means 3 started here, and 0 or
    // less leaves the caller alone.
    for (int t = 1; t < std::max (1, threads); ++t)
        workers.emplace_back (run);
    run();
    for (auto& w : workers)
        w.join();
}

std::vector<HitFigures> auditionAll (const std::vector<presets::FactoryPreset>& list, int threads)
{
    // Sized before the threads start, so each writes its own element without a lock and the
    // results keep list order.
    std::vector<HitFigures> figures (list.size());
    inParallel (list.size(), threads, [&] (size_t i) { figures[i] = auditionPreset (list[i]); });
    return figures;
}

int auditionThreads()
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and
    // turns 16 into 4.
    return (int) std::clamp (std::thread::hardware_concurrency(), 1u, 4u);
}
} // namespace koband::audition
