#pragma once

#include "engine/SampleData.h"
#include "engine/SampleParams.h"
#include "engine/OneShotEnv.h"
#include <cstdint>

namespace koband
{
// Layer B: plays a loaded sample as a tuned, filtered one-shot shaped by the one-shot envelope.
class SampleVoice
{
public:
    struct Filter
    {
        float g = 0.0f, k = 1.4142135f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    void noteOn (float velocity);
    float nextSample (const float* data, int length, double playableMs);
    void updateFilters();

    const SampleData* sample = nullptr;
    SampleParams params;
    Filter highPass, lowPass;
    bool highPassBypass = true;
    bool lowPassBypass = true;
    double hostRate = 44100.0;
    double position = 0.0;
    double startPosition = 0.0;
    double rate = 1.0;
    double direction = 1.0;
    float punchAmount = 0.0f;
    float punchEnv = 0.0f;
    float punchCoef = 0.0f;
    int64_t elapsed = 0;
    float gain = 1.0f;
    bool active = false;
};
} // namespace koband
