#pragma once

namespace koband
{
// The one-shot envelope shape that both voices follow and the envelope views draw: a linear attack, a cubic
// fall to the sustain level, a hold up to the length and a linear release.
struct OneShotEnv
{
    float attackMs = 0.0f;
    float decayMs = 150.0f;
    float sustain = 1.0f;
    float lengthMs = 3000.0f;
    float releaseMs = 30.0f;

    // The shape with its divisions worked out once, for evaluating it many times in a row (a block).
    struct Curve
    {
        double attack, sustain, decayEnd, end, perAttack, perDecay, perRelease;

        float at (double tMs) const noexcept;
    };

    // The gate closes at lengthMs + releaseMs or at endMs, whichever comes first, so a source that ends early
    // fades out over its last releaseMs.
    Curve curve (double endMs) const noexcept;

    // Envelope level tMs milliseconds after the note start.
    float valueAt (double tMs, double endMs) const noexcept { return curve (endMs).at (tMs); }
};
} // namespace koband
