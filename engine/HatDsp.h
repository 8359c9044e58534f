#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Layer A: the synthesised metallic voice (square oscillators, coloured noise, Ring, hold tail, drive and
// tone filter). A plain class owned by the processor and by every offline preview.
class HatDsp
{
public:
    // Layer A's settings for one block, filled from the parameter tree by koband::readVoiceParams.
    struct Params
    {
        float tone = 0.4f;
        float decayMs = 80.0f;
        float tuneSt = 0.0f;
        float toneFilterHz = 7000.0f;
        float metallicSpread = 0.6f;
        float noiseColor = 0.5f;
        int noiseType = 0;
        float drive = 0.15f;
        float velocitySens = 0.6f;
        float outputDb = 0.0f;
        float pitchSt = 0.0f;
        float layerAWeight = 1.0f;
        float synAttackMs = 0.0f;
        float synDecayMs = 150.0f;
        float synSustain = 1.0f;
        float synLengthMs = 3000.0f;
        float synReleaseMs = 30.0f;
        float holdLevel = 0.0f;
        float holdTimeMs = 2000.0f;
        float lowBand = 0.0f;
        float lowBandHz = 1000.0f;
        int metalBank = 0;
        float stereoWidth = 0.0f;
        float xmod = 0.0f;
        float toneReso = 0.0f;
        float noiseRing = 0.0f;
        float noiseRingHz = 5000.0f;
        float filterTrack = 0.0f;
    };

    HatDsp();
    ~HatDsp();

    void prepare (double sampleRate, int maxBlock);
    void setParams (const Params& p);
    void noteOn (float velocity);
    // Renders layer A added into the buffer; layerB (may be null) is mixed in through the drive curve.
    void process (juce::AudioBuffer<float>& buffer, const float* layerB);

private:
    Params params;
    double sampleRate = 48000.0;
};
