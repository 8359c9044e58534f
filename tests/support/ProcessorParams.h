#pragma once

#include "plugin/PluginProcessor.h"

namespace testsupport
{
// Sets a parameter of the processor to a real value (in the unit of its label), as a host would.
inline void setReal (KobandAudioProcessor& p, const juce::String& id, float real)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (real));
}
} // namespace testsupport
