#pragma once

#include "plugin/PluginProcessor.h"

namespace testsupport
{
// Sets a parameter of the processor to a real value (in the unit of its label), as a host would.
inline void setReal (KobandAudioProcessor& p, const juce::String& id, float real)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (real));
}

// Every effect stage switched on, the other settings left as they are.
inline void switchEveryStageOn (KobandAudioProcessor& p)
{
    for (auto* id : { "fxHeatOn", "fxSculptOn", "fxSweepOn", "fxPressOn", "fxRelayOn", "fxSpaceOn", "fxGritOn",
                      "fxMotionOn" })
        setReal (p, id, 1.0f);
}

// Every effect stage on, the choices at random modes and the settings that drive the stages hardest near
// their ends.
inline void allStagesOn (KobandAudioProcessor& p, juce::Random& rng)
{
    switchEveryStageOn (p);

    // Choices at random modes, and the parameters that drive the stages hardest near their ends.
    for (auto* id : { "fxHeatMode", "fxSweepMode", "fxPressMode", "fxSpaceType", "fxSpacePreDelay", "fxMotionMode",
                      "fxRelayDivision", "noiseType", "metalBank" })
        p.apvts.getParameter (id)->setValueNotifyingHost (rng.nextFloat());
    const std::pair<const char*, float> settings[] = {
        { "fxHeatDrive", 100 },   { "fxSweepReso", 100 },   { "fxSweepDrive", 100 }, { "fxPressAmount", 100 },
        { "fxRelayMix", 80 },     { "fxRelayFeedback", 95 }, { "fxSpaceMix", 80 },   { "fxSpaceDecay", 100 },
        { "fxGritFold", 100 },    { "fxGritBits", 4 },      { "fxGritRate", 6000 },  { "fxMotionFeedback", 95 },
        { "fxMotionMix", 100 },   { "fxSpaceLowCut", 150 }, { "varyTone", 100 },     { "vary", 100 },
        { "xmod", 100 },          { "toneReso", 100 },      { "noiseRing", 100 },    { "stereoWidth", 100 },
        { "holdLevel", 100 },     { "lowBand", 100 },       { "drive", 100 },        { "output", 12 },
        { "fxRelaySync", 1 },     { "fxRelayPingPong", 1 }, { "keyTrack", 1 },
    };
    for (auto [id, v] : settings)
        setReal (p, id, v);
}
} // namespace testsupport
