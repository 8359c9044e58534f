/*
 * Normalises the minus sign, reads the number from the digits alone, then takes the scale from the
 * end of the lower-cased text and clamps the result.
 */
#include "ui/look/TypedValue.h"

#include <algorithm>

namespace pelto::lush
{
float parseTypedValue (const juce::String& typed, const juce::String& label, float lo, float hi)
{
    const auto text = typed.replace (juce::String::charToString ((juce::juce_wchar) 0x2212), "-").trim();
    const auto lower = text.toLowerCase();

    const auto digits = text.retainCharacters ("+-.0123456789");
    auto p = digits.getCharPointer();
    double number = juce::CharacterFunctions::readDoubleValue (p);

    if (label == "Hz" && (lower.endsWith ("khz") || lower.endsWith ("k")))
        number *= 1000.0;
    // "ms" also ends in "s", so it is ruled out: "1.2s" gives 1200, "1.2 ms" stays 1.2.
    if (label == "ms" && lower.endsWith ("s") && ! lower.endsWith ("ms"))
        number *= 1000.0;

    const auto v = (float) number;
    if (! (v >= lo)) // below the range, or not a number at all
        return lo;
    return std::min (v, hi);
}
} // namespace pelto::lush
