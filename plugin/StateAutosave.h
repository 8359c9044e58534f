#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <optional>

#include "plugin/AutosaveWriter.h"

class KobandAudioProcessor;

// Keeping the sound safe between quits: the standalone app writes the processor's state into its settings file
// a short while after each change, so that a crash or a killed process loses at most a few seconds of work.
// A message-thread timer takes a fingerprint of the sound (every parameter's value, the parameter tree's
// properties such as "presetName" and "diceParts", the sample's version and the loaded preset's values) and,
// once changes pause, makes the settings file's bytes there and hands them to a thread that writes the file.
namespace koband::autosave
{
// When to write after a change: once the changes have paused for quietMs, or maxWaitMs after the first change
// not yet written while they go on, so that a long drag still reaches the disk every few seconds.
struct Timing
{
    double quietMs = 1000.0;
    double maxWaitMs = 3000.0;
    int checkEveryMs = 200;
};

// The debounce itself, on a clock and a fingerprint of the sound that its caller gives it.
class Debounce
{
public:
    explicit Debounce (Timing timing = {}) : timing (timing) {}

    // Whether a write is due at nowMs for the sound with this fingerprint.
    bool due (double nowMs, juce::uint64 sound);
    // A write took the sound with this fingerprint to disk.
    void written (juce::uint64 sound);
    // A write failed at nowMs: what the disk holds is as it was, and the sound is tried again once quietMs more
    // have passed.
    void failed (double nowMs);

private:
    Timing timing;
    juce::uint64 writtenSound = 0, lastSeen = 0;
    double firstUnwrittenMs = -1.0, lastChangeMs = -1.0;
};

// A 64-bit fingerprint of everything the processor's state holds: the parameters' values (read from the
// parameters, so an edit counts before the tree takes it in), the properties of the parameter tree's state, the
// sample's version, which moves with every sample loaded or cleared, and the preset manager's baseline (the
// values "modified" compares with, which saving over the current preset's name changes alone). A few hundred
// reads: cheap enough for a timer. Message thread.
juce::uint64 fingerprintOf (KobandAudioProcessor& processor);

// Keeps the sound on disk a short while after each change. Its timer watches the processor's fingerprint; when
// the debounce says so it asks `serialise` for the file's bytes (on the message thread) and hands them to the
// writer, one write at a time. A write counts only once it has succeeded: one that failed is tried again a quiet
// time later. `report` is told how each write went: "Couldn't keep the sound: " and why, or an empty text; told
// at every try, so that a processor the host made meanwhile hears it too. The processor is asked for at every
// check (the standalone host can replace it: "Reset to default state" makes a new one); none means nothing to
// do. The sound as it is when this is made counts as written.
class Autosave : private juce::Timer
{
public:
    Autosave (std::function<KobandAudioProcessor*()> processor, std::function<juce::MemoryBlock()> serialise,
              Writer& writer, std::function<void (const juce::String&)> report, Timing timing = {});
    // A write under way goes on in the writer, which outlives this.
    ~Autosave() override;

    int checks = 0;   // timer checks run so far; for tests
    int writes = 0;   // writes that succeeded
    int failures = 0; // writes that failed

    static constexpr const char* problemPrefix = "Couldn't keep the sound: ";

private:
    void timerCallback() override;
    std::optional<juce::uint64> sound() const;
    void settle (const juce::Result& outcome, double nowMs);

    std::function<KobandAudioProcessor*()> processor;
    std::function<juce::MemoryBlock()> serialise;
    Writer& writer;
    std::function<void (const juce::String&)> report;
    Debounce debounce;
    std::optional<juce::uint64> writing; // the sound handed to the writer, until its outcome is in
};

// The settings file's bytes for these settings: the XML that JUCE's PropertiesFile writes and reads back (a value
// that is XML itself as an element, any other as text). Message thread, as the settings are changed there.
juce::MemoryBlock settingsBytes (juce::PropertySet& settings);

// The standalone host's settings file: ~/.config/Plinq.settings. JUCE never writes it itself (it would do so on
// the message thread, and could race the writer): the app writes it through a Writer, with settingsBytes.
juce::PropertiesFile::Options settingsOptions();
} // namespace koband::autosave
