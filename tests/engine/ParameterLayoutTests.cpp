/*
 * Pins down the processor's parameter list: how many there are, their order and types, and for
 * chosen ones the defaults, steps, labels and names. Order matters because the readers reach two
 * runs of parameters by position, starting at 71 and 82, so an insertion in the middle would shift
 * what they read. The last test covers the text shown for the low cut and the parsing of typed
 * text, and needs no processor.
 */
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "engine/ParameterLayout.h"
#include "support/TestHome.h"

namespace
{
struct ProcessorFixture : ::testing::Test
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;

    // Gives null for a position outside the list or a parameter of another kind. The callers use
    // the result unchecked, so they must first know that the position exists.
    juce::RangedAudioParameter* at (int i) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[i]);
    }
};
} // namespace

TEST_F (ProcessorFixture, LayoutHasNinetyFiveParametersInGroupOrder)
{
    const auto& params = processor.getParameters();
    // ASSERT rather than EXPECT: the landmarks below are dereferenced by position, so a list of
    // another length must end the test here.
    ASSERT_EQ (params.size(), 95);

    int switches = 0, choices = 0, numbers = 0;
    for (auto* p : params)
    {
        if (dynamic_cast<juce::AudioParameterBool*> (p)) ++switches;
        else if (dynamic_cast<juce::AudioParameterChoice*> (p)) ++choices;
        else if (dynamic_cast<juce::AudioParameterFloat*> (p)) ++numbers;
    }
    // 13 + 10 + 72 = 95, so no parameter is of a fourth type; one that was would be counted
    // nowhere and leave a total short.
    EXPECT_EQ (switches, 13);
    EXPECT_EQ (choices, 10);
    EXPECT_EQ (numbers, 72);

    // Several pairs sit on either side of a group boundary, such as 9 and 10, 45 and 46, or 81 and
    // 82. A parameter added to or taken from a group therefore shows up at the next landmark.
    const std::pair<int, const char*> landmarks[] = {
        { 0, "tone" },         { 9, "pitchBend" },    { 10, "fxHeatOn" },       { 45, "fxSpacePreDelay" },
        { 46, "smpLevel" },    { 61, "layerMix" },    { 62, "outClipOn" },      { 70, "vary" },
        { 71, "holdLevel" },   { 81, "filterTrack" }, { 82, "fxSpaceLowCut" },  { 94, "varyTone" },
    };
    for (auto [pos, id] : landmarks)
        EXPECT_EQ (at (pos)->getParameterID(), juce::String (id)) << pos;

    // These are the positions of holdLevel and fxSpaceLowCut in the table above, and they must
    // move together with it.
    EXPECT_EQ (koband::plinq::firstExtraIndex.load(), 71);
    EXPECT_EQ (koband::fxExtrasDetail::base.load(), 82);

    // JUCE uses the version hint when it orders Audio Unit parameters, so a changed hint can alter
    // the order a host sees.
    for (auto* p : params)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (p)->getVersionHint(), 1);
}

TEST_F (ProcessorFixture, DefaultsRangesAndLabels)
{
    struct Case { const char* id; float value; };
    const Case defaults[] = {
        { "outClipOn", 1.0f },  { "outClipMode", 0.0f }, { "keyTrack", 0.0f },        { "layerMix", 50.0f },
        { "synSustain", 100.0f }, { "smpSustain", 0.0f }, { "smpLength", 3000.0f },   { "synLength", 3000.0f },
        { "pitchBendLo", -48.0f }, { "pitchBendHi", 48.0f }, { "fxHeatMix", 100.0f }, { "fxPressMix", 100.0f },
        { "fxRelayDivision", 10.0f }, { "fxGritBits", 16.0f }, { "fxGritRate", 48000.0f }, { "fxGritMix", 100.0f },
        { "fxMotionFeedback", 50.0f }, { "decay", 80.0f }, { "toneFilter", 7000.0f }, { "noiseRingHz", 5000.0f },
    };
    // Raw values are in the parameter's own units, not 0 to 1, which is why 3000 and -48 can be
    // compared directly.
    for (auto c : defaults)
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (c.id)->load(), c.value) << c.id;

    auto* bendLo = processor.apvts.getParameter ("pitchBendLo");
    auto* bend = processor.apvts.getParameter ("pitchBend");
    // The limits move in whole steps while the bend itself moves in hundredths.
    EXPECT_FLOAT_EQ (bendLo->getNormalisableRange().interval, 1.0f);
    EXPECT_FLOAT_EQ (bend->getNormalisableRange().interval, 0.01f);

    auto* toneFilter = processor.apvts.getParameter ("toneFilter");
    // The range snaps to whole numbers, so 7123.4 is stored as 7123.
    toneFilter->setValueNotifyingHost (toneFilter->convertTo0to1 (7123.4f));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("toneFilter")->load(), 7123.0f);

    EXPECT_EQ (processor.apvts.getParameter ("fxSculptMidQ")->getLabel(), juce::String());
    EXPECT_EQ (processor.apvts.getParameter ("fxGritBits")->getLabel(), juce::String ("bit"));
    EXPECT_EQ (processor.apvts.getParameter ("fxRelayFeedback")->getNormalisableRange().end, 95.0f);
    // Two parameters show the same name, so a name cannot identify a parameter; code has to go by
    // the id.
    EXPECT_EQ (processor.apvts.getParameter ("fxSweepOn")->getName (32), juce::String ("Sweep"));
    EXPECT_EQ (processor.apvts.getParameter ("fxSweepKnob")->getName (32), juce::String ("Sweep"));
}

TEST (SpaceLowCutText, ValueToTextAndBack)
{
    EXPECT_EQ (koband::spaceLowCutToText (0.0f, 10), "Off");
    EXPECT_EQ (koband::spaceLowCutToText (19.0f, 10), "Off");
    EXPECT_EQ (koband::spaceLowCutToText (20.0f, 10), "20 Hz");
    // Shown as a whole number, rounded to the nearest: 119.6 becomes 120.
    EXPECT_EQ (koband::spaceLowCutToText (119.6f, 10), "120 Hz");
    EXPECT_EQ (koband::spaceLowCutToText (500.0f, 10), "500 Hz");

    // Case and surrounding spaces do not matter, a minus sign is dropped so that -40 gives 40, and
    // text without a number gives 0, which is off.
    EXPECT_FLOAT_EQ (koband::spaceLowCutFromText ("  OFF "), 0.0f);
    EXPECT_FLOAT_EQ (koband::spaceLowCutFromText ("250 Hz"), 250.0f);
    EXPECT_FLOAT_EQ (koband::spaceLowCutFromText ("-40"), 40.0f);
    EXPECT_FLOAT_EQ (koband::spaceLowCutFromText ("none"), 0.0f);
}
