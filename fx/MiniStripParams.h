#pragma once

namespace orlam::fx
{
// Stage numbers of the strip, in processing order.
enum Stage
{
    Heat = 0,
    Sculpt = 1,
    Sweep = 2,
    Press = 3,
    Relay = 4,
    Space = 5
};

// Settings of the six strip stages for one block, with the guard switch that Press reads and the tempo.
struct MiniStripParams
{
    bool heatOn = false;
    int heatMode = 0;
    float heatDrive = 0.0f;
    float heatMix = 1.0f;

    bool sculptOn = false;
    float sculptHpHz = 20.0f;
    float sculptLowDb = 0.0f;
    float sculptMidDb = 0.0f;
    float sculptMidHz = 1000.0f;
    float sculptMidQ = 1.0f;
    float sculptHighDb = 0.0f;
    float sculptLpHz = 20000.0f;

    bool sweepOn = false;
    int sweepMode = 0;
    float sweepKnob = 0.0f;
    float sweepReso = 0.0f;
    float sweepDrive = 0.0f;

    bool pressOn = false;
    int pressMode = 0;
    float pressAmount = 0.0f;
    float pressMix = 1.0f;
    bool outClipOn = true;

    bool relayOn = false;
    float relayTimeMs = 250.0f;
    float relayFeedback = 0.3f;
    float relayMix = 0.0f;
    bool relaySync = false;
    int relayDivision = 10;
    bool relayPingPong = false;
    float relayOffset = 0.0f;

    bool spaceOn = false;
    int spaceType = 0;
    float spaceSize = 0.5f;
    float spaceDecay = 0.5f;
    float spaceMix = 0.0f;
    float spaceDamp = 0.5f;
    int spacePreDelay = 0;
    float spaceLowCutHz = 0.0f;

    double bpm = 120.0;
};
} // namespace orlam::fx
