#pragma once

#include "engine/SampleData.h"
#include "engine/SampleParams.h"
#include "engine/OneShotEnv.h"
#include <cstdint>

namespace koband
{
// Layer B: plays one mono sample from a start point, forwards or reversed, tuned, read with cubic
// interpolation, filtered by a high-pass and then a low-pass state-variable filter, shaped by the one-shot
// envelope and given a short punch transient at the start. The owner keeps the sample alive and renders the
// voice one sample at a time; nothing here allocates or locks.
class SampleVoice
{
public:
    // Coefficients and integrator states of one second-order state-variable filter.
    struct Filter
    {
        float g = 0.0f, k = 1.4142135f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    // Sets the host rate, stops the voice and designs both filters for the cutoffs in params.
    void prepare (double newHostRate);

    // Takes the settings of a block; the filters are redesigned only when a cutoff changed.
    void setParams (const SampleParams& newParams);

    // Starts a note from the current params, hostRate and sample. Without a sample of at least two frames the
    // voice only becomes inactive.
    void noteOn (float velocity);

    // One output sample. data and length are the sample's channel 0 and frame count; playableMs is where the
    // envelope's gate must have closed. Called only while active and before the read position reaches the end.
    float nextSample (const float* data, int length, double playableMs);
    // The same with the envelope's curve and the milliseconds per output sample worked out once for a block.
    float nextSample (const float* data, int length, const OneShotEnv::Curve& envelope, double msPerSample);

    OneShotEnv envelopeShape() const noexcept
    {
        return { params.attackMs, params.decayMs, params.sustain, params.lengthMs, params.releaseMs };
    }

    // While the voice plays: zeroes out[0..n) and renders up to n samples into it, stopping the voice where
    // the read position reaches the sample's end. Does nothing while the voice is stopped.
    void render (float* out, int n);

    // Recomputes both filters' coefficients and bypass flags from params and hostRate; states are kept.
    void updateFilters();

    const SampleData* sample = nullptr;
    SampleParams params;
    Filter highPass;
    Filter lowPass;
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

private:
    double effectiveRate() const noexcept { return hostRate > 0.0 ? hostRate : 44100.0; }
};
} // namespace koband
