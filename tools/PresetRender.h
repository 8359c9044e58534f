#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>
#include "engine/SampleData.h"
#include "presets/FactoryPresets.h"
#include "tools/HitMeasures.h"

namespace koband::audition
{
// One factory preset played as a user auditions it: a fresh processor with every parameter at its default,
// the preset's values applied as the preset manager applies them, its embedded sample on layer B (a content
// sample is never there: the sound library is not part of the program), and one note (middle C, velocity
// 100) at 48 kHz, rendered until it has stayed below -100 dBFS for half a second (at most 12 s).
struct Audition
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int velocity = 100;
    static constexpr double maxSeconds = 12.0;
    static constexpr double silentSeconds = 0.5;
    // Silence rendered after the preset is applied and before the note, as between choosing a preset and
    // playing it: stages that were switched on by the preset have settled.
    static constexpr int preRollBlocks = 10;
    static constexpr int blockSize = 512;
};

// The embedded factory sample of that file name, decoded as the sample loader decodes its file; null when no
// embedded sample has that name. Decoded once per name and kept.
SampleData::Ptr embeddedSample (const juce::String& fileName);

// Renders the preset; the processor's output guard runs at its default, as for a user.
juce::AudioBuffer<float> renderPreset (const presets::FactoryPreset& preset);

// Renders and measures.
HitFigures auditionPreset (const presets::FactoryPreset& preset);

// Renders and measures every preset of a list, on up to that many threads at once (each preset on its own
// processor, so the figures do not depend on the order or the number of threads).
std::vector<HitFigures> auditionAll (const std::vector<presets::FactoryPreset>& list, int threads);

// The threads a whole-list audition may use on this machine: up to four.
int auditionThreads();

// Runs work(0) to work(count - 1) on up to that many threads at once.
void inParallel (size_t count, int threads, const std::function<void (size_t)>& work);
} // namespace koband::audition
