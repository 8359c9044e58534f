#pragma once

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

namespace koband
{
namespace presets
{
// A factory preset as read from the embedded list. Values are real parameter values (dB, ms, Hz, %, st,
// choice index, 0/1) in the order the list gives them; whoever applies them converts through the
// parameter's own range.
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    juce::String sample;  // file name of an embedded factory sample, or empty
    juce::String content; // path below the content root with "/" separators, or empty
    std::vector<std::pair<juce::String, float>> values;
};

// The factory list, parsed from the embedded JSON on first use and kept until the program ends.
const std::vector<FactoryPreset>& factory();

// Parses a factory list text. Elements without a name are dropped; a text that is not a JSON array (or
// yields no preset) gives the single fallback preset "Init" in "Basics".
std::vector<FactoryPreset> parseFactoryList (const juce::String& jsonText);

// The embedded JSON text, empty when the program carries none.
juce::String embeddedFactoryText();
} // namespace presets
} // namespace koband
