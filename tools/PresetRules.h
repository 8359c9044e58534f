#pragma once

#include "presets/FactoryPresets.h"
#include "tools/HitMeasures.h"
#include "tools/PresetRender.h"

#include <functional>
#include <vector>

namespace koband::audition
{
// What a factory preset's name promises a listener, and the rules its rendered hit must keep: matched levels
// per kind of sound with true-peak headroom, tone words that order the brightness within a category, punchy
// presets with a clear transient, half-open hats that ring shorter than open ones, open hats and cymbals that
// ring on, no abrupt ends, a centred stereo balance, and no two presets that sound alike. The generator aims its
// presets at these targets and the tests hold the shipped list to them.

// The kind of sound, read from the name's noun (the words after the first): its last word, with
// "Foot Splash" a hat. A noun this table does not know is a metal.
enum class Sound
{
    hat,    // Hat, Closed, Chick, Open, Sizzle, Foot Splash
    ride,   // Ride
    crash,  // Crash, Splash, China, Swell, Wash
    metal,  // bells, clangs and everything else
    shaker, // Shaker, Egg, Cabasa, Maraca
    tick    // Tick, Click, Glitch, Zap
};

// The brightness a name's first word promises: the dark, warm and round words and the body words "Thick"
// and "Heavy" promise a darker sound, the bright and sharp words a brighter one; the others (punchy, crisp)
// promise no brightness.
enum class ToneWord
{
    dark,
    neutral,
    bright
};

Sound soundOf (const juce::String& name);
ToneWord toneWordOf (const juce::String& name);
const char* nameOf (Sound sound);

bool isPunchy (const juce::String& name);   // first word "Punchy"
bool isHalfOpen (const juce::String& name); // a "Half Open" hat
bool isOpenHat (const juce::String& name);  // an open hat named so ("Open", "Open Hat", "Trap Open", ...)
// A sound that lets its metal ring on: every preset of the "Open" and "Crashes & Washes" categories but the
// half-open hats, and an open hat wherever it stands.
bool ringsOn (const presets::FactoryPreset& preset);

namespace rules
{
// Loudest 50 ms of hats, cymbals and metals; ticks and shakers sit a fixed step lower.
constexpr double loudTargetDb = -24.0;
constexpr double quietOffsetDb = -6.0;
constexpr double levelWindowDb = 3.0;
// True peak at most this far below full scale.
constexpr double headroomDb = 1.0;
// Within a category and kind of sound, the bright-named presets' median centroid is at least this factor
// (about a third of an octave) above the dark-named presets' median, every dark-named preset lies below the
// bright-named median and every bright-named one above the dark-named median.
constexpr double toneMargin = 1.25;
// A punchy preset's transient stands at least this far above its body, and at least as far as its group's
// median (the median counted up to punchyMedianCapDb: a group of hits without a body asks no more than that).
constexpr double punchyMinDb = 10.0;
constexpr double punchyMedianCapDb = 30.0;
constexpr double balanceDb = 0.5;
// A sound that rings on (ringsOn) rings at least this long (within 40 dB of its loudest 10 ms): shorter, an open
// hat or a cymbal sounds choked, like the half-open hats (which ring about 160 to 200 ms).
constexpr double ringsOnMinMs = 220.0;
// Every two presets that play without the sound library (every preset but the content presets) stand at least
// this far apart on soundDistanceDb: their envelopes and third-octave spectra, as far as a listener hears them
// (within 30 dB of their loudest), differ by 3 dB on average, about three times the smallest change of level a
// listener hears. Two presets closer than that are one sound under two names.
constexpr double distinctDb = 3.0;
// The generator moves its presets a little further apart than that, so that a change of the engine's sound far
// below hearing leaves the list inside the rule.
constexpr double distinctMarginDb = 0.1;
} // namespace rules

double levelTargetDb (Sound sound);

// Presets whose level the list does not set: content presets (their sound is the library's, which is not part
// of the program) and the three presets whose values are fixed, "Init" (no values at all), "Core Hat" and
// "Dark Closed". ("Dark Closed" lands inside its window all the same.)
bool hasFixedLevel (const presets::FactoryPreset& preset);

struct Failure
{
    juce::String rule;   // "level", "peak", "tone", "punchy", "half open", "ring", "abrupt end", "balance",
                         // "distinct"
    juce::String preset; // the preset, or the group for a rule on medians
    juce::String detail; // the figures that broke it
    juce::String other;  // for "distinct": the earlier preset that it sounds like
};

// Judges every preset of a list by its figures (in list order); two presets closer than distinctDb sound alike.
std::vector<Failure> judge (const std::vector<presets::FactoryPreset>& list, const std::vector<HitFigures>& figures,
                            double distinctDb = rules::distinctDb);

// The "output" value (dB, on a 0.1 dB grid) that brings a preset to its level target while keeping 0.5 dB
// more true-peak headroom than the rule asks, found by rendering; and the figures at that value. A preset with
// a fixed level, or a silent one, keeps its value; a content preset is not even rendered.
struct Fitted
{
    double outputDb = 0.0;
    bool rendered = false;
    HitFigures figures;
};

// How a preset's figures are found: by rendering it (auditionPreset), or from an earlier rendering.
using Auditioner = std::function<HitFigures (const presets::FactoryPreset&)>;

Fitted fitLevel (const presets::FactoryPreset& preset, const Auditioner& audition = auditionPreset);
// Whether the fit set the preset's level, and the preset as the fit last played it (with that level).
bool levelWasFitted (const presets::FactoryPreset& preset, const Fitted& fit);
presets::FactoryPreset fittedPreset (const presets::FactoryPreset& preset, const Fitted& fit);
std::vector<Fitted> fitAll (const std::vector<presets::FactoryPreset>& list, int threads,
                            const Auditioner& audition = auditionPreset);
} // namespace koband::audition
