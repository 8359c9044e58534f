#include "engine/HatDsp.h"

HatDsp::HatDsp() = default;
HatDsp::~HatDsp() = default;

void HatDsp::prepare (double rate, int) { sampleRate = rate > 0.0 ? rate : 48000.0; }
void HatDsp::setParams (const Params& p) { params = p; }
void HatDsp::noteOn (float) {}

void HatDsp::process (juce::AudioBuffer<float>& buffer, const float* layerB)
{
    if (layerB == nullptr)
        return;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.addFrom (ch, 0, layerB, buffer.getNumSamples());
}
