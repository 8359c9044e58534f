#pragma once

#include <juce_core/juce_core.h>

namespace pelto::lush
{
// The value that a text typed into a knob's value field stands for, clamped to lo..hi. It reads the texts the
// knobs show: the minus sign U+2212 counts as "-", only digits, signs and the point are read ("1,5" reads
// 15), "k" or "kHz" multiplies by 1000 on a parameter labelled "Hz", and seconds typed into a parameter
// labelled "ms" become milliseconds. Text without digits reads 0. Typed text is never rejected.
float parseTypedValue (const juce::String& typed, const juce::String& label, float lo, float hi);
} // namespace pelto::lush
