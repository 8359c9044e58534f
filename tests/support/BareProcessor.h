#pragma once

#include "support/NullProcessor.h"

namespace testsupport
{
// A bare processor whose tree holds only the parameters a test gives it.
struct BareProcessor : NullProcessor
{
    explicit BareProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "PARAMETERS", std::move (layout)) {}

    juce::AudioProcessorValueTreeState tree;
};
} // namespace testsupport
