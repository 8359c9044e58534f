#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <optional>

class KobandAudioProcessor;

// Keeping the sound safe between quits: the standalone app writes the processor's state into its settings file
// a short while after each change, so that a crash or a killed process loses at most a few seconds of work.
// A message-thread timer takes a fingerprint of the sound (every parameter's value, the parameter tree's
// properties such as "presetName" and "diceParts", and the sample's version) and writes once changes pause.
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
    // A write took the sound with this fingerprint.
    void written (juce::uint64 sound);

private:
    Timing timing;
    juce::uint64 writtenSound = 0, lastSeen = 0;
    double firstUnwrittenMs = -1.0, lastChangeMs = -1.0;
};

// A 64-bit fingerprint of everything the processor's state holds: the parameters' values (read from the
// parameters, so an edit counts before the tree takes it in), the properties of the parameter tree's state and
// the sample's version, which moves with every sample loaded or cleared. About a hundred atomic reads: cheap
// enough for a timer. Message thread.
juce::uint64 fingerprintOf (KobandAudioProcessor& processor);

// Calls `write` on the message thread when the debounce says so. The processor is asked for at every check
// (the standalone host can replace it: "Reset to default state" makes a new one); none means nothing to do.
// The sound as it is when this is made counts as written.
class Autosave : private juce::Timer
{
public:
    Autosave (std::function<KobandAudioProcessor*()> processor, std::function<void()> write, Timing timing = {});
    ~Autosave() override;

    int checks = 0; // timer checks run so far; for tests
    int writes = 0; // writes made so far

private:
    void timerCallback() override;
    std::optional<juce::uint64> sound() const;

    std::function<KobandAudioProcessor*()> processor;
    std::function<void()> write;
    Debounce debounce;
};

// The standalone host's settings file: ~/.config/Plinq.settings, written whole to a temporary file that then
// replaces it, so that a process killed while writing leaves the previous file, never a part of one.
juce::PropertiesFile::Options settingsOptions();
} // namespace koband::autosave
