#pragma once

namespace koband
{
// Layer B's settings for one block, filled from the parameter tree by readSampleParams.
struct SampleParams
{
    float levelDb = 0.0f;
    float tuneSt = 0.0f;
    float startMs = 0.0f;
    float pitchSt = 0.0f;
    float attackMs = 0.0f;
    float decayMs = 150.0f;
    float sustain = 0.0f;
    float lengthMs = 3000.0f;
    float releaseMs = 30.0f;
    float highPassHz = 20.0f;
    float lowPassHz = 20000.0f;
    float velocitySens = 0.65f;
    float layerBWeight = 1.0f;
    bool reverse = false;
    float punch = 0.0f;
};
} // namespace koband
