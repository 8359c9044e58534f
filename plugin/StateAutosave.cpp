#include "plugin/StateAutosave.h"
#include "plugin/PluginProcessor.h"

#include <cstring>

namespace koband::autosave
{
bool Debounce::due (double nowMs, juce::uint64 sound)
{
    if (sound == writtenSound)
    {
        lastSeen = sound;
        firstUnwrittenMs = -1.0;
        return false;
    }
    if (sound != lastSeen)
    {
        lastSeen = sound;
        lastChangeMs = nowMs;
        if (firstUnwrittenMs < 0.0)
            firstUnwrittenMs = nowMs;
    }
    return nowMs - lastChangeMs >= timing.quietMs || nowMs - firstUnwrittenMs >= timing.maxWaitMs;
}

void Debounce::written (juce::uint64 sound)
{
    writtenSound = lastSeen = sound;
    firstUnwrittenMs = -1.0;
}

namespace
{
// FNV-1a over 64 bits.
struct Hash
{
    juce::uint64 value = 14695981039346656037ull;

    void add (const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const juce::uint8*> (data)[i]) * 1099511628211ull;
    }

    template <typename T>
    void add (T v)
    {
        add (&v, sizeof (v));
    }

    void add (const juce::String& text) { add (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); }
};
} // namespace

juce::uint64 fingerprintOf (KobandAudioProcessor& processor)
{
    Hash hash;
    for (auto* param : processor.getParameters())
        hash.add (param->getValue());

    const auto& state = processor.apvts.state;
    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto name = state.getPropertyName (i);
        hash.add (name.toString());
        hash.add (state[name].toString());
    }
    hash.add (processor.sampleVersion.load());
    return hash.value;
}

Autosave::Autosave (std::function<KobandAudioProcessor*()> processorNow, std::function<void()> writeSound, Timing timing)
    : processor (std::move (processorNow)), write (std::move (writeSound)), debounce (timing)
{
    if (const auto now = sound())
        debounce.written (*now);
    startTimer (timing.checkEveryMs);
}

Autosave::~Autosave() { stopTimer(); }

std::optional<juce::uint64> Autosave::sound() const
{
    if (auto* p = processor ? processor() : nullptr)
        return fingerprintOf (*p);
    return std::nullopt;
}

void Autosave::timerCallback()
{
    ++checks;
    const auto now = sound();
    if (! now || ! debounce.due (juce::Time::getMillisecondCounterHiRes(), *now))
        return;
    if (write)
        write();
    ++writes;
    debounce.written (*now);
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Plinq";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}
} // namespace koband::autosave
