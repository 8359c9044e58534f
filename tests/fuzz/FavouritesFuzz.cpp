#include "FuzzTarget.h"
#include "FuzzSupport.h"

// "Favourites.txt" as any program or disk may leave it: read as names, or as no favourites at all.
PLINQ_FUZZ_TARGET (favourites, "*.txt") (const uint8_t* data, size_t size)
{
    auto& presets = plinqfuzz::processor().presetManager;
    presets.appFolder.createDirectory();
    presets.appFolder.getChildFile ("Favourites.txt").replaceWithData (data, size);
    presets.favouritesCache.reset();
    for (const auto& name : presets.favourites())
        if (! presets.isFavourite (name))
            plinqfuzz::fail ("a listed favourite is not a favourite");
    return 0;
}
