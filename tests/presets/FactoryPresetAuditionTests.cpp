// The factory presets as a listener hears them: every shipped preset rendered once and held to the listening
// rules (matched levels with true-peak headroom, tone words that order the brightness, punchy presets with a
// clear transient, half-open hats shorter than open ones, open hats and cymbals that ring on, no abrupt ends,
// centred balance, no two presets that sound alike), and the measures themselves checked on signals whose figures
// are known.
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "support/TestHome.h"
#include "tools/HitMeasures.h"
#include "tools/PresetRender.h"
#include "tools/PresetRules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace koband::audition;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

struct Stereo
{
    std::vector<float> left, right;
};

// A signal of that many milliseconds, the same on both channels unless a right channel is given.
Stereo make (double ms, const std::function<double (double t)>& left, const std::function<double (double t)>& right = {})
{
    const int n = (int) std::lround (ms * 0.001 * rate);
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        s.left[(size_t) i] = (float) left (t);
        s.right[(size_t) i] = (float) (right ? right (t) : left (t));
    }
    return s;
}

HitFigures measured (const Stereo& s) { return measureHit (s.left.data(), s.right.data(), (int) s.left.size(), rate); }

double sine (double hz, double amplitude, double t) { return amplitude * std::sin (twoPi * hz * t); }

// A decaying 3 kHz tone from 0.5 that falls 60 dB per second, cut to silence at cutMs.
std::function<double (double)> decayCutAt (double cutMs)
{
    return [cutMs] (double t) { return t * 1000.0 < cutMs ? sine (3000.0, 0.5 * std::pow (10.0, -3.0 * t), t) : 0.0; };
}
} // namespace

//==============================================================================
// The measures

TEST (HitMeasures, LevelPeakBalanceAndSilenceOfKnownSignals)
{
    struct Case
    {
        const char* what;
        Stereo signal;
        double levelDb, truePeakDb, balanceDb;
        bool abruptEnd = false;
    };
    const Case cases[] = {
        { "a steady sine at half scale", make (300, [] (double t) { return sine (1000, 0.5, t); }), -9.03, -6.02, 0.0 },
        // 10 ms of the same sine: the loudest 50 ms hold a fifth of its power.
        { "a 10 ms burst", make (300, [] (double t) { return t < 0.01 ? sine (1000, 0.5, t) : 0.0; }), -16.02, -6.02, 0.0, true },
        // A quarter of the rate, 45 degrees off its peaks: the samples reach -9 dB, the wave itself -6 dB (faded
        // in and out, so that no edge rings).
        { "peaks between the samples",
          make (300, [] (double t) { return std::min (1.0, std::min (t, 0.3 - t) / 0.02) * 0.5 * std::sin (twoPi * 12000 * t + 0.25 * M_PI); }),
          -9.03, -6.02, 0.0 },
        { "left twice as loud", make (300, [] (double t) { return sine (1000, 0.5, t); }, [] (double t) { return sine (1000, 0.25, t); }),
          -11.07, -6.02, 6.02 },
    };

    for (const auto& c : cases)
    {
        const auto f = measured (c.signal);
        EXPECT_FALSE (f.silent) << c.what;
        EXPECT_NEAR (f.levelDb, c.levelDb, 0.05) << c.what;
        EXPECT_NEAR (f.truePeakDb, c.truePeakDb, 0.1) << c.what;
        EXPECT_NEAR (f.balanceDb, c.balanceDb, 0.01) << c.what;
        EXPECT_EQ (f.abruptEnd, c.abruptEnd) << c.what;
    }

    const auto quiet = measured (make (300, [] (double t) { return sine (1000, 1e-6, t); }));
    EXPECT_TRUE (quiet.silent) << "below -100 dBFS there is nothing to hear";
    EXPECT_EQ (quiet.levelDb, HitFigures::silentDb);
}

TEST (HitMeasures, CentroidTransientAndRingOfKnownSignals)
{
    EXPECT_NEAR (measured (make (300, [] (double t) { return sine (2000, 0.5, t); })).centroidHz, 2000.0, 60.0);
    EXPECT_NEAR (measured (make (300, [] (double t) { return sine (1000, 0.3, t) + sine (8000, 0.3, t); })).centroidHz, 4500.0, 150.0);
    // Only the first 100 ms count: a tone that starts later does not move the centroid.
    EXPECT_NEAR (measured (make (300, [] (double t) { return sine (2000, 0.5, t) + (t > 0.12 ? sine (9000, 0.5, t) : 0.0); })).centroidHz,
                 2000.0, 60.0);

    // A 5 ms strike at full scale over a body 20 dB lower.
    const auto strike = measured (make (300, [] (double t) { return sine (1000, t < 0.005 ? 1.0 : 0.1, t); }));
    EXPECT_NEAR (strike.transientDb, 20.0, 0.2);

    // Falling 60 dB per second, the hit stays within 40 dB of its loudest 10 ms for about two thirds of a second.
    const auto ring = measured (make (1200, [] (double t) { return sine (3000, 0.5 * std::pow (10.0, -3.0 * t), t); }));
    EXPECT_NEAR (ring.ringMs, 677.0, 8.0);
}

TEST (HitMeasures, AbruptEndsAreFallsThatNeverComeBack)
{
    // Cut at 200 ms, about 18 dB down: an abrupt end at that moment and level.
    const auto cut = measured (make (600, decayCutAt (200)));
    EXPECT_TRUE (cut.abruptEnd);
    EXPECT_NEAR (cut.abruptAtMs, 200.0, 2.5);
    EXPECT_NEAR (cut.abruptFromDb, -6.0 - 12.0, 1.0);

    // Cut only once it is below -60 dBFS: the tail has faded out.
    EXPECT_FALSE (measured (make (1500, decayCutAt (1050))).abruptEnd);
    // Left to fade: no end at all.
    EXPECT_FALSE (measured (make (1500, decayCutAt (2000))).abruptEnd);

    // A 3 ms gap that the hit comes back from is a dip, not an end.
    const auto dip = measured (make (600, [] (double t) { return (t > 0.1 && t < 0.103) ? 0.0 : decayCutAt (2000) (t); }));
    EXPECT_FALSE (dip.abruptEnd);
}

TEST (HitMeasures, EnvelopeSpectrumAndDistanceOfKnownSignals)
{
    constexpr int lastBand = HitFigures::bandCount - 1;
    constexpr int band1k = HitFigures::bandCount / 2, band4k = band1k + 6;
    // Tones that fade in and out over 10 ms, so that no edge spreads their energy over other bands.
    auto faded = [] (double ms, std::function<double (double)> tone)
    {
        return measured (make (ms, [=] (double t)
                               {
                                   const double edge = std::clamp (std::min (t, ms * 0.001 - t) / 0.01, 0.0, 1.0);
                                   return (0.5 - 0.5 * std::cos (M_PI * edge)) * tone (t);
                               }));
    };

    // A steady 1 kHz sine: a flat envelope, all its energy in the 1 kHz band, nothing above the floor elsewhere.
    const auto steady = measured (make (300, [] (double t) { return sine (1000, 0.5, t); }));
    ASSERT_EQ (steady.envelopeDb.size(), 30u);
    for (auto e : steady.envelopeDb)
        EXPECT_NEAR (e, 0.0, 0.01);
    const auto tone1k = faded (300, [] (double t) { return sine (1000, 0.5, t); });
    for (int b = 0; b <= lastBand; ++b)
        EXPECT_NEAR (tone1k.bandsDb[(size_t) b], b == band1k ? 0.0 : -measure::spectrumRangeDb, 0.05) << "band " << b;

    // Two sines of equal power share it: each band holds half (-3 dB).
    const auto pair = faded (300, [] (double t) { return sine (1000, 0.3, t) + sine (4000, 0.3, t); });
    EXPECT_NEAR (pair.bandsDb[band1k], -3.01, 0.05);
    EXPECT_NEAR (pair.bandsDb[band4k], -3.01, 0.05);

    // Moved to 4 kHz, the tone leaves its band for another: the two bands that are heard differ by the whole
    // range a listener hears.
    const auto tone4k = faded (300, [] (double t) { return sine (4000, 0.5, t); });
    EXPECT_NEAR (spectrumDistanceDb (tone1k, tone4k), measure::heardRangeDb, 0.05);
    EXPECT_NEAR (envelopeDistanceDb (tone1k, tone4k), 0.0, 0.01);

    // Falling 60 dB per second: 0.6 dB per 10 ms from the loudest 10 ms (the second, after the fade-in), down
    // to the floor.
    auto falling = [&] (double amplitude, double dbPerSecond)
    { return faded (1000, [=] (double t) { return sine (1000, amplitude * std::pow (10.0, -dbPerSecond / 20.0 * t), t); }); };
    const auto fall = falling (0.5, 60.0);
    EXPECT_EQ (fall.envelopeDb[1], 0.0);
    EXPECT_NEAR (fall.envelopeDb[11], -6.0, 0.01);
    EXPECT_NEAR (fall.envelopeDb[51], -30.0, 0.01);
    EXPECT_EQ (fall.envelopeDb[80], -measure::envelopeRangeDb);

    // Level is left aside: the same hit 12 dB quieter is the same sound.
    EXPECT_NEAR (soundDistanceDb (fall, falling (0.125, 60.0)), 0.0, 0.01);

    // Falling twice as fast, the envelopes part by 0.6 dB more every 10 ms until the faster one falls out of the
    // heard range (30 dB down) at 260 ms, 15 dB apart, then close again until the slower one does at 510 ms:
    // 15 / sqrt (3) = 8.7 dB on average.
    const auto faster = falling (0.5, 120.0);
    EXPECT_NEAR (envelopeDistanceDb (fall, faster), 8.66, 0.3);
    EXPECT_NEAR (spectrumDistanceDb (fall, faster), 0.0, 0.1);
    EXPECT_NEAR (soundDistanceDb (fall, faster), envelopeDistanceDb (fall, faster), 0.01);

    // What lies further than heardRangeDb below a hit's loudest is masked by it: a difference down there is not
    // heard, and one that reaches up into the heard range counts from its edge.
    struct Masked
    {
        const char* what;
        std::vector<double> a, b;
        double distanceDb;
    };
    auto flatButLast = std::vector<double> (25, -14.0);
    flatButLast.back() = -40.0;
    const Masked profiles[] = {
        { "tails that differ only below the edge", { 0, -10, -20, -32, -40 }, { 0, -10, -20, -38 }, 0.0 },
        // -28 against the edge at -30: 2 dB in one of the four entries heard.
        { "a tail that reaches above the edge", { 0, -10, -20, -28, -40 }, { 0, -10, -20, -34, -40 }, 1.0 },
        // The edge follows each profile's own loudest entry: at -14 (energy spread evenly over the 25 bands) it
        // lies at -44, so an entry at -40 is heard 26 dB down: 26 dB in one of 25 entries.
        { "a flat profile", std::vector<double> (25, -14.0), flatButLast, 5.2 },
    };
    for (const auto& c : profiles)
    {
        HitFigures a, b;
        a.envelopeDb = c.a;
        b.envelopeDb = c.b;
        EXPECT_NEAR (envelopeDistanceDb (a, b), c.distanceDb, 1e-9) << c.what;
        a.bandsDb.fill (-measure::spectrumRangeDb);
        b.bandsDb.fill (-measure::spectrumRangeDb);
        std::copy (c.a.begin(), c.a.end(), a.bandsDb.begin());
        std::copy (c.b.begin(), c.b.end(), b.bandsDb.begin());
        EXPECT_NEAR (spectrumDistanceDb (a, b), c.distanceDb, 1e-9) << c.what;
    }
}

//==============================================================================
// The names

TEST (PresetNames, SoundAndToneWordComeFromTheName)
{
    struct Case
    {
        const char* name;
        Sound sound;
        ToneWord word;
    };
    const Case cases[] = {
        { "Dark Closed", Sound::hat, ToneWord::dark },          { "Warm Foot Splash", Sound::hat, ToneWord::dark },
        { "Punchy Half Open", Sound::hat, ToneWord::neutral },  { "Shiny Trap Sizzle", Sound::hat, ToneWord::bright },
        { "Thick Flat Ride", Sound::ride, ToneWord::dark },     { "Round China", Sound::crash, ToneWord::dark },
        { "Warm Splash", Sound::crash, ToneWord::dark },        { "Bright Reverse Swell", Sound::crash, ToneWord::bright },
        { "Thick Sea Wash", Sound::crash, ToneWord::dark },     { "Warm Cabasa", Sound::shaker, ToneWord::dark },
        { "Fresh Egg", Sound::shaker, ToneWord::neutral },      { "Sharp Dotted Tick", Sound::tick, ToneWord::bright },
        { "Warm Crushed Zap", Sound::tick, ToneWord::dark },    { "Punchy Glitch", Sound::tick, ToneWord::neutral },
        { "Crisp Clang", Sound::metal, ToneWord::neutral },     { "Round Bell Echo", Sound::metal, ToneWord::dark },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (soundOf (c.name), c.sound) << c.name;
        EXPECT_EQ (toneWordOf (c.name), c.word) << c.name;
    }

    EXPECT_TRUE (isHalfOpen ("Mellow Half Open"));
    EXPECT_FALSE (isOpenHat ("Mellow Half Open"));
    for (const char* open : { "Dark Open Hat", "Bright Open", "Dark Trap Open", "Round Drill Open" })
        EXPECT_TRUE (isOpenHat (open)) << open;
    for (const char* other : { "Crisp Sizzle", "Bright Loose Hat", "Warm Foot Splash" })
        EXPECT_FALSE (isOpenHat (other)) << other;
    EXPECT_TRUE (isPunchy ("Punchy Chick"));
    EXPECT_FALSE (isPunchy ("Snappy Chick"));

    // Everything of the open and crash categories rings on but the half-open hats, and so do open hats elsewhere.
    using Named = std::pair<const char*, const char*>;
    const Named ringing[] = { { "Open", "Snappy Foot Splash" }, { "Open", "Crisp Sizzle" },
                              { "Crashes & Washes", "Warm Splash" }, { "Trap Hats", "Dark Trap Open" } };
    const Named choked[] = { { "Open", "Mellow Half Open" }, { "Trap Hats", "Crisp Trap Sizzle" },
                             { "Closed", "Dark Hat" }, { "Rides", "Dark Ride" } };
    for (const auto& [category, name] : ringing)
        EXPECT_TRUE (ringsOn ({ name, category })) << name;
    for (const auto& [category, name] : choked)
        EXPECT_FALSE (ringsOn ({ name, category })) << name;

    EXPECT_EQ (levelTargetDb (Sound::hat), rules::loudTargetDb);
    EXPECT_EQ (levelTargetDb (Sound::crash), rules::loudTargetDb);
    EXPECT_EQ (levelTargetDb (Sound::tick), rules::loudTargetDb + rules::quietOffsetDb);
    EXPECT_EQ (levelTargetDb (Sound::shaker), rules::loudTargetDb + rules::quietOffsetDb);
}

TEST (PresetRules, EachRuleNamesThePresetThatBreaksIt)
{
    auto preset = [] (const char* name, const char* category)
    {
        koband::presets::FactoryPreset p;
        p.name = name;
        p.category = category;
        return p;
    };
    auto hit = [] (double level, double centroid, double transient = 30.0, double ring = 100.0)
    {
        HitFigures f;
        f.silent = false;
        f.levelDb = level;
        f.truePeakDb = level + 12.0;
        f.centroidHz = centroid;
        f.transientDb = transient;
        f.ringMs = ring;
        return f;
    };

    // A list that keeps every rule.
    std::vector<koband::presets::FactoryPreset> list {
        preset ("Dark Hat", "Closed"),  preset ("Bright Hat", "Closed"), preset ("Punchy Chick", "Closed"),
        preset ("Muted Hat", "Closed"), preset ("Icy Hat", "Closed"),    preset ("Dark Open", "Open"),
        preset ("Mellow Half Open", "Open"), preset ("Dark Tick", "Shakers & Ticks"),
    };
    std::vector<HitFigures> figures { hit (-24, 6000), hit (-23, 10000), hit (-25, 8000, 40), hit (-24, 6500),
                                      hit (-24, 11000), hit (-24, 6000, 10, 400), hit (-24, 6000, 15, 200),
                                      hit (-30, 4000) };
    // Each sounds its own way: its energy in a band of its own.
    for (size_t i = 0; i < figures.size(); ++i)
    {
        figures[i].bandsDb.fill (-measure::spectrumRangeDb);
        figures[i].bandsDb[i] = 0.0;
    }
    ASSERT_TRUE (judge (list, figures).empty());

    struct Case
    {
        const char* rule;
        const char* preset;
        std::function<void (std::vector<HitFigures>&)> spoil;
    };
    const Case cases[] = {
        { "level", "Dark Tick", [] (auto& f) { f[7].levelDb = -24.0; } }, // a tick at the hats' level
        { "level", "Dark Hat", [] (auto& f) { f[0].silent = true; } },
        { "peak", "Bright Hat", [] (auto& f) { f[1].truePeakDb = -0.5; } },
        // One bright-named hat below the dark-named median, while the medians keep their order.
        { "tone", "Bright Hat", [] (auto& f) { f[1].centroidHz = 6000.0; } },
        // Both bright-named hats above the dark-named ones, but by less than the margin.
        { "tone", "Closed / hats", [] (auto& f) { f[1].centroidHz = 7000.0; f[4].centroidHz = 7400.0; } },
        { "punchy", "Punchy Chick", [] (auto& f) { f[2].transientDb = 8.0; } },
        { "half open", "Mellow Half Open", [] (auto& f) { f[6].ringMs = 450.0; } },
        // An open hat choked to a half-open hat's length (the half-open hat itself may ring that short).
        { "ring", "Dark Open", [] (auto& f) { f[5].ringMs = 210.0; } },
        { "abrupt end", "Dark Hat", [] (auto& f) { f[0].abruptEnd = true; } },
        { "balance", "Dark Tick", [] (auto& f) { f[7].balanceDb = -0.6; } },
        // The later of two presets that sound alike is named; so it is when one band differs by 4 dB, which
        // over the two bands that are heard is 2.8 dB on average.
        { "distinct", "Icy Hat", [] (auto& f) { f[4].bandsDb = f[3].bandsDb; } },
        { "distinct", "Icy Hat", [] (auto& f) { f[4].bandsDb = f[3].bandsDb; f[4].bandsDb[0] = -26.0; } },
    };
    for (const auto& c : cases)
    {
        auto spoilt = figures;
        c.spoil (spoilt);
        const auto failures = judge (list, spoilt);
        ASSERT_FALSE (failures.empty()) << c.rule << " " << c.preset;
        EXPECT_EQ (failures.front().rule, c.rule);
        EXPECT_EQ (failures.front().preset, c.preset);
    }

    // Two presets that sound alike are named together, and the distance that counts as alike is the caller's.
    auto twins = figures;
    twins[4].bandsDb = twins[3].bandsDb;
    const auto alike = judge (list, twins);
    ASSERT_EQ (alike.size(), 1u);
    EXPECT_EQ (alike.front().other, "Muted Hat");
    twins[4].bandsDb[0] = -26.0;
    EXPECT_TRUE (judge (list, twins, 2.5).empty()) << "2.8 dB apart";

    // Content presets sound as the library does: no level, tone or punch is asked of them, but a silent one is
    // no failure either; nor is one that, without the library, plays the same synthesised layer as another.
    list.push_back (preset ("Bright Crash 01", "Real Crashes"));
    list.back().content = "Samples/Real Crashes/Plinq Crash 001.wav";
    figures.push_back ({});
    list.push_back (preset ("Hybrid Crash 01", "Real Crashes"));
    list.back().content = "Samples/Real Crashes/Plinq Crash 104.wav";
    figures.push_back (figures[0]);
    EXPECT_TRUE (judge (list, figures).empty());
}

//==============================================================================
// The audition tool

TEST (PresetAuditionTool, CachedFiguresAreTheFiguresOfARendering)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto list = folder.getFile().getChildFile ("list.json");
    const auto cache = folder.getFile().getChildFile ("figures.jsonl");

    auto audition = [&] (double secondDecay)
    {
        list.replaceWithText (R"([{"name": "Dark Closed", "category": "Closed", "values": {"tone": 65, "decay": 144, "output": 1.5}},
                                   {"name": "Muted Closed", "category": "Closed", "values": {"tone": 60, "decay": )"
                              + juce::String (secondDecay) + R"(, "output": 0}}])");
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (juce::StringArray { PLINQ_PRESET_AUDITION, "--fit", "--cache", cache.getFullPathName(),
                                                     list.getFullPathName() }));
        const auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trim());
        EXPECT_EQ (tool.getExitCode(), 0u);
        return lines;
    };

    const auto rendered = audition (90.0);
    ASSERT_GE (rendered.size(), 2);
    EXPECT_TRUE (cache.existsAsFile());
    EXPECT_EQ (audition (90.0), rendered) << "read back from the cache, every figure and every judgement is the same";

    // A preset that plays otherwise is rendered again; the one that did not change keeps its line.
    const auto changed = audition (300.0);
    ASSERT_GE (changed.size(), 2);
    EXPECT_EQ (changed[0], rendered[0]);
    EXPECT_NE (changed[1], rendered[1]);
}

TEST (PresetAuditionTool, NearnessNamesThePresetsACandidateWouldSoundLike)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto list = folder.getFile().getChildFile ("list.json");
    const auto candidates = folder.getFile().getChildFile ("candidates.json");
    const auto cache = folder.getFile().getChildFile ("figures.jsonl");

    auto run = [] (const juce::StringArray& arguments)
    {
        juce::ChildProcess tool;
        EXPECT_TRUE (tool.start (arguments));
        const auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trim());
        EXPECT_EQ (tool.getExitCode(), 0u);
        return lines;
    };

    list.replaceWithText (R"([
        {"name": "Dark Closed", "category": "Closed", "values": {"tone": 65, "decay": 144, "output": 1.5}},
        {"name": "Muted Closed", "category": "Closed", "values": {"tone": 60, "decay": 600, "toneFilter": 9000}}])");
    run ({ PLINQ_PRESET_AUDITION, "--fit", "--cache", cache.getFullPathName(), list.getFullPathName() });

    // Each candidate is heard against the list's presets but the one it would replace: moved onto the other
    // preset's values it sounds like it; left as it is, it is heard against the other preset only; a candidate
    // nothing like either is near none.
    candidates.replaceWithText (R"([
        {"name": "Muted Closed", "category": "Closed", "values": {"tone": 65, "decay": 144, "output": 1.5}},
        {"name": "Dark Closed", "category": "Closed", "values": {"tone": 65, "decay": 144, "output": 1.5}},
        {"name": "Icy Closed", "category": "Closed", "values": {"tone": 5, "decay": 20, "toneReso": 90}}])");
    const auto lines = run ({ PLINQ_PRESET_AUDITION, "--near", candidates.getFullPathName(), "--cache",
                              cache.getFullPathName(), list.getFullPathName() });
    ASSERT_EQ (lines.size(), 3);
    const auto onto = juce::JSON::parse (lines[0]);
    const auto itself = juce::JSON::parse (lines[1]);
    const auto far = juce::JSON::parse (lines[2]);

    EXPECT_EQ ((int) onto["candidate"], 0);
    EXPECT_NEAR ((double) onto["nearest"], 0.0, 0.01);
    EXPECT_NEAR ((double) onto["near"]["Dark Closed"], 0.0, 0.01);

    const double alike = rules::distinctDb + rules::distinctMarginDb;
    EXPECT_GT ((double) itself["nearest"], alike) << "the list's two presets sound apart";
    EXPECT_EQ (itself["near"].getDynamicObject()->getProperties().size(), 0) << "not heard against itself";

    EXPECT_GT ((double) far["nearest"], alike);
    EXPECT_EQ (far["near"].getDynamicObject()->getProperties().size(), 0);
}

//==============================================================================
// The shipped list

TEST (FactoryPresetAudition, EveryShippedPresetKeepsTheListeningRules)
{
    testsupport::ScopedTestHome home;
    const auto& list = koband::presets::factory();
    ASSERT_EQ (list.size(), 612u);

    const auto figures = auditionAll (list, auditionThreads());
    ASSERT_EQ (figures.size(), list.size());

    // Without the sound library only the content presets whose A/B mix gives the synth layer no weight are
    // silent (their sample slot says that they need the library); everything else sounds.
    for (size_t i = 0; i < list.size(); ++i)
    {
        float mix = 50.0f;
        for (const auto& [id, value] : list[i].values)
            if (id == "layerMix")
                mix = value;
        const bool needsLibrary = list[i].content.isNotEmpty() && mix >= 100.0f;
        EXPECT_EQ (figures[i].silent, needsLibrary) << list[i].name;
    }

    for (const auto& failure : judge (list, figures))
        ADD_FAILURE() << failure.rule << ": " << failure.preset << " - " << failure.detail;
}
