/*
 * Checks how a parameter value becomes display text, in two layers. The first half calls the
 * formatter directly with a unit and style flags; the second goes through the JUCE adapters, which
 * take the unit from a parameter's label and the flags from its range. Most tests walk a table in
 * which one row holds an input and the exact text it must give, so a new rule is covered by adding
 * a row. Expected negatives are built with the true minus sign and converted from UTF-8 before
 * they meet a juce::String. The locale test is the one that changes process-wide state, and it
 * puts that state back before checking.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "ui/look/ValueText.h"

using pelto::fmt::Unit;

namespace
{
// Written as UTF-8 bytes, so the expected text does not depend on how the compiler reads the
// source file.
const std::string minus = "\xE2\x88\x92"; // U+2212

// Flags as letters: p plusSign, i integer, m minusInfinity, s significant, n narrow.
pelto::fmt::Style styleOf (const char* flags)
{
    // Letters only switch flags on, so an empty string leaves the default style.
    pelto::fmt::Style s;
    for (const char* c = flags; *c != 0; ++c)
    {
        switch (*c)
        {
            case 'p': s.plusSign = true; break;
            case 'i': s.integer = true; break;
            case 'm': s.minusInfinity = true; break;
            case 's': s.significant = true; break;
            case 'n': s.narrow = true; break;
            // The failure is not fatal, but it still fails the test, so a mistyped letter in a
            // table cannot pass as a row with fewer flags.
            default: ADD_FAILURE() << "unknown flag " << *c;
        }
    }
    return s;
}

// Puts the minus sign before the rest: m ("42.3") is the text expected for -42.25 Hz. Negative
// bars are the exception and are spelled out with a hyphen in the table.
std::string m (const std::string& rest) { return minus + rest; }
} // namespace

// A label that differs in case or has a blank around it falls to other, not to none, which is kept
// for the empty label. Trimming is left to the parameter adapters: " Hz" is other here, yet a
// parameter labelled " Hz " formats as hertz further down.
TEST (ValueFormat, UnitFromLabelIsExactAndCaseSensitive)
{
    const std::pair<const char*, Unit> cases[] = {
        { "", Unit::none },          { "Hz", Unit::hertz },    { "ms", Unit::milliseconds }, { "s", Unit::seconds },
        { "dB", Unit::decibels },    { "st", Unit::semitones }, { "ct", Unit::cents },       { "oct", Unit::octaves },
        { "%", Unit::percent },      { "deg", Unit::degrees }, { "bar", Unit::bars },        { "bars", Unit::bars },
        { "HZ", Unit::other },       { "Ms", Unit::other },    { "DB", Unit::other },        { " Hz", Unit::other },
        { "kHz", Unit::other },      { "x", Unit::other },
    };
    for (const auto& [label, unit] : cases)
        EXPECT_EQ (pelto::fmt::unitFromLabel (label), unit) << "'" << label << "'";

    // Pins the numbers at both ends of the enum, so a change that renumbers the units fails here.
    EXPECT_EQ ((int) Unit::none, 0);
    EXPECT_EQ ((int) Unit::bars, 10);
    EXPECT_EQ ((int) Unit::other, 11);
}

// The band is chosen from the rounded value, not the raw one. 99.96 Hz would read 100.0 with one
// decimal, so it moves to the band without decimals and shows 100, while 99.94 stays at 99.9. In
// the same way 999.6 Hz becomes 1.0 kHz and 9.996 ms becomes 10.0 instead of 10.00.
TEST (ValueFormat, RulesByUnitAndFlag)
{
    struct Case
    {
        double value;
        Unit unit;
        // Letters for styleOf; the order does not matter.
        const char* flags;
        // Reaches the output only with Unit::other, which has no text of its own.
        const char* label;
        std::string number;
        // Empty for values without a unit, for minus infinity and for fractions of a bar.
        std::string unitText;
    };

    // Many inputs end in a quarter or a half, which binary stores exactly, so they are true ties:
    // 42.25 must give 42.3 and -3.25 must give 3.3 with a minus sign. 5.255 has no exact binary
    // form and must still round up to 5.26. Narrow removes one decimal and rounds from the value
    // itself, so 12500 Hz goes from 12.5 to 13 kHz. Significant strips trailing zeros, so 1500 ms
    // reads 1.5 s where the plain style gives two decimals. Bars ignore the plus, significant and
    // narrow flags, as the last bars row shows.
    const Case cases[] = {
        // Hertz: decimals by band, kHz from 1000 after rounding, halves away from zero.
        { 42.25, Unit::hertz, "", "", "42.3", "Hz" },
        { 440.0, Unit::hertz, "", "", "440", "Hz" },
        { 99.96, Unit::hertz, "", "", "100", "Hz" },
        { 99.94, Unit::hertz, "", "", "99.9", "Hz" },
        { 999.6, Unit::hertz, "", "", "1.0", "kHz" },
        { 12500.0, Unit::hertz, "", "", "12.5", "kHz" },
        { 0.0, Unit::hertz, "", "", "0.0", "Hz" },
        { -42.25, Unit::hertz, "", "", m ("42.3"), "Hz" },
        { 42.25, Unit::hertz, "n", "", "42", "Hz" },
        { 12500.0, Unit::hertz, "n", "", "13", "kHz" },
        { 440.0, Unit::hertz, "i", "", "440", "Hz" },
        { 42.25, Unit::hertz, "i", "", "42.3", "Hz" }, // integer does not touch hertz

        // Milliseconds and seconds.
        { 5.255, Unit::milliseconds, "", "", "5.26", "ms" },
        { 9.996, Unit::milliseconds, "", "", "10.0", "ms" },
        { 42.25, Unit::milliseconds, "", "", "42.3", "ms" },
        { 250.0, Unit::milliseconds, "", "", "250", "ms" },
        { 999.6, Unit::milliseconds, "", "", "1.00", "s" },
        { 1234.5, Unit::milliseconds, "", "", "1.23", "s" },
        { 5.25, Unit::milliseconds, "n", "", "5.3", "ms" },
        { 250.0, Unit::milliseconds, "n", "", "250", "ms" }, // no decimals left to remove
        { 3.0, Unit::milliseconds, "i", "", "3.00", "ms" },
        { 0.35, Unit::seconds, "", "", "350", "ms" },
        { 1.5, Unit::seconds, "", "", "1.50", "s" },
        { 0.005, Unit::seconds, "", "", "5.00", "ms" },

        // Decibels.
        { -6.0, Unit::decibels, "", "", m ("6.0"), "dB" },
        { 3.25, Unit::decibels, "p", "", "+3.3", "dB" },
        { 3.25, Unit::decibels, "", "", "3.3", "dB" },
        { -3.25, Unit::decibels, "", "", m ("3.3"), "dB" },
        { 0.0, Unit::decibels, "p", "", "0.0", "dB" },
        { -0.04, Unit::decibels, "p", "", "0.0", "dB" }, // rounds to zero: no sign
        { -60.0, Unit::decibels, "m", "", m ("inf"), "" },
        { 12.0, Unit::decibels, "pm", "", m ("inf"), "" }, // the value is not looked at
        { -6.5, Unit::decibels, "pn", "", m ("7"), "dB" },
        { 6.0, Unit::decibels, "i", "", "6.0", "dB" },

        // Semitones, cents and octaves always carry their sign.
        { 7.0, Unit::semitones, "pi", "", "+7", "st" },
        { -12.0, Unit::semitones, "pi", "", m ("12"), "st" },
        { 0.0, Unit::semitones, "pi", "", "0", "st" },
        { 2.5, Unit::semitones, "", "", "+2.5", "st" },
        { -0.04, Unit::semitones, "", "", "0.0", "st" },
        { 25.0, Unit::cents, "", "", "+25", "ct" },
        { 25.4, Unit::cents, "sn", "", "+25", "ct" }, // fixed decimals: significant and narrow skipped
        { -3.0, Unit::cents, "", "", m ("3"), "ct" },
        { -0.5, Unit::octaves, "", "", m ("0.50"), "oct" },
        { 2.0, Unit::octaves, "i", "", "+2", "oct" },
        { 1.234, Unit::octaves, "n", "", "+1.2", "oct" },

        // Percent and degrees: whole numbers, unscaled.
        { 33.4, Unit::percent, "", "", "33", "%" },
        { 33.5, Unit::percent, "", "", "34", "%" },
        { 33.4, Unit::percent, "n", "", "33", "%" },
        { -10.0, Unit::percent, "", "", m ("10"), "%" },
        { 10.0, Unit::percent, "p", "", "+10", "%" },
        { 90.0, Unit::degrees, "", "", "90", "deg" },

        // No unit and other labels.
        { 0.5, Unit::none, "", "", "0.5", "" },
        { 3.0, Unit::none, "i", "", "3", "" },
        { 1.25, Unit::none, "p", "", "+1.3", "" },
        { 10.0, Unit::other, "", "HZ", "10.0", "HZ" },
        { 10.0, Unit::other, "i", "Voices", "10", "Voices" },
        { 10.0, Unit::hertz, "", "ignored", "10.0", "Hz" }, // the label is only read for other units

        // Bars: fractions, two decimals, whole and one-decimal counts (ASCII hyphen for negatives).
        { 0.5, Unit::bars, "", "", "1/2", "" },
        { 0.25, Unit::bars, "", "", "1/4", "" },
        { 0.75, Unit::bars, "", "", "3/4", "" },
        { 0.125, Unit::bars, "", "", "1/8", "" },
        { 3.0 / 64.0, Unit::bars, "", "", "3/64", "" },
        { 0.3, Unit::bars, "", "", "0.30", "bars" },
        { 1.0, Unit::bars, "", "", "1", "bar" },
        { 1.0000004, Unit::bars, "", "", "1", "bar" },
        { 2.0, Unit::bars, "", "", "2", "bars" },
        { 1.5, Unit::bars, "", "", "1.5", "bars" },
        { 0.0, Unit::bars, "", "", "0", "bars" },
        { -1.0, Unit::bars, "psn", "", "-1", "bars" },

        // Significant: about three digits, trailing zeros removed.
        { 0.5, Unit::milliseconds, "s", "", "0.5", "ms" },
        { 0.123, Unit::milliseconds, "s", "", "0.123", "ms" },
        { 2.5, Unit::milliseconds, "s", "", "2.5", "ms" },
        { 12.34, Unit::milliseconds, "s", "", "12.3", "ms" },
        { 125.0, Unit::milliseconds, "s", "", "125", "ms" },
        { 1500.0, Unit::milliseconds, "s", "", "1.5", "s" },
        { 0.0, Unit::milliseconds, "s", "", "0", "ms" },
        { 12500.0, Unit::hertz, "s", "", "12.5", "kHz" },
        { 40.0, Unit::hertz, "s", "", "40", "Hz" },
        { 3.0, Unit::semitones, "si", "", "+3", "st" },

        // Values that are not numbers show as zero rather than "nan".
        { std::numeric_limits<double>::quiet_NaN(), Unit::decibels, "", "", "0.0", "dB" },
    };

    for (const auto& c : cases)
    {
        // The label is passed on every row, so rows with a known unit also prove that it is left
        // out.
        const auto text = pelto::fmt::formatValue (c.value, c.unit, styleOf (c.flags), c.label);
        // Number and unit are compared apart because rounding can change both: 999.6 ms gives
        // "1.00" and "s".
        EXPECT_EQ (text.number, c.number) << c.value << " unit " << (int) c.unit << " flags '" << c.flags << "'";
        EXPECT_EQ (text.unit, c.unitText) << c.value << " unit " << (int) c.unit << " flags '" << c.flags << "'";
    }
}

// German and French write a decimal comma, so number printing that follows LC_NUMERIC would give
// 1,23 here. The formatter must give a point in any locale.
TEST (ValueFormat, NumbersIgnoreTheNumericLocale)
{
    // A null locale name only asks for the current setting and changes nothing.
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = previous != nullptr ? previous : "C";
    // The French locale is tried only when the German one is not installed; setlocale returns null
    // and leaves the setting alone when it fails.
    const bool switched = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr
                          || std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    // Runs while the comma locale is active. -1234.5 ms is -1.2345 s, shown with two decimals as
    // 1.23 after the minus sign.
    const auto text = pelto::fmt::formatValue (-1234.5, Unit::milliseconds, {}, {});
    // Restored before the checks, so neither they nor later tests run with a decimal comma.
    std::setlocale (LC_NUMERIC, saved.c_str());

    EXPECT_EQ (text.number, m ("1.23"));
    EXPECT_EQ (text.unit, "s");
    // A machine with neither locale still passes; the log line tells the reader that the comma
    // case was not exercised.
    if (! switched)
        GTEST_LOG_ (INFO) << "no comma locale installed; checked in the C locale only";
}

//==============================================================================
namespace
{
// Builds a parameter whose label and range decide the format. The default value is clamped because
// 0 lies outside some of the ranges: for 1 to 8 it becomes 1.
std::unique_ptr<juce::AudioParameterFloat> number (const char* label, float start, float end, float interval, float def = 0.0f)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p", 1 }, "P",
                                                        juce::NormalisableRange<float> (start, end, interval),
                                                        juce::jlimit (start, end, def),
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

// Decodes explicitly as UTF-8, since the plain const char* constructor of juce::String is meant
// for ASCII and would misread the bytes of the minus sign.
juce::String j (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str()); }
} // namespace

// The flags are never passed in, only seen through the text. 3.25 dB reads "+3.3 dB" on a range
// from -24 to 24 but "3.3 dB" on one from 0 to 12. A step of 1 on whole numbers gives "+7 st", a
// step of 0.01 gives "+2.5 st". A decibel range that starts at -60 shows its low end as minus
// infinity, and one that starts at -48 does not.
TEST (ValueText, ParameterAdaptersTakeFlagsFromTheRange)
{
    struct Case
    {
        const char* label;
        // An interval of 0 makes the range continuous, so it never counts as whole steps.
        float start, end, interval;
        float value;
        std::string full;   // koband::formatValue
        std::string narrow; // number and unit of pelto::lush::narrowParts joined by a blank
    };

    // The narrow column is not a cut of the full text but a second rounding of the value: -6.5 dB
    // gives 7 after the minus sign. It has no minus infinity either, so the bottom of a range from
    // -60 reads as 60 dB with its sign.
    const Case cases[] = {
        { "dB", -24.0f, 24.0f, 0.1f, -6.0f, m ("6.0 dB"), m ("6 dB") },
        { "dB", -24.0f, 24.0f, 0.1f, 3.25f, "+3.3 dB", "+3 dB" },
        { "dB", -24.0f, 24.0f, 0.1f, -6.5f, m ("6.5 dB"), m ("7 dB") },
        { "dB", 0.0f, 12.0f, 0.01f, 3.25f, "3.3 dB", "3 dB" },
        { "dB", -60.0f, 6.0f, 0.1f, -6.0f, m ("6.0 dB"), m ("6 dB") },
        { "dB", -60.0f, 6.0f, 0.0f, -60.0f, m ("inf"), m ("60 dB") },
        { "dB", -60.0f, 6.0f, 0.0f, -60.0f + 5.0e-7f, m ("inf"), m ("60 dB") },
        { "dB", -60.0f, 6.0f, 0.0f, -59.9f, m ("59.9 dB"), m ("60 dB") },
        { "dB", -48.0f, 6.0f, 0.0f, -48.0f, m ("48.0 dB"), m ("48 dB") }, // only ranges reaching -60 show -inf
        { "st", -24.0f, 24.0f, 1.0f, 7.0f, "+7 st", "+7 st" },
        { "st", -24.0f, 24.0f, 1.0f, -12.0f, m ("12 st"), m ("12 st") },
        { "st", -24.0f, 24.0f, 1.0f, 0.0f, "0 st", "0 st" },
        { "st", -24.0f, 24.0f, 0.01f, 2.5f, "+2.5 st", "+3 st" },
        { "st", -23.5f, 24.5f, 1.0f, 2.5f, "+2.5 st", "+3 st" }, // off-grid start: not whole steps
        { "ct", 0.0f, 100.0f, 1.0f, 25.0f, "+25 ct", "+25 ct" },
        { "oct", -2.0f, 2.0f, 0.01f, -0.5f, m ("0.50 oct"), m ("0.5 oct") },
        { "%", 0.0f, 100.0f, 0.1f, 33.4f, "33 %", "33 %" },
        { "deg", 0.0f, 360.0f, 1.0f, 90.0f, "90 deg", "90 deg" },
        { "s", 0.01f, 2.0f, 0.0f, 0.35f, "350 ms", "350 ms" },
        { "s", 0.01f, 2.0f, 0.0f, 1.5f, "1.50 s", "1.5 s" },
        { "Hz", 20.0f, 20000.0f, 0.0f, 42.25f, "42.3 Hz", "42 Hz" },
        { " Hz ", 20.0f, 20000.0f, 0.0f, 12500.0f, "12.5 kHz", "13 kHz" }, // labels are trimmed
        { "ms", 0.0f, 2000.0f, 0.0f, 5.25f, "5.25 ms", "5.3 ms" },
        { "bars", 0.0f, 4.0f, 0.0f, 0.25f, "1/4", "1/4" },
        { "bars", 0.0f, 4.0f, 0.0f, 1.0f, "1 bar", "1 bar" },
        { "Voices", 1.0f, 8.0f, 1.0f, 4.0f, "4 Voices", "4 Voices" },
    };

    for (const auto& c : cases)
    {
        auto p = number (c.label, c.start, c.end, c.interval);
        // Several rows share a label and a range, so the value is needed to tell them apart in a
        // failure message.
        const auto trace = juce::String (c.label) + " [" + juce::String (c.start) + ", " + juce::String (c.end) + "] "
                           + juce::String (c.value, 7);
        EXPECT_EQ (koband::formatValue (*p, c.value), j (c.full)) << trace;

        // The joined parts must equal the same text as formatValue, which keeps the two functions
        // from drifting apart. The blank is added only when there is a unit, so "1/4" gets no
        // trailing space.
        const auto parts = koband::formatParts (*p, c.value);
        EXPECT_EQ (parts.unit.isEmpty() ? parts.number : parts.number + " " + parts.unit, j (c.full)) << trace;

        const auto narrow = pelto::lush::narrowParts (*p, c.value);
        EXPECT_EQ (narrow.unit.isEmpty() ? narrow.number : narrow.number + " " + narrow.unit, j (c.narrow)) << trace;
    }
}

// The row table compares joined text; this test checks that the unit itself is empty, so a view
// that draws it separately has nothing to draw.
TEST (ValueText, MinusInfinityHasNoUnitAndUsesTheMinusSign)
{
    auto p = number ("dB", -60.0f, 6.0f, 0.0f);
    const auto parts = koband::formatParts (*p, -60.0f);
    EXPECT_EQ (parts.number, j (m ("inf")));
    EXPECT_TRUE (parts.unit.isEmpty());
    // Compared by code point, because a hyphen looks almost the same in a failure message.
    EXPECT_EQ (parts.number[0], (juce::juce_wchar) 0x2212);
    EXPECT_FALSE (koband::formatValue (*p, -12.0f).containsChar ('-')); // never the ASCII hyphen
}

// Choices, switches and floats with a text function have no unit to format by, so the adapters
// fall back to the parameter's own text.
TEST (ValueText, ParametersWithoutLabelShowTheirOwnText)
{
    juce::AudioParameterChoice mode (juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "Clip", "Limit" }, 0);
    EXPECT_EQ (koband::formatParts (mode, 1.0f).number, "Limit");
    EXPECT_TRUE (koband::formatParts (mode, 1.0f).unit.isEmpty());
    EXPECT_EQ (koband::formatValue (mode, 0.0f), "Clip");
    // There is no number to shorten here, so both parts come back empty and a caller has to be
    // ready for that.
    EXPECT_TRUE (pelto::lush::narrowParts (mode, 1.0f).number.isEmpty());
    EXPECT_TRUE (pelto::lush::narrowParts (mode, 1.0f).unit.isEmpty());

    juce::AudioParameterBool on (juce::ParameterID { "on", 1 }, "On", false);
    // Compared with the parameter's own answer instead of a fixed word; the cast goes through the
    // base class, where getText is public.
    EXPECT_EQ (koband::formatValue (on, 1.0f), static_cast<juce::AudioProcessorParameter&> (on).getText (1.0f, 0));

    // With a range of 0 to 1 the real and the normalised value are the same, so 0.3 gives 3 after
    // scaling and rounding.
    juce::AudioParameterFloat plain (juce::ParameterID { "plain", 1 }, "Plain", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f,
                                     juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                         [] (float v, int) { return "Low Cut " + juce::String (juce::roundToInt (v * 10)); }));
    EXPECT_EQ (koband::formatValue (plain, 0.3f), "Low Cut 3");
}

// Axis text takes a bare number and a unit label, with no parameter or range behind it. 1234.5 ms
// becomes 1.23 s, and 2000 ms becomes "2 s" because trailing zeros are dropped.
TEST (ValueText, AxisTicksUseSignificantDigits)
{
    const std::pair<double, const char*> ms[] = {
        { 0.0, "0 ms" }, { 125.0, "125 ms" }, { 0.5, "0.5 ms" }, { 1500.0, "1.5 s" }, { 2000.0, "2 s" },
        { 12.5, "12.5 ms" }, { 7.25, "7.25 ms" }, { 1234.5, "1.23 s" },
    };
    for (const auto& [value, text] : ms)
        EXPECT_EQ (koband::formatAxis (value, "ms"), text) << value;

    // A parameter with the same value reads 6.0; the axis drops the zero.
    EXPECT_EQ (koband::formatAxis (-6.0, "dB"), j (m ("6 dB")));
    EXPECT_EQ (koband::formatAxis (440.0, "Hz"), "440 Hz");
    EXPECT_EQ (koband::formatAxis (12.34, "Voices"), "12.3"); // other labels give no unit text
    EXPECT_EQ (koband::formatAxis (12.34, " ms"), "12.3");    // the axis label is not trimmed
    EXPECT_EQ (koband::formatAxis (3.0, ""), "3");
}
