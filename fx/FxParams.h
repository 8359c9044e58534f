#pragma once

namespace tovra::fx
{
// Settings of the Grit stage (fold, crush, rate reduction).
struct GritParams
{
    bool gritOn = false;
    bool gritFoldOn = false;
    float gritFold = 0.0f;
    float gritFoldShape = 0.0f;
    bool gritCrushOn = false;
    float gritBits = 16.0f;
    bool gritRateOn = false;
    float gritRateHz = 48000.0f;
    float gritMix = 1.0f;
    int gritQuality = 2;
};

// Settings of the Motion stage (flanger, phaser, ensemble).
struct MotionParams
{
    bool motionOn = false;
    int motionMode = 0;
    float motionRateHz = 2.0f;
    float motionDepth = 0.5f;
    double motionPhase = -1.0;
    float motionBaseHz = 0.0f;
    float motionFeedback = 0.5f;
    float motionMix = 0.5f;
};
} // namespace tovra::fx

namespace koband
{
// The effect chain's extra settings beside the strip: Space low cut, Grit, Motion and Vary Tone.
struct FxExtraParams
{
    float spaceLowCutHz = 0.0f;
    tovra::fx::GritParams grit;
    tovra::fx::MotionParams motion;
    float varyTone = 0.0f;
};

// The output guard's switch and mode (0 Clip, 1 Limit).
struct OutputGuardParams
{
    bool on = false;
    int mode = 0;
};
} // namespace koband
