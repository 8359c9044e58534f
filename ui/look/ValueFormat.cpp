/*
 * Turns a value into a number text and a unit text. formatValue first brings seconds to
 * milliseconds, answers minus infinity and bars early, and otherwise lets scaleFor choose the
 * divisor, the base decimals and the unit. The style then adjusts the decimals, and the value is
 * rounded before it is printed. Digits are printed without a sign; the sign is put in front last,
 * chosen from the rounded value.
 */
#include "ui/look/ValueFormat.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <system_error>

namespace pelto::fmt
{
namespace
{
// Prints |value| with exactly `decimals` places (as printf's "%.*f" would, correctly rounded from the binary
// value) into a fixed stack buffer. std::to_chars never consults the locale, so the separator is always a
// full stop whatever LC_NUMERIC a host has set.
std::string printAbs (double value, int decimals)
{
    // A number too long for the buffer, such as 1e70, makes to_chars report an error and comes
    // back as "0".
    char buffer[64];
    const double a = std::fabs (value);
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), std::isfinite (a) ? a : 0.0,
                                       std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    // to_chars writes no terminating null, so the end has to come from result.ptr.
    return std::string (buffer, result.ptr);
}

bool nearWhole (double value, double tolerance)
{
    return std::fabs (value - std::round (value)) <= tolerance;
}

Text formatBars (double value)
{
    if (value > 0.0 && value < 1.0)
    {
        // Tries the smallest denominator first, which gives the reduced fraction: 0.75 is 1.5
        // halves, then 3 quarters, so "3/4". 0.3 fits none of them and prints as "0.30" bars.
        for (int denominator : { 2, 4, 8, 16, 32, 64 })
        {
            const double scaled = value * denominator;
            if (nearWhole (scaled, 1e-6))
                return { std::to_string ((long long) std::llround (scaled)) + "/" + std::to_string (denominator), {} };
        }
        return { printAbs (roundTo (value, 2), 2), "bars" };
    }

    // 1.0000001 passes as whole and prints as "1" with the unit "bar"; 2.5 keeps one decimal and
    // takes "bars".
    const int decimals = nearWhole (value, 1e-6) ? 0 : 1;
    const double v = roundTo (value, decimals);
    std::string number = (v < 0.0 ? "-" : "") + printAbs (v, decimals);
    std::string unit = number == "1" ? "bar" : "bars";
    return { std::move (number), std::move (unit) };
}

struct Scale
{
    int decimals = 1;  // base decimals t
    double divisor = 1.0;
    std::string unit;
    bool fixedDecimals = false; // cents, percent, degrees: no significant or narrow adjustment
};

// Chooses by the rounded size and not the raw one, so a value that rounds up into the next range
// also gets that range's unit and decimals.
Scale scaleFor (double value, Unit unit, const Style& style, std::string_view label)
{
    const double a = std::fabs (value);
    switch (unit)
    {
        case Unit::hertz:
        {
            // 999.6 rounds to 1000 and becomes "1.0" kHz, not "1000" Hz. 99.96 rounds to 100 and
            // drops its decimal.
            const int m = (a < 100.0 || a >= 1000.0) ? 1 : 0;
            const double rounded = a >= 1000.0 ? roundTo (a / 1000.0, m) * 1000.0 : roundTo (a, m);
            if (rounded >= 1000.0)
                return { 1, 1000.0, "kHz" };
            return { rounded < 100.0 ? 1 : 0, 1.0, "Hz" };
        }
        case Unit::seconds:
        case Unit::milliseconds:
        {
            // The value is already in milliseconds here, since formatValue converts seconds first.
            // 9.996 rounds to 10 and shows as "10.0"; 999.7 becomes "1.00" s.
            const int m = (a < 10.0 || a >= 1000.0) ? 2 : (a < 100.0 ? 1 : 0);
            const double rounded = a >= 1000.0 ? roundTo (a / 1000.0, m) * 1000.0 : roundTo (a, m);
            if (rounded >= 1000.0)
                return { 2, 1000.0, "s" };
            return { rounded < 10.0 ? 2 : (rounded < 100.0 ? 1 : 0), 1.0, "ms" };
        }
        case Unit::decibels:  return { 1, 1.0, "dB" };
        case Unit::semitones: return { style.integer ? 0 : 1, 1.0, "st" };
        case Unit::octaves:   return { style.integer ? 0 : 2, 1.0, "oct" };
        case Unit::cents:     return { 0, 1.0, "ct", true };
        case Unit::percent:   return { 0, 1.0, "%", true };
        case Unit::degrees:   return { 0, 1.0, "deg", true };
        case Unit::other:     return { style.integer ? 0 : 1, 1.0, std::string (label) };
        case Unit::none:
        case Unit::bars:
        default:              return { style.integer ? 0 : 1, 1.0, {} };
    }
}
} // namespace

double roundTo (double value, int decimals)
{
    const double scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

Unit unitFromLabel (std::string_view label)
{
    if (label.empty())  return Unit::none;
    if (label == "Hz")  return Unit::hertz;
    if (label == "ms")  return Unit::milliseconds;
    if (label == "s")   return Unit::seconds;
    if (label == "dB")  return Unit::decibels;
    if (label == "st")  return Unit::semitones;
    if (label == "ct")  return Unit::cents;
    if (label == "oct") return Unit::octaves;
    if (label == "%")   return Unit::percent;
    if (label == "deg") return Unit::degrees;
    if (label == "bar" || label == "bars") return Unit::bars;
    return Unit::other;
}

Text formatValue (double value, Unit unit, const Style& style, std::string_view label)
{
    // NaN and infinities show as zero; only style.minusInfinity produces the "inf" text.
    if (! std::isfinite (value))
        value = 0.0;

    if (unit == Unit::seconds)
    {
        value *= 1000.0;
        unit = Unit::milliseconds;
    }

    if (unit == Unit::decibels && style.minusInfinity)
        return { std::string (minusSign) + "inf", {} };

    if (unit == Unit::bars)
        return formatBars (value);

    const Scale scale = scaleFor (value, unit, style, label);
    const double x = value / scale.divisor;

    int p = scale.decimals;
    if (! scale.fixedDecimals)
    {
        if (style.significant)
        {
            if (scale.decimals == 0)
            {
                p = 0;
            }
            else
            {
                // Subtracts the power of ten of the leading digit from 2, then keeps the result
                // between 0 and one more than the base decimals. With a base of 1, 12.34 gets 1
                // decimal, while 0.52 would get 3 and is held to 2. Zero is handled apart because
                // its logarithm is not finite.
                const double r = roundTo (x, scale.decimals);
                p = r == 0.0 ? 0
                             : std::min (scale.decimals + 1,
                                         std::max (0, 2 - (int) std::floor (std::log10 (std::fabs (r)))));
            }
        }
        // Runs after the significant rule, so it takes one decimal off whatever that rule left.
        if (style.narrow && p > 0)
            --p;
    }

    const double v = roundTo (x, p);
    std::string number = printAbs (v, p);
    // The test for a point protects whole numbers: without it "100" would shrink to "1". "2.50"
    // becomes "2.5" and "3.00" becomes "3".
    if (style.significant && number.find ('.') != std::string::npos)
    {
        while (! number.empty() && number.back() == '0')
            number.pop_back();
        if (! number.empty() && number.back() == '.')
            number.pop_back();
    }

    const bool alwaysSigned = unit == Unit::semitones || unit == Unit::cents || unit == Unit::octaves;
    // Minus 0.04 dB at one decimal rounds to zero and so carries no sign. Semitones, cents and
    // octaves get their plus even without style.plusSign.
    if (v != 0.0 && (v < 0.0 || style.plusSign || alwaysSigned))
        number.insert (0, v < 0.0 ? minusSign : "+");

    return { std::move (number), scale.unit };
}
} // namespace pelto::fmt
