#include "fx/OutputGuard.h"
#include <cmath>

namespace koband
{
void OutputGuard::prepare (double sampleRate)
{
    releaseCoef = sampleRate > 0.0 ? (float) std::exp (-1.0 / (0.06 * sampleRate)) : 0.0f;
    gain = 1.0f;
}

void OutputGuard::process (juce::AudioBuffer<float>&, const OutputGuardParams&) {}
} // namespace koband
