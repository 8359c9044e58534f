#include "fx/FxChain.h"

namespace koband
{
FxChain::FxChain() = default;
FxChain::~FxChain() = default;
void FxChain::prepare (double, int, int) {}
void FxChain::reset() {}
void FxChain::noteHit (float) {}
void FxChain::process (juce::AudioBuffer<float>&, const orlam::fx::MiniStripParams&, const FxExtraParams&) {}
} // namespace koband
