#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>

class KobandAudioProcessor;

// What the drag-out handle hands to another application: one hit of the sound exactly as it is dialled,
// rendered by a private offline processor and written as a 24-bit stereo WAV file into the renders folder
// ("Orlam Media"/"Plinq Renders" in the user's documents folder). A click on the handle opens that folder.

// Renders the live processor's current sound (parameters, layer-B sample, solo and tempo) and writes it to a
// new file "Plinq - <preset>.wav" in the renders folder; never overwrites a file. Returns the complete file,
// or an empty file when nothing could be written (a partly written file is deleted, so nothing half-written
// is ever dragged out). Message thread; blocks until the file is complete.
juce::File renderHitToWav (KobandAudioProcessor& live);

// Creates the renders folder when it is missing and shows it in the system's file browser.
void openRendersFolder();

namespace koband::renders
{
inline constexpr int blockSize = 512;
inline constexpr int warmUpBlocks = 8;
inline constexpr float silenceThreshold = 3.1622778e-5f; // -90 dBFS
inline constexpr double fallbackRate = 48000.0;

// The render's lengths in samples at a rate (each truncated toward zero).
struct Lengths
{
    int minimum;  // the render lasts at least this long (latency + 50 ms)
    int silence;  // it ends only after this long at or below the threshold (100 ms)
    int capacity; // the longest render (latency + 12 s)
    int fade;     // the fade-out at the end (3 ms)
};
Lengths lengthsFor (double rate, int latency);

// Runs blocks of 2 x blockSize through `runBlock` until the hit is over or the longest render is reached,
// and returns the hit trimmed to its first and last sample above the threshold, with the fade-out applied;
// at least one frame. The hit is over (tested at block ends) once nothing more of it can sound, as the runner
// answers, and the last 100 ms stayed at or below the threshold. A quiet stretch alone never ends it: an echo
// or the rest of a sample may still come after one.
// The runner renders the next block into `block` and answers whether anything of the hit can still sound.
using BlockRunner = std::function<bool (juce::AudioBuffer<float>& block)>;
juce::AudioBuffer<float> captureHit (const BlockRunner& runBlock, double rate, int latency);

// Scales the last `fadeLength` samples of each channel (or all of them, when fewer) by a linear ramp from
// 1 down to 1/n: the last sample keeps 1/n of its level.
void fadeOut (juce::AudioBuffer<float>& audio, int fadeLength);

// "Plinq - <preset>.wav" ("Hit" for an empty name), made a legal file name.
juce::String fileNameFor (const juce::String& presetName);

// The file a render of that preset goes to in the folder: its own name, or the next free bracketed
// number when that file exists.
juce::File freeFileFor (const juce::File& folder, const juce::String& presetName);

// Writes 24-bit stereo PCM at the rate, checking every write, the stream's status and the file's final
// size. On any failure the partly written file is deleted and false returned.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);

// Shows a folder in the system's file browser. On Linux this runs xdg-open, which reports success even
// where nothing opens, so nothing depends on its answer; tests replace it so no program is launched.
using FolderOpener = std::function<void (const juce::File& folder)>;
FolderOpener& folderOpener();
} // namespace koband::renders
