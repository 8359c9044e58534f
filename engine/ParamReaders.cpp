/*
 * Turns the current parameter values into the plain records that the voices and the effects work
 * from, scaling percentages to fractions and choices to indexes on the way. Most parameters are
 * looked up by id, while the last two groups of the layout are read by position, from indexes that
 * building the layout stores in shared atomics. A position is used only after an id check;
 * otherwise the same values are looked up by id. Both routes fill one array in one order, so the
 * id tables here and the order in ParameterLayout.cpp must change together.
 */
#include "engine/ParamReaders.h"
#include "engine/ParameterLayout.h"

namespace koband
{
namespace
{
using Tree = juce::AudioProcessorValueTreeState;

// Value of a parameter that the layout always has.
float value (const Tree& tree, juce::StringRef id) noexcept
{
    // A relaxed load is enough because each parameter is read on its own and no other memory is
    // published through it. An id the tree lacks gives a null pointer: a debug build stops at the
    // assertion, a release build reads 0.
    if (auto* v = tree.getRawParameterValue (id))
        return v->load (std::memory_order_relaxed);
    jassertfalse;
    return 0.0f;
}

// Value of a parameter that may be missing: 0 then, and found reports whether it exists.
float valueOr0 (const Tree& tree, juce::StringRef id, bool* found = nullptr) noexcept
{
    auto* v = tree.getRawParameterValue (id);
    if (found != nullptr)
        *found = v != nullptr;
    return v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
}

// Switches arrive as the floats 0 and 1, so the test sits halfway between them.
bool isOn (float v) noexcept { return v > 0.5f; }

float clampedBend (const Tree& tree) noexcept
{
    // The flags are needed because 0 is also a legal end of the range: the value alone cannot tell
    // a missing end from one set to 0.
    bool hasLo = false, hasHi = false;
    float lo = valueOr0 (tree, "pitchBendLo", &hasLo);
    float hi = valueOr0 (tree, "pitchBendHi", &hasHi);
    if (! hasLo) lo = -48.0f;
    if (! hasHi) hi = 48.0f;
    return clampPitchBend (value (tree, "pitchBend"), lo, hi);
}

juce::RangedAudioParameter* rangedAt (const juce::Array<juce::AudioProcessorParameter*>& list, int i) noexcept
{
    // juce::Array returns null for an index outside the list and the cast passes null on, so one
    // null test covers both a bad index and a parameter of another type.
    return dynamic_cast<juce::RangedAudioParameter*> (list[i]);
}

// The parameter's current real value, the same number the tree's raw value holds.
float realValueOf (juce::RangedAudioParameter* p) noexcept
{
    // getValue() is the normalised 0 to 1 position, so the known types are asked for their real
    // value directly, and others are converted through their own range. p must not be null.
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        return f->get();
    if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (p))
        return (float) c->getIndex();
    if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p))
        return b->get() ? 1.0f : 0.0f;
    return p->convertFrom0to1 (p->getValue());
}
} // namespace

float clampPitchBend (float bend, float lo, float hi) noexcept
{
    // jlimit needs its lower limit first, hence the sorting: ends 12 and -12 with a bend of 20
    // give 12.
    return juce::jlimit (std::min (lo, hi), std::max (lo, hi), bend);
}

float layerAWeightFor (float m) noexcept
{
    // Stays 1 up to m = 0.5, then falls in a line: 0.75 gives 2 * 0.25 = 0.5, and 1 or more gives
    // 0. A negative or NaN mix fails the comparison and gives 1.
    return m >= 0.0f ? std::min (1.0f, 2.0f * (1.0f - std::min (1.0f, m))) : 1.0f;
}

float layerBWeightFor (float m) noexcept
{
    // The mirror of layer A: 0.25 gives 0.5, and 0.5 or more gives 1. A negative or NaN mix gives
    // 0.
    return m >= 0.0f ? std::min (1.0f, 2.0f * std::min (1.0f, m)) : 0.0f;
}

HatDsp::Params readVoiceParams (const Tree& tree, float pitchOffset)
{
    HatDsp::Params p;
    p.tone = value (tree, "tone") / 100.0f;
    p.decayMs = value (tree, "decay");
    p.tuneSt = value (tree, "tune");
    p.toneFilterHz = value (tree, "toneFilter");
    p.metallicSpread = value (tree, "metallicSpread") / 100.0f;
    p.noiseColor = value (tree, "noiseColor") / 100.0f;
    p.noiseType = (int) value (tree, "noiseType");
    p.drive = value (tree, "drive") / 100.0f;
    p.velocitySens = value (tree, "velocitySens") / 100.0f;
    p.outputDb = value (tree, "output");
    // The offset is added after the clamp, so the sum may leave the bend range: a bend held at 12
    // with an offset of 5 gives 17.
    p.pitchSt = clampedBend (tree) + pitchOffset;
    p.layerAWeight = layerAWeightFor (value (tree, "layerMix") / 100.0f);
    p.synAttackMs = value (tree, "synAttack");
    p.synDecayMs = value (tree, "synDecay");
    p.synSustain = value (tree, "synSustain") / 100.0f;
    p.synLengthMs = value (tree, "synLength");
    p.synReleaseMs = value (tree, "synRelease");

    float extra[11];
    // Before a layout is built this is -1, which fails the range test below and leads to the
    // lookup by id.
    const int i = plinq::firstExtraIndex.load (std::memory_order_relaxed);
    const auto& list = tree.processor.getParameters();
    juce::RangedAudioParameter *first = nullptr, *last = nullptr;
    if (i >= 0 && i + 10 < list.size())
    {
        first = rangedAt (list, i);
        last = rangedAt (list, i + 10);
    }

    // The index is shared by the whole process, so the ids at both ends confirm that it fits this
    // tree's list. The nine parameters between them are taken on the layout's order.
    if (first != nullptr && last != nullptr && first->getParameterID() == "holdLevel"
        && last->getParameterID() == "filterTrack")
    {
        for (int k = 0; k < 11; ++k)
        {
            auto* param = rangedAt (list, i + k);
            extra[k] = param != nullptr ? realValueOf (param) : 0.0f;
        }
    }
    else
    {
        // Must keep the order in which the layout adds them, because extra[] is unpacked by number
        // below.
        static constexpr const char* ids[] = { "holdLevel", "holdTime", "lowBand", "lowBandHz", "metalBank",
                                               "stereoWidth", "xmod", "toneReso", "noiseRing", "noiseRingHz",
                                               "filterTrack" };
        for (int k = 0; k < 11; ++k)
            extra[k] = value (tree, ids[k]);
    }

    p.holdLevel = extra[0] / 100.0f;
    p.holdTimeMs = extra[1];
    p.lowBand = extra[2] / 100.0f;
    p.lowBandHz = extra[3];
    p.metalBank = (int) extra[4];
    p.stereoWidth = extra[5] / 100.0f;
    p.xmod = extra[6] / 100.0f;
    p.toneReso = extra[7] / 100.0f;
    // Signed: -100 to 100 % becomes -1 to 1.
    p.noiseRing = extra[8] / 100.0f;
    p.noiseRingHz = extra[9];
    p.filterTrack = extra[10] / 100.0f;
    return p;
}

SampleParams readSampleParams (const Tree& tree)
{
    SampleParams p;
    p.levelDb = value (tree, "smpLevel");
    p.tuneSt = value (tree, "smpTune");
    p.startMs = value (tree, "smpStart");
    // The same clamped bend as the synth voice gets, but without a pitch offset.
    p.pitchSt = clampedBend (tree);
    p.attackMs = value (tree, "smpAttack");
    p.decayMs = value (tree, "smpDecay");
    p.sustain = value (tree, "smpSustain") / 100.0f;
    p.lengthMs = value (tree, "smpLength");
    p.releaseMs = value (tree, "smpRelease");
    p.highPassHz = value (tree, "smpHighPass");
    p.lowPassHz = value (tree, "smpLowPass");
    p.velocitySens = value (tree, "velocitySens") / 100.0f;
    p.layerBWeight = layerBWeightFor (value (tree, "layerMix") / 100.0f);
    p.reverse = isOn (value (tree, "smpReverse"));
    p.punch = value (tree, "smpPunch") / 100.0f;
    return p;
}

orlam::fx::MiniStripParams readFxParams (const Tree& tree)
{
    orlam::fx::MiniStripParams p;
    // These helpers read a missing parameter as 0, so a missing switch is off and no assertion
    // fires.
    auto v = [&] (const char* id) { return valueOr0 (tree, id); };
    auto on = [&] (const char* id) { return isOn (valueOr0 (tree, id)); };
    auto idx = [&] (const char* id) { return (int) valueOr0 (tree, id); };
    auto pct = [&] (const char* id) { return valueOr0 (tree, id) * 0.01f; };

    p.heatOn = on ("fxHeatOn");
    p.heatMode = idx ("fxHeatMode");
    p.heatDrive = pct ("fxHeatDrive");
    p.heatMix = pct ("fxHeatMix");
    p.sculptOn = on ("fxSculptOn");
    p.sculptHpHz = v ("fxSculptHp");
    p.sculptLowDb = v ("fxSculptLow");
    p.sculptMidDb = v ("fxSculptMid");
    p.sculptMidHz = v ("fxSculptMidHz");
    p.sculptMidQ = v ("fxSculptMidQ");
    p.sculptHighDb = v ("fxSculptHigh");
    p.sculptLpHz = v ("fxSculptLp");
    p.sweepOn = on ("fxSweepOn");
    p.sweepMode = idx ("fxSweepMode");
    p.sweepKnob = pct ("fxSweepKnob");
    p.sweepReso = pct ("fxSweepReso");
    p.sweepDrive = pct ("fxSweepDrive");
    p.pressOn = on ("fxPressOn");
    p.pressMode = idx ("fxPressMode");
    p.pressAmount = pct ("fxPressAmount");
    p.pressMix = pct ("fxPressMix");
    p.outClipOn = on ("outClipOn");
    p.relayOn = on ("fxRelayOn");
    p.relayTimeMs = v ("fxRelayTime");
    p.relayFeedback = pct ("fxRelayFeedback");
    p.relayMix = pct ("fxRelayMix");
    p.relaySync = on ("fxRelaySync");
    p.relayDivision = idx ("fxRelayDivision");
    p.relayPingPong = on ("fxRelayPingPong");
    p.relayOffset = v ("fxRelayOffset");
    p.spaceOn = on ("fxSpaceOn");
    p.spaceType = idx ("fxSpaceType");
    p.spaceSize = pct ("fxSpaceSize");
    p.spaceDecay = pct ("fxSpaceDecay");
    p.spaceMix = pct ("fxSpaceMix");
    p.spaceDamp = pct ("fxSpaceDamp");
    p.spacePreDelay = idx ("fxSpacePreDelay");
    // Neither value comes from the tree here: the low cut parameter travels in FxExtraParams, and
    // the tempo in this record is a constant.
    p.spaceLowCutHz = 0.0f;
    p.bpm = 120.0;
    return p;
}

FxExtraParams readFxExtraParams (const Tree& tree)
{
    static constexpr const char* ids[] = { "fxSpaceLowCut", "fxGritOn", "fxGritBits", "fxGritRate", "fxGritFold",
                                           "fxGritMix", "fxMotionOn", "fxMotionMode", "fxMotionRate",
                                           "fxMotionDepth", "fxMotionFeedback", "fxMotionMix", "varyTone" };
    float v[13];

    const int b = fxExtrasDetail::base.load (std::memory_order_relaxed);
    const auto& list = tree.processor.getParameters();
    // The range test covers all 13 positions, so the loop below stays inside the list.
    juce::RangedAudioParameter* first = (b >= 0 && b + 13 <= list.size()) ? rangedAt (list, b) : nullptr;

    // Only the first id is compared, so the other twelve must keep the layout's order: a parameter
    // inserted among them would shift values into the wrong fields.
    if (first != nullptr && first->getParameterID() == "fxSpaceLowCut")
    {
        for (int k = 0; k < 13; ++k)
        {
            auto* param = rangedAt (list, b + k);
            v[k] = param != nullptr ? realValueOf (param) : 0.0f;
        }
    }
    else
    {
        for (int k = 0; k < 13; ++k)
            v[k] = valueOr0 (tree, ids[k]);
    }

    FxExtraParams x;
    // Anything under 20 Hz counts as off, matching the text the parameter shows: 19 gives 0, 20
    // gives 20.
    x.spaceLowCutHz = v[0] >= 20.0f ? v[0] : 0.0f;
    auto& g = x.grit;
    g.gritOn = isOn (v[1]);
    g.gritBits = v[2];
    // The top of the range means no crushing: 16 bits clears the flag, 15.99 sets it. The rate
    // below works the same way at 48000 Hz.
    g.gritCrushOn = v[2] < 16.0f;
    g.gritRateHz = v[3];
    g.gritRateOn = v[3] < 48000.0f;
    // Full fold is 0.75, not 1: 100 * 0.0075.
    g.gritFold = v[4] * 0.0075f;
    g.gritFoldOn = v[4] > 0.0f;
    g.gritMix = v[5] * 0.01f;
    g.gritFoldShape = 0.0f;
    g.gritQuality = 2;
    auto& m = x.motion;
    m.motionOn = isOn (v[6]);
    m.motionMode = (int) v[7];
    m.motionRateHz = v[8];
    m.motionDepth = v[9] * 0.01f;
    m.motionFeedback = v[10] * 0.01f;
    m.motionMix = v[11] * 0.01f;
    m.motionPhase = -1.0;
    m.motionBaseHz = 0.0f;
    x.varyTone = v[12] * 0.01f;
    return x;
}
} // namespace koband
