#pragma once

// Settings and material shared by the benchmarks: a noise sample and the sound settings they measure.
#include "plugin/PluginProcessor.h"
#include <cmath>

namespace benchsettings
{
inline void setReal (KobandAudioProcessor& p, const char* id, float real)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (real));
}

// One second of decaying noise at 48 kHz.
inline koband::SampleData::Ptr makeSample()
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = 48000.0;
    s->buffer.setSize (1, 48000);
    juce::Random rng (3);
    for (int i = 0; i < 48000; ++i)
        s->buffer.setSample (0, i, (rng.nextFloat() * 2 - 1) * std::exp (-i / 6000.0f));
    return s;
}

inline void everyStageOn (KobandAudioProcessor& p)
{
    for (auto* id : { "fxHeatOn", "fxSculptOn", "fxSweepOn", "fxPressOn", "fxRelayOn", "fxSpaceOn", "fxGritOn",
                      "fxMotionOn" })
        setReal (p, id, 1);
    const std::pair<const char*, float> s[] = {
        { "fxHeatDrive", 60 }, { "fxSculptLow", 3 }, { "fxSculptMid", -4 }, { "fxSculptHigh", 5 },
        { "fxSculptHp", 80 },  { "fxSculptLp", 15000 }, { "fxSweepMode", 4 }, { "fxSweepKnob", 40 },
        { "fxSweepReso", 60 }, { "fxPressMode", 3 }, { "fxPressAmount", 60 }, { "fxRelayMix", 30 },
        { "fxSpaceMix", 30 },  { "fxSpaceType", 2 }, { "fxGritFold", 50 }, { "fxGritBits", 8 },
        { "fxGritRate", 12000 }, { "fxMotionMode", 1 }, { "fxSpaceLowCut", 120 }, { "varyTone", 40 },
        { "stereoWidth", 80 }, { "xmod", 50 }, { "noiseRing", 50 }, { "lowBand", 40 }, { "holdLevel", 30 },
        { "toneReso", 60 }, { "outClipMode", 1 },
    };
    for (auto [id, v] : s)
        setReal (p, id, v);
}

// Every stage on with a long echo tail and the largest, longest Space: the heaviest preview there is.
inline void everyStageLongTail (KobandAudioProcessor& p)
{
    everyStageOn (p);
    setReal (p, "fxRelayFeedback", 80);
    setReal (p, "fxRelayTime", 400);
    setReal (p, "fxSpaceSize", 100);
    setReal (p, "fxSpaceDecay", 100);
}

inline void typicalFactorySetting (KobandAudioProcessor& p)
{
    setReal (p, "fxHeatOn", 1);
    setReal (p, "fxHeatDrive", 30);
    setReal (p, "fxSculptOn", 1);
    setReal (p, "fxSculptHigh", 3);
    setReal (p, "fxSpaceOn", 1);
    setReal (p, "fxSpaceMix", 20);
}
} // namespace benchsettings
