/*
 * Checks the rules behind the editor's header by calling them directly, with no window open.
 * Category, solo and duration are plain functions of their arguments. The modified mark compares a
 * real processor's parameters with the preset manager's baseline, and the pad flashes live in an
 * object ticked in sequence, since each tick starts from what the last one left.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "ui/editor/HeaderRules.h"

using namespace koband::editor;

TEST (HeaderRules, CategoryOfAName)
{
    const PresetManager::Entry factory { "Core Hat", "Closed Hats", true, 3 };
    const PresetManager::Entry user { "Default", "User", false, 0 };
    const PresetManager::Entry savedDice { "Dice 3", "User", false, 1 };

    struct Case
    {
        const char* name;
        const PresetManager::Entry* listed;
        const char* category;
    };
    // Without an entry the name alone decides. With one, the entry's own category wins, so
    // "Default" is "Saved default" unlisted but "User" when listed.
    const Case cases[] = {
        { "Default", nullptr, "Saved default" },
        { "Dice 3", nullptr, "Dice" },
        { "Dice", nullptr, "Factory" },   // no space: not a Dice result
        { "dice 3", nullptr, "Factory" }, // capital D only
        { "Init", nullptr, "Factory" },
        { "Core Hat", &factory, "Closed Hats" },
        { "Default", &user, "User" },     // a user preset called Default
        { "Dice 3", &savedDice, "User" }, // a roll saved under its own name
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetCategory (c.name, c.listed), c.category) << c.name;
}

TEST (HeaderRules, ModifiedMarkIgnoresTheGuardAndPianoKeysAndTinyDifferences)
{
    // Declared before the processor so that it is destroyed after it.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto& params = processor.getParameters();
    presets.markLoaded ("Init");
    EXPECT_FALSE (isPresetModified (params, presets.baseline));

    for (const char* id : { "outClipOn", "outClipMode", "keyTrack" })
    {
        auto* p = processor.apvts.getParameter (id);
        // Normalised values: each parameter jumps to the far end of its range. The changes are not
        // undone, so the checks below run with all three still moved.
        p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_FALSE (isPresetModified (params, presets.baseline)) << id;
    }

    auto* drive = processor.apvts.getParameter ("drive");
    const float base = drive->getValue();
    drive->setValueNotifyingHost (base + 0.000005f);
    EXPECT_FALSE (isPresetModified (params, presets.baseline)) << "within the tolerance";
    testsupport::setReal (processor, "drive", drive->convertFrom0to1 (base) + 10.0f);
    EXPECT_TRUE (isPresetModified (params, presets.baseline));

    // Drive still differs here, so false comes from the lengths not matching, not from equal
    // values.
    auto shortBaseline = presets.baseline;
    shortBaseline.pop_back();
    EXPECT_FALSE (isPresetModified (params, shortBaseline)) << "a baseline of another list says nothing";
    EXPECT_FALSE (isPresetModified ({}, {}));
}

TEST (HeaderRules, SoloSwitchesTurnOffWhenPressedAgain)
{
    // Each row is the solo now, the pad pressed and the solo after. A press out of range acts as
    // the nearest pad: 5 gives 2, and -3 counts as 1, which turns solo 1 off.
    const int cases[][3] = { { 0, 1, 1 }, { 1, 1, 0 }, { 1, 2, 2 }, { 2, 2, 0 }, { 0, 2, 2 }, { 0, 5, 2 }, { 1, -3, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (soloAfterPress (c[0], c[1]), c[2]) << c[0] << " then " << c[1];
}

TEST (HeaderRules, AHitLightsItsPadsAndTheFlashFadesIn17Ticks)
{
    struct Case
    {
        int pad, solo;
        bool a, b;
    };
    const Case cases[] = {
        { -1, 0, true, true },  // MIDI hit, no solo: both layers sounded
        { -1, 2, false, true }, // MIDI hit with solo B
        { -1, 1, true, false },
        { 1, 2, true, false },  // pad A pressed while B is soloed: pad A alone
        { 2, 0, false, true },
    };
    for (const auto& c : cases)
    {
        PadFlashes flashes;
        if (c.pad > 0)
            flashes.padPressed (c.pad);
        flashes.tick (1, c.solo);
        EXPECT_EQ (flashes.flashA > 0.0f, c.a);
        EXPECT_EQ (flashes.flashB > 0.0f, c.b);
        EXPECT_EQ (flashes.lastPad, -1) << "the press is used up by the hit";
    }

    PadFlashes flashes;
    flashes.tick (7, 0); // a counter already above 0 when the window opens flashes once
    EXPECT_FLOAT_EQ (flashes.flashA, 0.94f);
    // The tick above is the first and leaves 0.94. Fifteen more steps of 0.06 leave 0.04, and the
    // sixteenth takes that remainder to 0, which makes 17.
    int ticks = 1;
    float previous = flashes.flashA;
    while (flashes.flashA > 0.0f)
    {
        flashes.tick (7, 0);
        EXPECT_NEAR (previous - flashes.flashA, std::min (previous, 0.06f), 1e-6f);
        previous = flashes.flashA;
        ++ticks;
    }
    EXPECT_EQ (ticks, 17);
    flashes.tick (7, 0);
    EXPECT_EQ (flashes.flashA, 0.0f) << "no hit, no flash";
}

TEST (HeaderRules, DurationText)
{
    EXPECT_EQ (durationText (44100, 44100.0), "1.00 s");
    EXPECT_EQ (durationText (55125, 44100.0), "1.25 s");
    EXPECT_EQ (durationText (480000, 48000.0), "10.00 s");
    // With no sample rate there is no duration to tell, so the text is empty rather than zero
    // seconds.
    EXPECT_EQ (durationText (100, 0.0), "");
    EXPECT_EQ (durationText (0, 48000.0), "0.00 s");
}
