#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>
#include <random>
#include "dsp/TptFilter.h"
#include "support/Seed.h"

using koband::dsp::Float4;
using koband::dsp::TptCoefficients;
using koband::dsp::TptFilter;

// The two-channel state-variable filter takes its coefficients once for every filter on one cutoff; each lane
// must still give exactly what JUCE's filter gives on that channel with the same cutoff and Q set before every
// sample, whether the state is kept in the filter (process) or in registers for a block (step).
TEST (TptFilter, MatchesJuceStateVariableFilterSampleForSample)
{
    std::mt19937 rng ((unsigned) testsupport::testSeed (11, "TptFilter"));
    std::uniform_real_distribution<float> hz (10.0f, 20000.0f), q (0.5f, 16.0f), x (-1.0f, 1.0f);
    using JuceType = juce::dsp::StateVariableTPTFilterType;
    const std::pair<TptFilter::Type, JuceType> types[] = { { TptFilter::Type::lowpass, JuceType::lowpass },
                                                           { TptFilter::Type::bandpass, JuceType::bandpass },
                                                           { TptFilter::Type::highpass, JuceType::highpass } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [ours, theirs] : types)
        {
            TptFilter kept (ours);
            TptFilter::State held;
            juce::dsp::StateVariableTPTFilter<float> ref;
            ref.prepare ({ rate, 64, 2 });
            ref.setType (theirs);
            for (int i = 0; i < 4000; ++i)
            {
                // Hold a setting for a few samples now and then, as the ramps do at their ends.
                const float f = hz (rng), res = q (rng);
                ref.setCutoffFrequency (f);
                ref.setResonance (res);
                const TptFilter::Lanes co (TptCoefficients::make (TptCoefficients::prewarp (rate, f), res));
                for (int k = 0; k < 1 + i % 3; ++k)
                {
                    const float l = x (rng), r = x (rng);
                    const Float4 in (l, r, 0.0f, 0.0f);
                    const Float4 a = kept.process (in, co);
                    const Float4 b = TptFilter::step (ours, in, held, co);
                    const float refL = ref.processSample (0, l), refR = ref.processSample (1, r);
                    ASSERT_EQ (a[0], refL) << rate << " Hz, sample " << i;
                    ASSERT_EQ (a[1], refR) << rate << " Hz, sample " << i;
                    ASSERT_EQ (b[0], refL) << rate << " Hz, sample " << i;
                    ASSERT_EQ (b[1], refR) << rate << " Hz, sample " << i;
                }
            }
        }
}
