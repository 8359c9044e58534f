#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/look/ValueFormat.h"

namespace pelto::lush
{
// A value as number and unit, the currency of dials, readouts, typed entry and the FX cells.
struct Parts
{
    juce::String number;
    juce::String unit;
};

// The compact form of a parameter's value: one decimal fewer, never minus infinity; empty for a parameter
// without a label.
Parts narrowParts (const juce::RangedAudioParameter& parameter, float value);

// UTF-8 text of the formatter as JUCE strings.
Parts toParts (const pelto::fmt::Text& text);
} // namespace pelto::lush

namespace koband
{
// A numeric parameter's real (denormalised) value as number and unit, with the sign and whole-step rules
// taken from its range. A parameter without a label shows its own text (a choice or switch name).
pelto::lush::Parts formatParts (const juce::RangedAudioParameter& parameter, float value);

// The one-line form: "number unit", or the number alone when there is no unit.
juce::String formatValue (const juce::RangedAudioParameter& parameter, float value);

// Tick text of an axis: about three significant digits, trailing zeros removed.
juce::String formatAxis (double value, const juce::String& label);
} // namespace koband
