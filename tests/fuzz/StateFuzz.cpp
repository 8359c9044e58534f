#include "FuzzTarget.h"
#include "FuzzSupport.h"
#include <climits>

// The saved state as a host hands it back: whatever it holds is either ignored or restored, and once restored
// it saves canonically: save, restore and save again gives the same bytes.
PLINQ_FUZZ_TARGET (state, "*.state.bin") (const uint8_t* data, size_t size)
{
    auto& p = plinqfuzz::processor();
    p.setStateInformation (data, (int) std::min<size_t> (size, INT_MAX));
    plinqfuzz::waitForLoader();

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    plinqfuzz::waitForLoader();
    p.getStateInformation (second);

    if (first != second)
        plinqfuzz::fail ("save, restore and save again changed the state");
    return 0;
}
