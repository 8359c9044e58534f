#include <gtest/gtest.h>
#include "dsp/HalfBand2x.h"
#include <cmath>

using tovra::fx::HalfBand2x;

TEST (HalfBand2x, DesignGivesTheTabledCoefficients)
{
    float c[8];
    HalfBand2x::design (c);
    const float expected[8] = { 0.0358327888f, 0.134090140f, 0.272040129f, 0.424324870f,
                                0.572057188f,  0.706292152f, 0.827124774f, 0.941503108f };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR (c[i], expected[i], 2e-7f) << i;
        if (i > 0)
            EXPECT_GT (c[i], c[i - 1]);
    }
}

TEST (HalfBand2x, ImpulseAndDcResponse)
{
    HalfBand2x up;
    const auto [a, b] = up.upsample (1.0f);
    const auto& c = up.coefficients;
    EXPECT_FLOAT_EQ (a, c[0] * c[2] * c[4] * c[6]);
    EXPECT_FLOAT_EQ (b, c[1] * c[3] * c[5] * c[7]);

    HalfBand2x u, d;
    float y = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const auto [p, q] = u.upsample (1.0f);
        y = d.downsample (p, q);
    }
    EXPECT_NEAR (y, 1.0f, 1e-5f);
}

TEST (HalfBand2x, DecimatorRejectsTheUpperHalfBand)
{
    // A tone at 0.4 of the oversampled rate lies above the low rate's Nyquist frequency and must be removed.
    auto gainFor = [] (double cyclesPerSample)
    {
        HalfBand2x d;
        double energy = 0.0;
        for (int i = 0; i < 8192; ++i)
        {
            const float first = (float) std::sin (2.0 * M_PI * cyclesPerSample * (2 * i));
            const float second = (float) std::sin (2.0 * M_PI * cyclesPerSample * (2 * i + 1));
            const float y = d.downsample (first, second);
            if (i >= 1024)
                energy += (double) y * y;
        }
        return std::sqrt (energy / (8192 - 1024) * 2.0);
    };
    EXPECT_NEAR (gainFor (0.05), 1.0, 0.01);
    EXPECT_LT (gainFor (0.4), 0.01);
}

// The pair runs the left and right filters as lanes: sample for sample the same numbers as each filter alone,
// and the memories it hands back let the filters carry on where the pair stopped.
TEST (HalfBand2x, PairMatchesTheTwoFiltersItRuns)
{
    tovra::fx::HalfBand2x upL, upR, downL, downR;                   // run by the pair
    tovra::fx::HalfBand2x soloUpL, soloUpR, soloDownL, soloDownR;   // run one by one
    uint32_t noise = 12345;
    auto next = [&noise] { noise = noise * 1664525u + 1013904223u; return (float) noise * 2.3283064e-10f - 0.5f; };

    for (int block = 0; block < 3; ++block)
    {
        tovra::fx::HalfBand2x::Pair up, down;
        up.loadUp (upL, upR);
        down.loadDown (downL, downR);
        for (int i = 0; i < 200; ++i)
        {
            const float l = next(), r = next();
            alignas (16) float lanes[4];
            up.upsample (l, r).store (lanes);
            const auto [aL, bL] = soloUpL.upsample (l);
            const auto [aR, bR] = soloUpR.upsample (r);
            ASSERT_EQ (lanes[0], aL);
            ASSERT_EQ (lanes[1], bL);
            ASSERT_EQ (lanes[2], aR);
            ASSERT_EQ (lanes[3], bR);

            float outL, outR;
            down.downsample (lanes[0], lanes[1], lanes[2], lanes[3], outL, outR);
            ASSERT_EQ (outL, soloDownL.downsample (aL, bL));
            ASSERT_EQ (outR, soloDownR.downsample (aR, bR));
        }
        up.storeUp (upL, upR);
        down.storeDown (downL, downR);
        // The filters themselves continue exactly as their solo twins.
        ASSERT_EQ (upL.upsample (0.25f), soloUpL.upsample (0.25f));
        ASSERT_EQ (downR.downsample (0.1f, -0.2f), soloDownR.downsample (0.1f, -0.2f));
    }
}
