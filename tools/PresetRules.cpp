/*
 * Reads a kind of sound and a tone word out of each preset's name, and uses them to pick the
 * limits that its measured figures are held to. The judging goes from single presets to groups of
 * one category and kind, then to half-open against open hats, and last to every pair of sounding
 * presets. The level fitting works the other way round, rendering a preset repeatedly through the
 * given auditioner and moving its output value towards the target. Both take that target from the
 * same function, so a fitted level is aimed at the centre of the window it is judged by.
 */
#include "tools/PresetRules.h"
#include "tools/PresetRender.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace koband::audition
{
namespace
{
// A name without a space has an empty noun and is all first word: "Init" gives "" here and "Init"
// below.
juce::String nounOf (const juce::String& name) { return name.fromFirstOccurrenceOf (" ", false, false); }
juce::String firstWordOf (const juce::String& name) { return name.upToFirstOccurrenceOf (" ", false, false); }

// Compares whole words, case included.
bool isAnyOf (const juce::String& word, std::initializer_list<const char*> words)
{
    return std::any_of (words.begin(), words.end(), [&] (const char* w) { return word == w; });
}

juce::String dB (double v) { return juce::String (v, 1) + " dB"; }

double presetOutput (const presets::FactoryPreset& preset)
{
    // The first "output" entry counts, the same one that withOutput replaces; a preset without one
    // is taken to play at 0 dB.
    for (const auto& [id, value] : preset.values)
        if (id == "output")
            return value;
    return 0.0;
}

// Works on its own copy, so the caller's list stays as it was. An existing entry is overwritten in
// place; otherwise one is appended.
presets::FactoryPreset withOutput (presets::FactoryPreset preset, double outputDb)
{
    for (auto& [id, value] : preset.values)
        if (id == "output")
        {
            value = (float) outputDb;
            return preset;
        }
    preset.values.emplace_back ("output", (float) outputDb);
    return preset;
}
} // namespace

Sound soundOf (const juce::String& name)
{
    // "Foot Splash" has to be tested before the last word is looked at, since "Splash" alone would
    // make it a crash.
    const auto noun = nounOf (name);
    if (noun.endsWith ("Foot Splash"))
        return Sound::hat;

    // Gives the whole noun when it is a single word: "Dark Closed" has the noun "Closed" and is a
    // hat, while "Bright Trap Open" is decided by "Open".
    const auto last = noun.fromLastOccurrenceOf (" ", false, false);
    if (isAnyOf (last, { "Tick", "Click", "Glitch", "Zap" }))
        return Sound::tick;
    if (isAnyOf (last, { "Shaker", "Egg", "Cabasa", "Maraca" }))
        return Sound::shaker;
    if (isAnyOf (last, { "Hat", "Closed", "Chick", "Open", "Sizzle" }))
        return Sound::hat;
    if (last == "Ride")
        return Sound::ride;
    if (isAnyOf (last, { "Crash", "Splash", "China", "Swell", "Wash" }))
        return Sound::crash;
    return Sound::metal;
}

ToneWord toneWordOf (const juce::String& name)
{
    // Tone words further along the name do not count.
    const auto word = firstWordOf (name);
    if (isAnyOf (word, { "Dark", "Dusty", "Smoky", "Velvet", "Muted", "Shadow", "Deep",          // dark
                         "Warm", "Mellow", "Soft", "Amber", "Cosy", "Gentle", "Honey",           // warm
                         "Round", "Smooth", "Plush", "Rounded", "Full", "Satin", "Creamy",      // round
                         "Thick", "Heavy" }))                                                    // body
        return ToneWord::dark;
    if (isAnyOf (word, { "Bright", "Shiny", "Airy", "Silver", "Glossy", "Sparkle", "Light",      // bright
                         "Sharp", "Glassy", "Cutting", "Brittle", "Icy", "Thin", "Steely" }))    // sharp
        return ToneWord::bright;
    return ToneWord::neutral;
}

const char* nameOf (Sound sound)
{
    switch (sound)
    {
        case Sound::hat:    return "hats";
        case Sound::ride:   return "rides";
        case Sound::crash:  return "crashes";
        case Sound::metal:  return "metals";
        case Sound::shaker: return "shakers";
        case Sound::tick:   return "ticks";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

bool isPunchy (const juce::String& name) { return firstWordOf (name) == "Punchy"; }
bool isHalfOpen (const juce::String& name) { return nounOf (name).contains ("Half Open"); }
bool isOpenHat (const juce::String& name)
{
    const auto noun = nounOf (name);
    // A noun ending in "Half Open" also ends in "Open", so half-open hats have to be ruled out
    // explicitly.
    return ! isHalfOpen (name) && (noun.endsWith ("Open") || noun.endsWith ("Open Hat"));
}

bool ringsOn (const presets::FactoryPreset& preset)
{
    // The half-open test applies to the category alternatives as well: a half-open hat filed under
    // "Open" is not expected to ring on.
    return (preset.category == "Open" || preset.category == "Crashes & Washes" || isOpenHat (preset.name))
           && ! isHalfOpen (preset.name);
}

double levelTargetDb (Sound sound)
{
    // Ticks and shakers aim at -24 - 6 = -30 dB, everything else at -24 dB.
    const bool quiet = sound == Sound::tick || sound == Sound::shaker;
    return rules::loudTargetDb + (quiet ? rules::quietOffsetDb : 0.0);
}

bool hasFixedLevel (const presets::FactoryPreset& preset)
{
    return preset.content.isNotEmpty() || preset.name == "Init" || preset.name == "Core Hat" || preset.name == "Dark Closed";
}

// Pairs presets and figures by index and stops at the end of the shorter list. One preset can
// appear in several failures, since no rule stops the others except silence.
std::vector<Failure> judge (const std::vector<presets::FactoryPreset>& list, const std::vector<HitFigures>& figures,
                            double distinctDb)
{
    std::vector<Failure> failures;
    auto fail = [&] (const char* rule, const juce::String& who, const juce::String& detail, const juce::String& other = {})
    { failures.push_back ({ rule, who, detail, other }); };

    // Presets grouped by category and kind of sound, in list order; content presets sound as the library
    // does, so only the list's own sounds are compared.
    std::map<std::pair<juce::String, Sound>, std::vector<size_t>> groups;
    // The map sorts by key, so this keeps the order in which groups first appear, and with it the
    // order of the reported failures.
    std::vector<std::pair<juce::String, Sound>> groupOrder;

    for (size_t i = 0; i < list.size() && i < figures.size(); ++i)
    {
        const auto& p = list[i];
        const auto& f = figures[i];

        if (! hasFixedLevel (p))
        {
            // For a hat the target is -24 dB, so levels from -27 to -21 dB pass, both ends
            // included.
            const double target = levelTargetDb (soundOf (p.name));
            if (f.silent)
                fail ("level", p.name, "silent");
            else if (std::abs (f.levelDb - target) > rules::levelWindowDb)
                fail ("level", p.name, dB (f.levelDb) + " against " + dB (target));
        }

        // A silent hit takes no part in the rules below and joins no group, so it cannot pull on a
        // median.
        if (f.silent)
            continue;

        // Content presets are held to this rule too, as they are to those on abrupt ends and
        // balance.
        if (f.truePeakDb > -rules::headroomDb)
            fail ("peak", p.name, "true peak " + dB (f.truePeakDb));
        if (p.content.isEmpty() && ringsOn (p) && f.ringMs < rules::ringsOnMinMs)
            fail ("ring", p.name, "rings " + juce::String (f.ringMs, 0) + " ms, a sound that rings on at least "
                                      + juce::String (rules::ringsOnMinMs, 0) + " ms");
        if (f.abruptEnd)
            fail ("abrupt end", p.name, "falls " + dB (f.abruptDropDb) + " from " + dB (f.abruptFromDb) + " at "
                                            + juce::String (f.abruptAtMs, 0) + " ms");
        if (std::abs (f.balanceDb) > rules::balanceDb)
            fail ("balance", p.name, "left over right " + dB (f.balanceDb));

        if (p.content.isEmpty())
        {
            const auto key = std::make_pair (p.category, soundOf (p.name));
            if (groups.find (key) == groups.end())
                groupOrder.push_back (key);
            groups[key].push_back (i);
        }
    }

    // A group comes into being with its first member, so none is empty and the transient median
    // below has at least one value.
    for (const auto& key : groupOrder)
    {
        const auto& members = groups[key];
        const auto groupName = key.first + " / " + nameOf (key.second);

        std::vector<double> bright, dark, transients;
        for (auto i : members)
        {
            const auto word = toneWordOf (list[i].name);
            if (word == ToneWord::bright)
                bright.push_back (figures[i].centroidHz);
            else if (word == ToneWord::dark)
                dark.push_back (figures[i].centroidHz);
            transients.push_back (figures[i].transientDb);
        }

        // The tone rule needs both sides; a group with only bright or only dark names is not
        // compared.
        if (! bright.empty() && ! dark.empty())
        {
            const double brightMedian = median (bright), darkMedian = median (dark);
            auto hz = [] (double v) { return juce::String (juce::roundToInt (v)) + " Hz"; };
            // With a dark median of 6000 Hz the bright median has to reach 7500 Hz.
            if (brightMedian < rules::toneMargin * darkMedian)
                fail ("tone", groupName, "bright-named median " + hz (brightMedian) + ", dark-named median " + hz (darkMedian));
            // Single presets can fail although the medians pass: with dark centroids of 5000, 6000
            // and 9000 Hz and a bright median of 8000 Hz, the margin holds but the 9000 Hz preset
            // is reported. A centroid equal to the other side's median fails as well.
            for (auto i : members)
            {
                const auto word = toneWordOf (list[i].name);
                const double c = figures[i].centroidHz;
                if (word == ToneWord::dark && c >= brightMedian)
                    fail ("tone", list[i].name, hz (c) + ", above the bright-named median " + hz (brightMedian));
                if (word == ToneWord::bright && c <= darkMedian)
                    fail ("tone", list[i].name, hz (c) + ", below the dark-named median " + hz (darkMedian));
            }
        }

        // The group's median, held between 10 and 30 dB: a median of 6 dB asks for 10, 14 asks for
        // 14 and 35 asks for 30. All members count towards it, punchy ones included.
        const double needed = std::max (rules::punchyMinDb, std::min (rules::punchyMedianCapDb, median (transients)));
        for (auto i : members)
            if (isPunchy (list[i].name) && figures[i].transientDb < needed)
                fail ("punchy", list[i].name, "transient " + dB (figures[i].transientDb) + " over the body, needs " + dB (needed));
    }

    // Half-open hats ring shorter than every open hat of their category.
    std::map<juce::String, double> shortestOpen;
    for (size_t i = 0; i < list.size() && i < figures.size(); ++i)
        if (list[i].content.isEmpty() && isOpenHat (list[i].name) && ! figures[i].silent)
        {
            // emplace inserts only for a new category; otherwise it returns the stored entry,
            // which is lowered if this hat rings shorter: 400 ms followed by 310 ms leaves 310.
            auto [it, added] = shortestOpen.emplace (list[i].category, figures[i].ringMs);
            if (! added)
                it->second = std::min (it->second, figures[i].ringMs);
        }
    for (size_t i = 0; i < list.size() && i < figures.size(); ++i)
    {
        if (list[i].content.isNotEmpty() || ! isHalfOpen (list[i].name))
            continue;
        // A category without a sounding open hat sets no limit. Ringing exactly as long as the
        // shortest open hat already fails.
        const auto open = shortestOpen.find (list[i].category);
        if (open != shortestOpen.end() && figures[i].ringMs >= open->second)
            fail ("half open", list[i].name, "rings " + juce::String (figures[i].ringMs, 0) + " ms, the shortest open hat "
                                                 + juce::String (open->second, 0) + " ms");
    }

    // No two of the presets that sound without the library sound alike: the later of a close pair is named.
    std::vector<size_t> sounding;
    // Indices are gathered in list order, so in the loops below a is the earlier preset and b the
    // later one that gets named.
    for (size_t i = 0; i < list.size() && i < figures.size(); ++i)
        if (list[i].content.isEmpty() && ! figures[i].silent)
            sounding.push_back (i);
    // Visits each pair once, across categories and kinds: 200 presets make 19900 comparisons. A
    // preset close to several earlier ones is reported once for each.
    for (size_t b = 0; b < sounding.size(); ++b)
        for (size_t a = 0; a < b; ++a)
        {
            const auto& first = figures[sounding[a]];
            const auto& second = figures[sounding[b]];
            const double distance = soundDistanceDb (first, second);
            if (distance < distinctDb)
                fail ("distinct", list[sounding[b]].name,
                      "sounds like " + list[sounding[a]].name + ": " + juce::String (distance, 2) + " dB apart (envelopes "
                          + juce::String (envelopeDistanceDb (first, second), 2) + " dB, spectra "
                          + juce::String (spectrumDistanceDb (first, second), 2) + " dB)",
                      list[sounding[a]].name);
        }

    return failures;
}

Fitted fitLevel (const presets::FactoryPreset& preset, const Auditioner& audition)
{
    Fitted fit;
    fit.outputDb = presetOutput (preset);
    if (preset.content.isNotEmpty())
        return fit; // its sound is the library's: nothing to fit, nothing to render
    // Presets with a fixed level are still rendered once, so their figures are there for the
    // caller even though the output value stays.
    fit.rendered = true;
    fit.figures = audition (preset);
    if (hasFixedLevel (preset) || fit.figures.silent)
        return fit;

    // The output gain comes before the effects, some of which (drive, compression, crushing) respond to the
    // level: a few renders settle it.
    constexpr double peakCeilingDb = -rules::headroomDb - 0.5;
    const double target = levelTargetDb (soundOf (preset.name));
    // With the render above, that makes at most seven renders for a preset.
    for (int round = 0; round < 6; ++round)
    {
        // Takes the smaller of what the level asks for and what the peak allows. At a level of -30
        // dB and a true peak of -5 dB, the target of -24 asks for +6 but the ceiling of -1.5
        // allows +3.5, so the output rises by 3.5 dB. With the peak above the ceiling the change
        // is negative.
        const double change = std::min (target - fit.figures.levelDb, peakCeilingDb - fit.figures.truePeakDb);
        // Clamped to -24 to 12 dB first, then rounded to tenths: 3.46 becomes 3.5.
        const double next = std::round (std::clamp (fit.outputDb + change, -24.0, 12.0) * 10.0) / 10.0;
        // Less than half a grid step means the value has settled, or is held at an end of the
        // range, and another render would bring nothing new.
        if (std::abs (next - fit.outputDb) < 0.05)
            break;
        // Value and figures change together, so the figures belong to the stored output even when
        // the rounds run out.
        fit.outputDb = next;
        fit.figures = audition (withOutput (preset, next));
    }
    return fit;
}

bool levelWasFitted (const presets::FactoryPreset& preset, const Fitted& fit)
{
    // Mirrors the early returns of fitLevel and has to change with them. It is also true when the
    // search kept the starting value.
    return fit.rendered && ! hasFixedLevel (preset) && ! fit.figures.silent;
}

presets::FactoryPreset fittedPreset (const presets::FactoryPreset& preset, const Fitted& fit)
{
    // A preset that was not fitted comes back unchanged, so "Init", which has no values, does not
    // gain an "output" entry.
    return levelWasFitted (preset, fit) ? withOutput (preset, fit.outputDb) : preset;
}

// The auditioner is called from several threads at once and has to allow that. Results are in list
// order whatever the number of threads.
std::vector<Fitted> fitAll (const std::vector<presets::FactoryPreset>& list, int threads, const Auditioner& audition)
{
    std::vector<Fitted> fits (list.size());
    inParallel (list.size(), threads, [&] (size_t i) { fits[i] = fitLevel (list[i], audition); });
    return fits;
}
} // namespace koband::audition
