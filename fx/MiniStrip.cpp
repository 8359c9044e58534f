/*
 * Runs an audio block through up to six effects in Stage order and clears a stage's state when it
 * is switched on. prepare has to come first, as processStages leaves the buffer untouched until
 * then. The chain may be split over several calls by stage range, with wasOn carrying each stage's
 * last switch position between them.
 */
#include "fx/MiniStrip.h"

namespace orlam::fx
{
void MiniStrip::prepare (double rate, int maxBlockSize, int numChannels)
{
    sampleRate = rate;
    heat.prepare (rate, maxBlockSize, numChannels);
    sculpt.prepare (rate, maxBlockSize, numChannels);
    sweep.prepare (rate, maxBlockSize, numChannels);
    press.prepare (rate, maxBlockSize, numChannels);
    relay.prepare (rate, maxBlockSize, numChannels);
    space.prepare (rate, maxBlockSize, numChannels);
    prepared = numChannels >= 2;
    std::fill (std::begin (wasOn), std::end (wasOn), false);
    reset();
}

void MiniStrip::reset()
{
    for (int stage = Heat; stage <= Space; ++stage)
        resetStage (stage);
}

void MiniStrip::settle (const MiniStripParams& params)
{
    relay.settle (params);
    space.settle (params);
}

void MiniStrip::resetStage (int stage)
{
    switch (stage)
    {
        case Heat:   heat.reset(); break;
        case Sculpt: sculpt.reset(); break;
        case Sweep:  sweep.reset(); break;
        case Press:  press.reset(); break;
        case Relay:  relay.reset(); break;
        case Space:  space.reset(); break;
        default: break;
    }
}

void MiniStrip::processStages (juce::AudioBuffer<float>& buffer, const MiniStripParams& params, Stage from, Stage to)
{
    if (! prepared)
        return;

    // Indexed by Stage value, so the order here must match the enum.
    const bool on[6] = { params.heatOn, params.sculptOn, params.sweepOn, params.pressOn, params.relayOn, params.spaceOn };

    // Both ends are inclusive; stages outside the range keep their wasOn entry.
    for (int stage = from; stage <= to; ++stage)
    {
        // Relay going on, off, on finds wasOn[4] false at the third block and restarts cleared.
        if (on[stage] && ! wasOn[stage])
            resetStage (stage);
        // Recorded before the skip below, otherwise switching off would go unnoticed.
        wasOn[stage] = on[stage];
        if (! on[stage])
            continue;

        switch (stage)
        {
            case Heat:   heat.process (buffer, params); break;
            case Sculpt: sculpt.process (buffer, params); break;
            case Sweep:  sweep.process (buffer, params); break;
            case Press:  press.process (buffer, params); break;
            case Relay:  relay.process (buffer, params); break;
            case Space:  space.process (buffer, params); break;
            default: break;
        }
    }
}
} // namespace orlam::fx
