#pragma once

namespace koband
{
// The one-shot envelope shape that both voices follow and the envelope views draw.
struct OneShotEnv
{
    float attackMs = 0.0f;
    float decayMs = 150.0f;
    float sustain = 1.0f;
    float lengthMs = 3000.0f;
    float releaseMs = 30.0f;

    // Envelope level at a time in ms since the note start, with the gate ending at gateEndMs.
    float valueAt (double ms, double gateEndMs) const noexcept;
};
} // namespace koband
