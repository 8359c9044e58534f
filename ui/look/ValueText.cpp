/*
 * Turns parameter values into display text, either as separate number and unit parts or as one
 * joined line. The two functions for parameters derive a style from the range and the unit from
 * the label, then hand both to pelto::fmt::formatValue and convert its UTF-8 result through
 * toParts. Axis text takes the same route with a style of its own and no range.
 */
#include "ui/look/ValueText.h"

#include <cmath>

namespace
{
juce::String joined (const pelto::lush::Parts& parts)
{
    return parts.unit.isEmpty() ? parts.number : parts.number + " " + parts.unit;
}

std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

namespace pelto::lush
{
Parts toParts (const pelto::fmt::Text& text)
{
    return { juce::String::fromUTF8 (text.number.data(), (int) text.number.size()),
             juce::String::fromUTF8 (text.unit.data(), (int) text.unit.size()) };
}

Parts narrowParts (const juce::RangedAudioParameter& parameter, float value)
{
    const auto label = parameter.getLabel().trim();
    if (label.isEmpty())
        return {};

    const auto& range = parameter.getNormalisableRange();
    const float start = range.start;

    pelto::fmt::Style style;
    style.plusSign = start < 0.0f;
    // Whole numbers need both a step of at least 1 and a whole start: a range from 0.5 in steps of
    // 1 gives 0.5, 1.5 and so on, which must keep its decimals.
    style.integer = range.interval >= 1.0f && std::abs (start - std::round (start)) <= 1e-6f;
    style.narrow = true;

    const auto labelText = utf8 (label);
    return toParts (pelto::fmt::formatValue (value, pelto::fmt::unitFromLabel (labelText), style, labelText));
}
} // namespace pelto::lush

namespace koband
{
pelto::lush::Parts formatParts (const juce::RangedAudioParameter& parameter, float value)
{
    const auto label = parameter.getLabel().trim();
    if (label.isEmpty())
        return { parameter.getText (parameter.convertTo0to1 (value), 0), {} };

    const auto& range = parameter.getNormalisableRange();
    const double start = range.start;
    const auto labelText = utf8 (label);
    const auto unit = pelto::fmt::unitFromLabel (labelText);

    pelto::fmt::Style style;
    style.plusSign = start < 0.0;
    style.integer = range.interval >= 1.0f && std::abs (start - std::round (start)) <= 1e-9;
    // Minus infinity is reserved for the bottom of a decibel range that starts at -60 or lower. A
    // gain from -12 to 12 still reads as a number at -12.
    style.minusInfinity = unit == pelto::fmt::Unit::decibels && start <= -60.0 && (double) value <= start + 1e-6;

    return pelto::lush::toParts (pelto::fmt::formatValue (value, unit, style, labelText));
}

juce::String formatValue (const juce::RangedAudioParameter& parameter, float value)
{
    return joined (formatParts (parameter, value));
}

juce::String formatAxis (double value, const juce::String& label)
{
    pelto::fmt::Style style;
    style.significant = true;
    const auto unit = pelto::fmt::unitFromLabel (utf8 (label));
    return joined (pelto::lush::toParts (pelto::fmt::formatValue (value, unit, style, {})));
}
} // namespace koband
