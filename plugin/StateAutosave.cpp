/*
 * Turns a changing sound into occasional settings writes. Each timer check hashes the processor's
 * state, lets the debounce decide whether that hash is due, and then serialises the settings and
 * posts the bytes to the writer. The outcome is collected on a later check and fed back to the
 * debounce as written or failed. No second write is posted until that outcome is in.
 */
#include "plugin/StateAutosave.h"
#include "plugin/PluginProcessor.h"

#include <cstring>

namespace koband::autosave
{
bool Debounce::due (double nowMs, juce::uint64 sound)
{
    // A sound changed and then put back before its write matches the disk again, so the pending
    // change is dropped.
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
        // Only the first unwritten change sets this; -1 means none is waiting. With the default
        // timing, a drag that starts at 0 ms and changes at every check keeps resetting the quiet
        // time, but falls due at 3000 ms.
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

void Debounce::failed (double nowMs)
{
    // Restarting both clocks holds the retry back a full quiet time; otherwise an overdue maximum
    // wait would trigger one at every check.
    lastChangeMs = firstUnwrittenMs = nowMs;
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

    // The terminating zero is hashed too, so that "ab" then "c" differs from "a" then "bc".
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

    const auto& baseline = processor.presetManager.baseline;
    hash.add (baseline.size());
    for (const float value : baseline)
        hash.add (value);
    return hash.value;
}

Autosave::Autosave (std::function<KobandAudioProcessor*()> processorNow, std::function<juce::MemoryBlock()> bytesNow,
                    Writer& writerToUse, std::function<void (const juce::String&)> reportTo, Timing timing)
    : processor (std::move (processorNow)),
      serialise (std::move (bytesNow)),
      writer (writerToUse),
      report (std::move (reportTo)),
      debounce (timing)
{
    // Without a processor yet, writtenSound stays 0, so one that appears later counts as a change.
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
    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    if (writing.has_value())
    {
        const auto outcome = writer.takeOutcome();
        // Changes made during a write are not lost: the first check after its outcome compares the
        // current sound with the one written.
        if (! outcome.has_value())
            return;
        settle (*outcome, nowMs);
    }

    const auto now = sound();
    if (! now || ! debounce.due (nowMs, *now))
        return;
    writer.post (serialise ? serialise() : juce::MemoryBlock());
    // The hash was taken before the bytes, so a change slipping in between differs from it and
    // causes another write.
    writing = *now;
}

void Autosave::settle (const juce::Result& outcome, double nowMs)
{
    const auto sound = *writing;
    writing.reset();
    if (outcome.wasOk())
    {
        ++writes;
        debounce.written (sound);
        if (report)
            report ({});
    }
    else
    {
        ++failures;
        debounce.failed (nowMs);
        if (report)
            report (problemPrefix + outcome.getErrorMessage());
    }
}

juce::MemoryBlock settingsBytes (juce::PropertySet& settings)
{
    juce::XmlElement document ("PROPERTIES");
    {
        const juce::ScopedLock sl (settings.getLock());
        const auto& values = settings.getAllProperties();
        for (int i = 0; i < values.size(); ++i)
        {
            auto* element = document.createNewChildElement ("VALUE");
            element->setAttribute ("name", values.getAllKeys()[i]);
            // A value that is XML itself (the audio set-up) is kept as an element, as JUCE reads it back.
            if (auto xml = juce::parseXML (values.getAllValues()[i]))
                element->addChildElement (xml.release());
            else
                element->setAttribute ("val", values.getAllValues()[i]);
        }
    }
    juce::MemoryBlock bytes;
    {
        // The stream must end before the block is returned, because it trims the block to the size
        // written.
        juce::MemoryOutputStream out (bytes, false);
        document.writeTo (out);
    }
    return bytes;
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Plinq";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace koband::autosave
