#include "engine/SampleVoice.h"

namespace koband
{
float OneShotEnv::valueAt (double, double) const noexcept { return 0.0f; }

void SampleVoice::noteOn (float)
{
    active = sample != nullptr && sample->buffer.getNumSamples() >= 2;
    position = startPosition = 0.0;
    elapsed = 0;
}

float SampleVoice::nextSample (const float* data, int, double)
{
    const float s = data[(int) position];
    position += rate * direction;
    ++elapsed;
    return s;
}

void SampleVoice::updateFilters() {}
} // namespace koband
