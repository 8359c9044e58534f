/*
 * Builds the plugin's parameter list in one fixed order and hands it to JUCE's parameter tree.
 * Small helpers create the number, switch and choice parameters, and the group functions append to
 * a list that makeParameterLayout owns. Just before each of the last two groups is added, the
 * list's current size is stored in an atomic as that group's starting position. The readers in
 * ParamReaders.cpp use these positions to skip lookups by id, so a change of order or group size
 * here needs the matching change there.
 */
#include "engine/ParameterLayout.h"

namespace koband
{
namespace plinq
{
// Shared by the whole process; each layout built stores the same number again. While it is -1,
// readVoiceParams looks the group up by id.
std::atomic<int> firstExtraIndex { -1 };
}

namespace fxExtrasDetail
{
// Plays the same part for readFxExtraParams, which falls back to ids while it is -1.
std::atomic<int> base { -1 };
}

namespace
{
// The 1 is JUCE's version hint, which Audio Unit builds use when ordering parameters, so it should
// stay as it is for parameters already released.
juce::ParameterID pid (const char* id) { return { id, 1 }; }

void addNumber (ParameterList& list, const char* id, const char* name, float start, float end, float interval,
                float skew, float def, const char* label)
{
    juce::AudioParameterFloatAttributes attributes;
    // withLabel returns a changed copy, so the result has to be assigned. A null label leaves the
    // parameter without a unit.
    if (label != nullptr)
        attributes = attributes.withLabel (label);
    // A skew below 1 gives the low end more of the control's travel. For 3000 to 12000 with skew
    // 0.5, the middle position is 3000 + 9000 * 0.25 = 5250, not 7500.
    list.push_back (std::make_unique<juce::AudioParameterFloat> (pid (id), name,
                                                                 juce::NormalisableRange<float> (start, end, interval, skew),
                                                                 def, attributes));
}

void addSwitch (ParameterList& list, const char* id, const char* name, bool def)
{
    list.push_back (std::make_unique<juce::AudioParameterBool> (pid (id), name, def));
}

void addChoice (ParameterList& list, const char* id, const char* name, juce::StringArray choices, int def)
{
    // def is an index into choices. The readers pass on only the index, so reordering the names
    // changes what a stored index selects, and adding one moves the normalised positions: index 1
    // is 0.5 among three choices but 0.333 among four.
    list.push_back (std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, def));
}
} // namespace

juce::String spaceLowCutToText (float value, int)
{
    // The same threshold as in readFxExtraParams, so the display says "Off" exactly where the
    // reader passes 0. The length limit is ignored.
    if (value < 20.0f)
        return "Off";
    return juce::String (juce::roundToInt (value)) + " Hz";
}

float spaceLowCutFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0f;
    // Keeps digits and points only, which drops the unit: "120 Hz" gives 120. Text without a digit
    // gives 0, which shows as "Off".
    return text.retainCharacters ("0123456789.").getFloatValue();
}

void addFxParameters (ParameterList& list)
{
    // Sections switched through this helper start off.
    auto toggle = [&] (const char* id, const char* name) { addSwitch (list, id, name, false); };
    // The default comes before the upper end in the argument list, unlike in addNumber, where the
    // range comes first.
    auto percent = [&] (const char* id, const char* name, float def, float end)
    { addNumber (list, id, name, 0.0f, end, 0.1f, 1.0f, def, "%"); };
    auto frequency = [&] (const char* id, const char* name, float start, float end, float skew, float def)
    { addNumber (list, id, name, start, end, 1.0f, skew, def, "Hz"); };
    auto decibel = [&] (const char* id, const char* name)
    { addNumber (list, id, name, -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, "dB"); };

    toggle ("fxHeatOn", "Heat");
    addChoice (list, "fxHeatMode", "Heat Mode",
               { "Tape", "Tube", "Drive", "Fuzz", "Air", "Console", "Transformer", "Soft", "Hard" }, 0);
    percent ("fxHeatDrive", "Heat Drive", 0.0f, 100.0f);
    percent ("fxHeatMix", "Heat Mix", 100.0f, 100.0f);

    toggle ("fxSculptOn", "Sculpt");
    // The high pass starts at its lowest frequency and the low pass below at its highest, so both
    // begin at the widest setting.
    frequency ("fxSculptHp", "Sculpt High Pass", 20.0f, 2000.0f, 0.3f, 20.0f);
    decibel ("fxSculptLow", "Sculpt Low");
    decibel ("fxSculptMid", "Sculpt Mid");
    frequency ("fxSculptMidHz", "Sculpt Mid Freq", 100.0f, 8000.0f, 0.35f, 1000.0f);
    addNumber (list, "fxSculptMidQ", "Sculpt Mid Q", 0.1f, 18.0f, 0.01f, 0.35f, 1.0f, nullptr);
    decibel ("fxSculptHigh", "Sculpt High");
    frequency ("fxSculptLp", "Sculpt Low Pass", 1000.0f, 20000.0f, 0.3f, 20000.0f);

    toggle ("fxSweepOn", "Sweep");
    addChoice (list, "fxSweepMode", "Sweep Mode", { "Clean", "DJ", "Ladder", "SVF", "MS-20", "SEM", "Comb" }, 0);
    // Runs to both sides of 0, so it cannot use the percent helper, whose range starts at 0.
    addNumber (list, "fxSweepKnob", "Sweep", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    percent ("fxSweepReso", "Sweep Resonance", 0.0f, 100.0f);
    percent ("fxSweepDrive", "Sweep Drive", 0.0f, 100.0f);

    toggle ("fxPressOn", "Press");
    addChoice (list, "fxPressMode", "Press Mode", { "Drum", "Glue", "Vocal", "Multi" }, 0);
    percent ("fxPressAmount", "Press Amount", 0.0f, 100.0f);
    percent ("fxPressMix", "Press Mix", 100.0f, 100.0f);

    toggle ("fxRelayOn", "Relay");
    addNumber (list, "fxRelayTime", "Relay Time", 1.0f, 2000.0f, 0.1f, 0.35f, 250.0f, "ms");
    addSwitch (list, "fxRelaySync", "Relay Sync", false);
    // The divisions rise in length, with triplets (T) and dotted values (D) sorted in between:
    // 1/16D is 0.094 of a whole note, 1/8 is 0.125. The default 10 counts from 0 and selects
    // "1/8".
    addChoice (list, "fxRelayDivision", "Relay Division",
               { "1/64T", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8",
                 "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/2D" },
               10);
    addNumber (list, "fxRelayOffset", "Relay Offset", -50.0f, 50.0f, 0.5f, 1.0f, 0.0f, "ms");
    // Starts at 30 and stops at 95, so the fraction the reader passes on never exceeds 0.95.
    percent ("fxRelayFeedback", "Relay Feedback", 30.0f, 95.0f);
    percent ("fxRelayMix", "Relay Mix", 0.0f, 100.0f);
    addSwitch (list, "fxRelayPingPong", "Relay Ping-Pong", false);

    toggle ("fxSpaceOn", "Space");
    addChoice (list, "fxSpaceType", "Space Type", { "Plate", "Room", "Hall" }, 0);
    percent ("fxSpaceSize", "Space Size", 50.0f, 100.0f);
    percent ("fxSpaceDecay", "Space Decay", 50.0f, 100.0f);
    percent ("fxSpaceMix", "Space Mix", 0.0f, 100.0f);
    percent ("fxSpaceDamp", "Space Damp", 50.0f, 100.0f);
    addChoice (list, "fxSpacePreDelay", "Space Pre-Delay",
               { "Off", "1/128", "1/64T", "1/64", "1/32T", "1/32", "1/16T", "1/16", "1/8T", "1/8" }, 0);
}

void addSampleParameters (ParameterList& list)
{
    auto add = [&] (const char* id, const char* name, float start, float end, float interval, float skew, float def,
                    const char* label) { addNumber (list, id, name, start, end, interval, skew, def, label); };

    add ("smpLevel", "Sample Level", -48.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB");
    add ("smpAttack", "Sample Attack", 0.0f, 100.0f, 0.01f, 0.4f, 0.0f, "ms");
    add ("smpDecay", "Sample Decay", 5.0f, 2000.0f, 0.1f, 0.3f, 150.0f, "ms");
    // With sustain at 0 the default sample envelope falls to silence over its 150 ms decay, well
    // before the length is reached.
    add ("smpSustain", "Sample Sustain", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    add ("smpRelease", "Sample Release", 1.0f, 1000.0f, 0.1f, 0.35f, 30.0f, "ms");
    add ("smpLength", "Sample Length", 10.0f, 3000.0f, 0.1f, 0.35f, 3000.0f, "ms");
    add ("smpTune", "Sample Tune", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, "st");
    add ("smpStart", "Sample Start", 0.0f, 1000.0f, 0.1f, 0.4f, 0.0f, "ms");
    add ("synAttack", "Synth Attack", 0.0f, 100.0f, 0.01f, 0.4f, 0.0f, "ms");
    add ("synDecay", "Synth Decay", 5.0f, 2000.0f, 0.1f, 0.3f, 150.0f, "ms");
    // At 100 % the decay term in OneShotEnv is multiplied by 0, so the synth decay has no effect
    // until sustain is lowered.
    add ("synSustain", "Synth Sustain", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%");
    add ("synLength", "Synth Length", 10.0f, 3000.0f, 0.1f, 0.35f, 3000.0f, "ms");
    add ("synRelease", "Synth Release", 1.0f, 1000.0f, 0.1f, 0.35f, 30.0f, "ms");
    add ("smpHighPass", "Sample H.Pass", 20.0f, 2000.0f, 1.0f, 0.35f, 20.0f, "Hz");
    add ("smpLowPass", "Sample L.Pass", 1000.0f, 20000.0f, 1.0f, 0.35f, 20000.0f, "Hz");
    // The default of 50 % is the point where layerAWeightFor and layerBWeightFor both return 1.
    add ("layerMix", "A/B Mix", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "%");
}

void addFxExtraParameters (ParameterList& list)
{
    // Must run before the first push_back below, so that the size equals the index "fxSpaceLowCut"
    // is about to take. Relaxed order is enough, as the reader checks the id at that position
    // before using it.
    fxExtrasDetail::base.store ((int) list.size(), std::memory_order_relaxed);

    // Built by hand because addNumber has no place for text functions. The range starts at 0
    // rather than 20 to leave room for the "Off" zone.
    list.push_back (std::make_unique<juce::AudioParameterFloat> (
        pid ("fxSpaceLowCut"), "Space Low Cut", juce::NormalisableRange<float> (0.0f, 500.0f, 1.0f, 0.5f), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (spaceLowCutToText)
                                             .withValueFromStringFunction (spaceLowCutFromText)));
    addSwitch (list, "fxGritOn", "Grit", false);
    // The default of 16 bits, like 48000 Hz for the rate and 0 % for the fold, is the value at
    // which the reader clears that stage's own flag.
    addNumber (list, "fxGritBits", "Grit Crush", 2.0f, 16.0f, 0.01f, 1.0f, 16.0f, "bit");
    addNumber (list, "fxGritRate", "Grit Rate", 2000.0f, 48000.0f, 1.0f, 0.3f, 48000.0f, "Hz");
    addNumber (list, "fxGritFold", "Grit Fold", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "fxGritMix", "Grit Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%");
    addSwitch (list, "fxMotionOn", "Motion", false);
    addChoice (list, "fxMotionMode", "Motion Mode", { "Jet", "Phase", "Ensemble" }, 0);
    addNumber (list, "fxMotionRate", "Motion Rate", 0.05f, 20.0f, 0.01f, 0.3f, 2.0f, "Hz");
    addNumber (list, "fxMotionDepth", "Motion Depth", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "%");
    addNumber (list, "fxMotionFeedback", "Motion Feedback", -95.0f, 95.0f, 0.1f, 1.0f, 50.0f, "%");
    addNumber (list, "fxMotionMix", "Motion Mix", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "%");
    // The thirteenth and last of the group; readFxExtraParams takes it from v[12].
    addNumber (list, "varyTone", "Vary Tone", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
}

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    ParameterList list;

    addNumber (list, "tone", "Tone", 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, "%");
    addNumber (list, "decay", "Decay", 15.0f, 800.0f, 0.1f, 0.35f, 80.0f, "ms");
    addNumber (list, "tune", "Tune", -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, "st");
    addNumber (list, "toneFilter", "Tone Filter", 3000.0f, 12000.0f, 1.0f, 0.5f, 7000.0f, "Hz");
    addNumber (list, "metallicSpread", "Metallic Spread", 0.0f, 100.0f, 0.1f, 1.0f, 60.0f, "%");
    addNumber (list, "noiseColor", "Noise Color", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, "%");
    addNumber (list, "drive", "Drive", 0.0f, 100.0f, 0.1f, 1.0f, 15.0f, "%");
    addNumber (list, "velocitySens", "Velocity Sens", 0.0f, 100.0f, 0.1f, 1.0f, 60.0f, "%");
    addNumber (list, "output", "Output", -24.0f, 12.0f, 0.01f, 1.0f, 0.0f, "dB");
    addNumber (list, "pitchBend", "Pitch Bend", -48.0f, 48.0f, 0.01f, 1.0f, 0.0f, "st");

    addFxParameters (list);
    addSampleParameters (list);

    addSwitch (list, "outClipOn", "Output Guard", true);
    addChoice (list, "outClipMode", "Output Guard Mode", { "Clip", "Limit" }, 0);
    addSwitch (list, "keyTrack", "Piano Keys", false);
    // The two ends start at the full range of "pitchBend", so the clamp changes nothing until one
    // is moved. They may cross, since clampPitchBend sorts them.
    addNumber (list, "pitchBendLo", "Pitch Bend Low", -48.0f, 48.0f, 1.0f, 1.0f, -48.0f, "st");
    addNumber (list, "pitchBendHi", "Pitch Bend High", -48.0f, 48.0f, 1.0f, 1.0f, 48.0f, "st");
    addChoice (list, "noiseType", "Noise Type", { "White", "Pink", "Brown", "Blue", "Violet" }, 0);
    addSwitch (list, "smpReverse", "Sample Reverse", false);
    addNumber (list, "smpPunch", "Sample Punch", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "vary", "Vary", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");

    // 71 parameters come before this point: 10 voice, 36 effect, 16 sample and envelope, and 9
    // added just above. So "holdLevel" is at 71 and "filterTrack" at 81. A parameter added earlier
    // moves both, and the stored size follows by itself.
    plinq::firstExtraIndex.store ((int) list.size(), std::memory_order_relaxed);
    addNumber (list, "holdLevel", "Hold", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "holdTime", "Hold Time", 300.0f, 6000.0f, 1.0f, 0.4f, 2000.0f, "ms");
    addNumber (list, "lowBand", "Low Band", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "lowBandHz", "Band Freq", 300.0f, 3000.0f, 1.0f, 0.3f, 1000.0f, "Hz");
    addChoice (list, "metalBank", "Bank", { "Six", "Pair" }, 0);
    addNumber (list, "stereoWidth", "Width", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "xmod", "X-Mod", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "toneReso", "Reso", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "noiseRing", "Ring", -100.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");
    addNumber (list, "noiseRingHz", "Ring Freq", 2000.0f, 10000.0f, 1.0f, 0.5f, 5000.0f, "Hz");
    addNumber (list, "filterTrack", "Filter Track", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, "%");

    // Starts at 82 and fills the list up to 94. It stores its own position, so it must be called
    // on this same list, after everything that is to stand before it.
    addFxExtraParameters (list);

    // The layout's iterator constructor moves the pointers out, so the parameters now belong to
    // the layout and list holds only nulls.
    return { list.begin(), list.end() };
}
} // namespace koband
