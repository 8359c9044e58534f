#pragma once

#include <string>
#include <string_view>

// Plain value formatting by unit: the number with its sign and the unit text, independent of the locale.
// The minus sign is U+2212, the plus sign "+", the decimal separator a full stop.
namespace pelto::fmt
{
enum class Unit
{
    none = 0,
    hertz,
    milliseconds,
    seconds,
    decibels,
    semitones,
    cents,
    octaves,
    percent,
    degrees,
    bars,
    other
};

struct Style
{
    bool plusSign = false;      // positive numbers get a "+"
    bool integer = false;       // whole steps: no decimals for none, semitones, octaves and other units
    bool minusInfinity = false; // a decibel value shows as minus infinity
    bool significant = false;   // about three significant digits, trailing zeros removed
    bool narrow = false;        // one decimal fewer
};

struct Text
{
    std::string number; // UTF-8, with its sign
    std::string unit;    // may be empty
};

inline constexpr const char* minusSign = "\xE2\x88\x92"; // U+2212

// The unit selected by a parameter label; the comparison is exact and case-sensitive.
Unit unitFromLabel (std::string_view label);

// The number and unit text of a value. `label` is only read for Unit::other, whose unit text it is.
Text formatValue (double value, Unit unit, const Style& style, std::string_view label);

// Rounds to `decimals` places with halves away from zero.
double roundTo (double value, int decimals);
} // namespace pelto::fmt
