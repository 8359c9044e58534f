#include "FuzzTarget.h"
#include "FuzzSupport.h"

// A user preset file (and "Default.xml", read the same way): loaded or refused, never more.
PLINQ_FUZZ_TARGET (preset, "*.preset.xml") (const uint8_t* data, size_t size)
{
    const auto file = plinqfuzz::writeScratchFile ("fuzz.xml", data, size);
    (void) plinqfuzz::processor().presetManager.loadUserFile (file, "Fuzz");
    return 0;
}
