#pragma once

#include "dsp/TptFilter.h"
#include "fx/MiniStripParams.h"

namespace orlam::fx
{
// The filter parts of the Sweep stage that are not JUCE blocks. A struct serves as their scope because the
// stage enumeration already gives this namespace an enumerator named Sweep, and only a class may share it.
struct Sweep
{
    using TptCoefficients = koband::dsp::TptCoefficients;
    using TptFilter = koband::dsp::TptFilter;
    struct Ms20Tuning;
    struct Ms20State;
    struct NotchTuning;
    class MovingNotch;
};
} // namespace orlam::fx
