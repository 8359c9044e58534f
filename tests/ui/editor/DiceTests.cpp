/*
 * Exercises dice::roll, which draws a preset from a list and writes its values into the parameters
 * of the chosen parts, together with the menu and the stored setting that choose those parts. The
 * tests take snapshots of the parameter values around a roll and compare them by id, and seeded
 * generators make the draws repeatable. Samples load on another thread, so a test waits for the
 * loader before it reads the sample path. Besides the values, a roll is checked for what it does
 * to the sound's name, the dice counter, the undo history and the sample request.
 */
#include "EditorTestSupport.h"
#include "presets/FactoryPresets.h"
#include "presets/FactorySamples.h"
#include "support/Seed.h"
#include "ui/editor/Dice.h"
#include "ui/editor/UndoCommands.h"

using namespace koband::editor;
using editortest::changedIds;
using editortest::valuesOf;
using Preset = koband::presets::FactoryPreset;

namespace koband::editor::dice
{
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// Outcome. With it a failed comparison shows the outcome's name. Any value other than the first
// two prints as "rolled".
inline void PrintTo (Outcome outcome, std::ostream* os)
{
    *os << (outcome == Outcome::none ? "none" : outcome == Outcome::nothingToChange ? "nothingToChange" : "rolled");
}
} // namespace koband::editor::dice

namespace
{
// Adds to the processor fixture the factory list, the ids that belong to one dice part, and a way
// to move the whole sound off its defaults.
class DiceFixture : public editortest::ProcessorFixture
{
protected:
    const std::vector<Preset>& factory() { return koband::presets::factory(); }

    // The group number is compared directly with a part's flag, such as dice::synthPart. Excluded
    // parameters are left out, so a test that finds one of them among the changed ids fails.
    juce::StringArray idsOfGroup (int group)
    {
        juce::StringArray ids;
        for (auto* p : processor->getParameters())
        {
            // The cast is used unchecked, here and in the tests below: every parameter of the
            // processor has to be a RangedAudioParameter.
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
            if (! PresetManager::isExcluded (id) && PresetManager::diceGroupOf (id) == group)
                ids.add (id);
        }
        return ids;
    }

    // Moves every parameter away from its default so that a roll's changes show.
    void moveEveryParameter()
    {
        // A default of 0.5 or less goes to 0.9 and a higher one to 0.1, so before the range snaps
        // it each value moves by at least 0.4. A switch that is off by default turns on, and the
        // reverse.
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (p->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    }
};

// The normalised value a preset gives one parameter. A parameter the preset does not list counts
// as being at its default, and if an id is listed twice the last entry wins, because the loop runs
// to the end.
float presetNormalised (const Preset& preset, juce::RangedAudioParameter& param)
{
    // Stays as it is when the preset does not name the parameter.
    float value = param.getDefaultValue();
    for (const auto& [id, real] : preset.values)
        if (id == param.paramID)
            value = param.convertTo0to1 (real);
    return value;
}

// What the parameter stores for a normalised value (its range snaps it).
float stored (juce::RangedAudioParameter& param, float value)
{
    return param.convertTo0to1 (param.convertFrom0to1 (value));
}

// The braces fill FactoryPreset in field order: name, category, factory sample, sound library
// file, values. The tests set either the sample or the content, or leave both empty.
Preset presetWith (const juce::String& name, const juce::String& sample, const juce::String& content,
                   std::vector<std::pair<juce::String, float>> values)
{
    return { name, "Test", sample, content, std::move (values) };
}
} // namespace

// Three ways to have nothing to roll: no part chosen, a mask with no known part in it, and an
// empty preset list. Each must end before anything is touched, including the name, the counter and
// the undo history.
TEST_F (DiceFixture, NoPartOrNoPresetsRollsNothing)
{
    juce::Random random (1);
    const auto before = valuesOf (*processor);
    EXPECT_EQ (dice::roll (*processor, random, 0, factory()), dice::Outcome::none);
    EXPECT_EQ (dice::roll (*processor, random, 8, factory()), dice::Outcome::none) << "no known part bit";
    EXPECT_EQ (dice::roll (*processor, random, 7, {}), dice::Outcome::none);
    EXPECT_TRUE (changedIds (before, valuesOf (*processor)).isEmpty());
    EXPECT_EQ (processor->presetManager.currentName(), "Init");
    EXPECT_EQ (processor->presetManager.diceCount, 0);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (DiceFixture, SynthRollDrawsInTheStatedOrderAndTouchesOnlySynthParameters)
{
    // One seed feeds both the roll and its replay below, so the test holds for any seed and does
    // not depend on which preset is drawn.
    const auto seed = testsupport::testSeed (20240611, "SynthRoll");
    moveEveryParameter();
    const auto before = valuesOf (*processor);
    // Two generators in the same state: the roll uses up one, and the test repeats the draws with
    // the other.
    juce::Random random (seed), replay (seed);

    ASSERT_EQ (dice::roll (*processor, random, dice::synthPart, factory()), dice::Outcome::rolled);

    // Replay the draws: the preset, then one number per float parameter of the synth group in list order.
    const auto& a = factory()[(size_t) replay.nextInt ((int) factory().size())];
    // The walk has to follow the processor's own parameter order, because each float parameter
    // takes the next number from the generator.
    for (auto* p : processor->getParameters())
    {
        auto& param = *dynamic_cast<juce::RangedAudioParameter*> (p);
        // Skips before drawing. A draw for a parameter outside the group would put the replay out
        // of step for all that follow.
        if (PresetManager::isExcluded (param.paramID) || PresetManager::diceGroupOf (param.paramID) != dice::synthPart)
            continue;
        // Jitter is added around the preset's value, not around the value the parameter had before
        // the roll.
        float expected = presetNormalised (a, param);
        // A draw of 0.75 gives 2 * 0.75 - 1 = 0.5, so the value rises by half of dice::jitter; a
        // draw of 0 lowers it by the full amount. Switches and choices take no draw and keep the
        // preset's value.
        if (dynamic_cast<juce::AudioParameterFloat*> (&param) != nullptr)
            expected = juce::jlimit (0.0f, 1.0f, expected + (2.0f * replay.nextFloat() - 1.0f) * dice::jitter);
        EXPECT_NEAR (param.getValue(), stored (param, expected), 1e-6f) << param.paramID;
    }
    // Both generators give the same next number only when they have made the same draws, so an
    // extra or a left-out draw inside the roll shows here.
    EXPECT_EQ (random.nextInt(), replay.nextInt()) << "the roll drew exactly these numbers";

    const auto synthIds = idsOfGroup (dice::synthPart);
    // The loop above proved what the synth parameters became; this one proves that nothing outside
    // the group moved.
    for (const auto& id : changedIds (before, valuesOf (*processor)))
        EXPECT_TRUE (synthIds.contains (id)) << id << " changed in a synth roll";
    // Named examples of settings that a synth roll has to leave alone. They were moved off their
    // defaults first, so a roll that merely reset them would show too. The comparison is exact
    // because nothing may write to them.
    for (const char* id : { "output", "velocitySens", "vary", "pitchBend", "pitchBendLo", "pitchBendHi", "keyTrack",
                            "outClipOn", "outClipMode", "layerMix", "smpLevel", "fxHeatOn" })
        EXPECT_EQ (param (id).getValue(), before.at (id)) << id;

    EXPECT_EQ (processor->presetManager.currentName(), "Dice 1");
    EXPECT_EQ (processor->loadGeneration.load(), 0) << "no sample part, no sample request";
    // A second roll, to show that the number in the name counts up with each roll that changed the
    // sound.
    ASSERT_EQ (dice::roll (*processor, random, dice::synthPart, factory()), dice::Outcome::rolled);
    EXPECT_EQ (processor->presetManager.currentName(), "Dice 2");
}

TEST_F (DiceFixture, JitterStaysWithinItsBoundsAndTheRange)
{
    // "tone" at its top and "decay" at its bottom; choices take the preset's value exactly.
    const std::vector<Preset> list { presetWith ("Edges", {}, {}, { { "tone", 100.0f }, { "decay", -1.0e9f }, { "noiseType", 3.0f } }) };
    const auto seed = testsupport::testSeed (77, "Jitter");
    juce::Random random (seed);
    // Forty rolls from one generator push many different offsets against both ends of the range.
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_EQ (dice::roll (*processor, random, dice::synthPart, list), dice::Outcome::rolled);
        EXPECT_LE (param ("tone").getValue(), 1.0f);
        // The extra 0.01 leaves room for the range snapping a value to its nearest step.
        EXPECT_GE (param ("tone").getValue(), 1.0f - dice::jitter - 0.01f);
        // The preset's -1.0e9 is far below the range and counts as its bottom, normalised 0.
        // Jitter can only raise it from there, so the result lies between 0 and dice::jitter.
        EXPECT_GE (param ("decay").getValue(), 0.0f);
        EXPECT_LE (param ("decay").getValue(), dice::jitter + 0.01f);
        EXPECT_EQ (real ("noiseType"), 3.0f);
        for (const auto& id : idsOfGroup (dice::synthPart))
        {
            // These parameters are not in the preset, so their jitter is centred on the default.
            // The bound still holds after forty rolls because each roll starts from the preset
            // again and offsets do not add up.
            auto& p = param (id);
            if (dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr && id != "tone" && id != "decay")
                EXPECT_LE (std::abs (p.getValue() - p.getDefaultValue()), dice::jitter + 0.01f) << id;
        }
    }
}

TEST_F (DiceFixture, FxRollKeepsTheSampleAndTouchesOnlyEffects)
{
    // A real file is loaded and waited for first, so the generation read below is final and any
    // request made by the roll would raise it.
    const auto file = writeSample ("Kept.wav");
    processor->requestSampleLoad (file, false);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    const int generation = processor->loadGeneration.load();
    // With every effect setting off its default, a roll that writes preset values is bound to show
    // up as a change.
    moveEveryParameter();
    const auto before = valuesOf (*processor);

    juce::Random random (testsupport::testSeed (5, "FxRoll"));
    ASSERT_EQ (dice::roll (*processor, random, dice::fxPart, factory()), dice::Outcome::rolled);

    const auto fxIds = idsOfGroup (dice::fxPart);
    const auto changed = changedIds (before, valuesOf (*processor));
    EXPECT_FALSE (changed.isEmpty());
    for (const auto& id : changed)
        EXPECT_TRUE (fxIds.contains (id)) << id;
    EXPECT_EQ (processor->loadGeneration.load(), generation) << "the sample stays";
    EXPECT_EQ (samplePath(), file.getFullPathName());
    EXPECT_EQ (processor->presetManager.currentName(), "Dice 1");
}

TEST_F (DiceFixture, SampleRollTakesAPresetWithASampleAndAsksForIt)
{
    // Any name from this list can be turned into a file without a sound library, which makes the
    // second preset below playable.
    const auto factorySample = koband::factorySamples::names()[0];
    const std::vector<Preset> list {
        presetWith ("Library", {}, "Not/Installed.wav", { { "smpLevel", -20.0f } }),
        presetWith ("With sample", factorySample, {}, { { "smpLevel", -6.0f }, { "layerMix", 80.0f }, { "tone", 10.0f } }),
    };
    // Either preset could be drawn first; the result must be the playable one whatever the seed.
    juce::Random random (testsupport::testSeed (9, "SampleRoll"));
    const auto before = valuesOf (*processor);
    ASSERT_EQ (dice::roll (*processor, random, dice::samplePart, list), dice::Outcome::rolled);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));

    // The value matches to 0.001, so sample settings are taken from the preset without jitter.
    EXPECT_NEAR (real ("smpLevel"), -6.0f, 1e-3f) << "the not-installed preset is never chosen while others are";
    EXPECT_NEAR (real ("layerMix"), 80.0f, 1e-3f);
    const auto sampleIds = idsOfGroup (dice::samplePart);
    // The chosen preset also sets "tone", which belongs to the synth group. It must not get
    // through in a roll limited to the sample.
    for (const auto& id : changedIds (before, valuesOf (*processor)))
        EXPECT_TRUE (sampleIds.contains (id)) << id;
    EXPECT_EQ (juce::File (samplePath()).getFileName(), factorySample);
}

TEST_F (DiceFixture, SampleRollOfOnlyMissingContentFallsBackAndSaysSo)
{
    // The only preset needs a library file that is not there, so the roll has no playable preset
    // to prefer.
    const std::vector<Preset> list { presetWith ("Library", {}, "Kit/Missing Hat.wav", { { "smpLevel", -20.0f } }) };
    // Gives the processor a sample path beforehand; without it the check for an empty path below
    // would pass even if the roll cleared nothing.
    publishFakeSample ("/tmp/Earlier.wav");
    juce::Random random (3);
    ASSERT_EQ (dice::roll (*processor, random, dice::samplePart, list), dice::Outcome::rolled);
    EXPECT_NEAR (real ("smpLevel"), -20.0f, 1e-3f);
    EXPECT_TRUE (samplePath().isEmpty()) << "the previous preset's sample does not stay under this sound";
    // The message names the file alone, without its "Kit/" folder.
    EXPECT_TRUE (sampletest::statusOf (*processor).message.startsWith ("Missing Hat.wav is in the Plinq sound library"));
}

TEST_F (DiceFixture, MenuTicksThePartsAndTogglesFromTheValueAtOpening)
{
    // Menu ids 1 to 3 are the parts and 4 is the roll itself. Synth and FX are on here, so the
    // sample entry is the one part without a tick.
    const auto model = dice::menu (dice::synthPart | dice::fxPart);
    EXPECT_EQ (model.front().kind, MenuItem::Kind::header);
    EXPECT_EQ (model.front().text, "Dice may change");
    EXPECT_TRUE (findItem (model, 1)->ticked);
    EXPECT_EQ (findItem (model, 1)->text, "Synth (Layer A)");
    EXPECT_FALSE (findItem (model, 2)->ticked);
    EXPECT_EQ (findItem (model, 2)->text, "Sample (Layer B)");
    EXPECT_TRUE (findItem (model, 3)->ticked);
    EXPECT_EQ (findItem (model, 3)->text, "FX");
    EXPECT_FALSE (findItem (model, 4)->ticked);
    EXPECT_EQ (findItem (model, 4)->text, "Roll");

    // A part's entry flips its bit in the mask the menu was opened with: from 3, entry 1 gives 3 -
    // 1 = 2, entry 2 gives 3 - 2 = 1, and entry 3 adds 4 to give 7.
    EXPECT_EQ (dice::choiceFor (1, 3).parts, std::optional<int> (2));
    EXPECT_EQ (dice::choiceFor (2, 3).parts, std::optional<int> (1));
    EXPECT_EQ (dice::choiceFor (3, 3).parts, std::optional<int> (7));
    EXPECT_TRUE (dice::choiceFor (4, 3).roll);
    // JUCE reports 0 when a menu is dismissed. That must neither roll nor hand back a mask to
    // store.
    EXPECT_FALSE (dice::choiceFor (0, 3).roll);
    EXPECT_FALSE (dice::choiceFor (0, 3).parts.has_value());

    // A ValueTree copy refers to the same shared data, so setParts on this copy changes the
    // processor's own state.
    auto state = processor->apvts.state;
    EXPECT_EQ (dice::partsOf (state), 3) << "absent means synth and sample";
    dice::setParts (state, 4);
    EXPECT_EQ (dice::partsOf (state), 4);
    EXPECT_FALSE (processor->undoManager.canUndo()) << "set outside undo";
}

TEST_F (DiceFixture, UndoRightAfterARollGivesBackTheEditBeforeItAndRedoGivesTheRoll)
{
    // Starts from an empty history, so the undos below can only reach the knob edit and the roll.
    processor->undoManager.clearUndoHistory();
    // A knob edit in its own step, still waiting in the tree when the roll comes.
    processor->undoManager.beginNewTransaction();
    setReal ("drive", 61.0f);
    const auto afterEdit = valuesOf (*processor);

    juce::Random random (testsupport::testSeed (11, "DiceUndo"));
    ASSERT_EQ (dice::roll (*processor, random, dice::synthPart | dice::fxPart, factory()), dice::Outcome::rolled);
    const auto afterRoll = valuesOf (*processor);
    // Without a real change the undo check below would pass without proving anything.
    ASSERT_FALSE (changedIds (afterEdit, afterRoll).isEmpty());

    // The roll must first have recorded the waiting knob edit in that edit's own step. If both
    // landed in one step, this undo would take back "drive" as well.
    undoLastStep (*processor);
    EXPECT_TRUE (changedIds (afterEdit, valuesOf (*processor)).isEmpty()) << changedIds (afterEdit, valuesOf (*processor)).joinIntoString (" ");
    EXPECT_NEAR (real ("drive"), 61.0f, 1e-3f) << "the edit before the roll survives its undo";

    // Redo restores the very values of the roll; it does not draw new ones.
    redoLastStep (*processor);
    EXPECT_TRUE (changedIds (afterRoll, valuesOf (*processor)).isEmpty());

    // The first of these takes back the roll again, the second the knob edit.
    undoLastStep (*processor);
    undoLastStep (*processor);
    EXPECT_NE (real ("drive"), 61.0f) << "the edit was a step of its own";
}

TEST_F (DiceFixture, UndoingARollThatChangedTheSampleBringsTheSampleBack)
{
    const auto mine = writeSample ("Mine.wav");
    processor->requestSampleLoad (mine, false);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    // Cleared after the load, so the roll's step is the one that the undo below finds.
    processor->undoManager.clearUndoHistory();

    // The preset has no values, so the sample is the part of the roll to watch here.
    const std::vector<Preset> list { presetWith ("With sample", koband::factorySamples::names()[3], {}, {}) };
    juce::Random random (1);
    ASSERT_EQ (dice::roll (*processor, random, dice::samplePart, list), dice::Outcome::rolled);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_NE (samplePath(), mine.getFullPathName());

    undoLastStep (*processor);
    // Undo brings the file back through the loader, so the path can be read only after another
    // wait.
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (samplePath(), mine.getFullPathName()) << "Undo takes it back, sample and all";
    EXPECT_NE (sampletest::currentOf (*processor), nullptr);

    redoLastStep (*processor);
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (juce::File (samplePath()).getFileName(), koband::factorySamples::names()[3]);
}

TEST_F (DiceFixture, EveryRollChangesSomethingItMayChange)
{
    // Roll after roll from Init, as a user keeps clicking Dice. Before rolls drew again, 224 of 300 rolls limited
    // to the effects changed nothing (most factory presets have no effects), and 2 of 300 limited to the sample.
    const auto seed = testsupport::testSeed (20260101, "EveryRollChanges");
    for (int parts : { dice::fxPart, dice::samplePart, dice::synthPart, dice::samplePart | dice::fxPart })
    {
        // A new processor for each set of parts: values, name and dice counter start over, and the
        // checks of "Dice 1" to "Dice 300" below depend on that.
        processor = std::make_unique<KobandAudioProcessor>();
        juce::Random random (seed);
        int unchanged = 0;
        for (int i = 1; i <= 300; ++i)
        {
            const auto before = valuesOf (*processor);
            const auto path = samplePath();
            ASSERT_EQ (dice::roll (*processor, random, parts, factory()), dice::Outcome::rolled) << "parts " << parts;
            // Waiting within the loop makes the path belong to this roll and not to an earlier one
            // that finishes late.
            ASSERT_TRUE (sampletest::waitForLoader (*processor));
            // For the sample part a different file counts as a change even when all the values are
            // the same.
            if (changedIds (before, valuesOf (*processor)).isEmpty() && samplePath() == path)
                ++unchanged;
            // Drawing again within one roll must not advance the number: roll i has to be called
            // "Dice i".
            ASSERT_EQ (processor->presetManager.currentName(), "Dice " + juce::String (i));
        }
        std::cout << "parts " << parts << ": " << unchanged << " of 300 rolls changed nothing" << std::endl;
        EXPECT_EQ (unchanged, 0) << "parts " << parts;
    }
}

TEST_F (DiceFixture, ARollDrawsAgainUntilItChangesSomethingOrSaysItCannot)
{
    const auto factorySample = koband::factorySamples::names()[0];
    const Preset plain = presetWith ("Plain", {}, {}, {});
    // A plain preset lists no values and no sample, so it describes the defaults, which is also
    // where a new processor stands. Rolling one without jitter changes nothing.
    std::vector<Preset> plains (200, plain);
    auto withOne = [&] (const Preset& odd)
    {
        auto list = plains;
        // One preset in 200 that differs: a single draw finds it with a chance of 0.5 percent, so
        // a roll that did not keep looking would nearly always come back empty-handed.
        list[137] = odd;
        return list;
    };
    // One list of presets and what a roll over it must report. A null changedId means that no
    // particular setting is expected to move.
    struct Case
    {
        const char* what;
        int parts;
        std::vector<Preset> list;
        dice::Outcome outcome;
        const char* changedId; // the setting the roll must change, when it rolls
    };
    const Case cases[] = {
        { "effects, no preset has any", dice::fxPart, plains, dice::Outcome::nothingToChange, nullptr },
        { "effects, one preset in 200 has some", dice::fxPart,
          withOne (presetWith ("Echo", {}, {}, { { "fxRelayOn", 1.0f } })), dice::Outcome::rolled, "fxRelayOn" },
        { "sample, every preset plays none", dice::samplePart, plains, dice::Outcome::nothingToChange, nullptr },
        { "sample, the only other setting needs a sound library", dice::samplePart,
          withOne (presetWith ("Library", {}, "Kit/Missing.wav", { { "smpLevel", -20.0f } })), dice::Outcome::rolled, "smpLevel" },
        { "sample, one preset plays a factory sample", dice::samplePart,
          withOne (presetWith ("Sampled", factorySample, {}, {})), dice::Outcome::rolled, nullptr },
        { "sample and effects, neither can change", dice::samplePart | dice::fxPart, plains, dice::Outcome::nothingToChange, nullptr },
        { "synth, jitter always moves it", dice::synthPart, plains, dice::Outcome::rolled, nullptr },
    };
    const auto seed = testsupport::testSeed (4, "DrawsAgain");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the defaults, because "nothing to change" depends on the current
        // sound as well as on the list.
        processor = std::make_unique<KobandAudioProcessor>();
        juce::Random random (seed);
        const auto before = valuesOf (*processor);
        ASSERT_EQ (dice::roll (*processor, random, c.parts, c.list), c.outcome);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        const auto changed = changedIds (before, valuesOf (*processor));
        // A roll that finds nothing has to leave no trace at all, not even an empty undo step or a
        // used-up number.
        if (c.outcome == dice::Outcome::nothingToChange)
        {
            EXPECT_TRUE (changed.isEmpty()) << changed.joinIntoString (" ");
            EXPECT_EQ (processor->presetManager.currentName(), "Init") << "the sound keeps its name";
            EXPECT_EQ (processor->presetManager.diceCount, 0);
            EXPECT_FALSE (processor->undoManager.canUndo()) << "no empty undo step";
            EXPECT_EQ (processor->loadGeneration.load(), 0) << "no sample request";
            continue;
        }
        EXPECT_EQ (processor->presetManager.currentName(), "Dice 1");
        if (c.changedId != nullptr)
            EXPECT_TRUE (changed.contains (c.changedId)) << changed.joinIntoString (" ");
        // This picks out the case with the factory sample. Its preset has no values, so the path
        // is the one place where the change shows.
        if (c.parts == dice::samplePart && c.changedId == nullptr)
            EXPECT_EQ (juce::File (samplePath()).getFileName(), factorySample);

        // The same roll again: the sound now holds what that preset gives, so only another preset could change it.
        const auto again = valuesOf (*processor);
        const auto path = samplePath();
        // The outcome is left open: the roll may find a way back to a plain preset or report that
        // it cannot change anything. What counts is that "rolled" comes with a change.
        const auto outcome = dice::roll (*processor, random, c.parts, c.list);
        ASSERT_TRUE (sampletest::waitForLoader (*processor));
        if (outcome == dice::Outcome::rolled)
            EXPECT_FALSE (changedIds (again, valuesOf (*processor)).isEmpty() && samplePath() == path);
    }
}
