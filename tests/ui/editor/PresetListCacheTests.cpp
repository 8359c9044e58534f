/*
 * Exercises a cache over the processor's preset manager by changing the preset folder step by step
 * and asking for a refresh after each change. The result of refresh() tells whether the list was
 * taken anew, while entries() and firstNamed() read what the last refresh left. The steps of the
 * first test build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include "ui/editor/PresetListCache.h"

using koband::editor::PresetListCache;

TEST (PresetListCache, ListsTheFolderOnlyWhenItChanged)
{
    // Locals are destroyed in reverse order, so the home outlives the processor, and the cache
    // goes before the manager it was built on.
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto& presets = processor.presetManager;
    PresetListCache cache (presets);

    EXPECT_TRUE (cache.refresh()) << "the first refresh lists";
    // Counted while no folder exists, so the one extra entry expected later can only be Mine.xml.
    const auto factoryCount = cache.entries().size();
    EXPECT_FALSE (cache.refresh()) << "no folder, nothing changed";

    ASSERT_TRUE (presets.presetsFolder.createDirectory());
    EXPECT_TRUE (cache.refresh()) << "the folder appeared";

    ASSERT_TRUE (presets.writeState (presets.presetsFolder.getChildFile ("Mine.xml"), "Mine", {}));
    EXPECT_TRUE (cache.refresh()) << "a file was added";
    ASSERT_EQ (cache.entries().size(), factoryCount + 1);
    ASSERT_NE (cache.firstNamed ("Mine"), nullptr);
    EXPECT_FALSE (cache.firstNamed ("Mine")->factory);
    EXPECT_EQ (cache.firstNamed ("No such preset"), nullptr);

    // Left alone, the folder is not listed again however often the header refreshes.
    const int listings = cache.listings;
    // The bound is 1 and not 0 because the loop may run across the moment when the timed listing
    // falls due.
    for (int i = 0; i < 100; ++i)
        cache.refresh();
    EXPECT_LE (cache.listings - listings, 1) << "at most the once-a-second safety listing";

    ASSERT_TRUE (presets.presetsFolder.getChildFile ("Mine.xml").deleteFile());
    cache.refresh();
    EXPECT_EQ (cache.firstNamed ("Mine"), nullptr) << "a removed file is noticed";

    // The folder has not changed since the last refresh, so only the invalidation can make the
    // next one return true.
    cache.invalidate();
    EXPECT_TRUE (cache.refresh());
}

TEST (PresetListCache, FindsTheFirstEntryOfAName)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto factoryName = presets.entries().front().name;
    ASSERT_TRUE (presets.presetsFolder.createDirectory());
    // The file takes a factory preset's name, so two entries share it and the lookup has to
    // choose.
    ASSERT_TRUE (presets.writeState (presets.presetsFolder.getChildFile (factoryName + ".xml"), factoryName, {}));

    PresetListCache cache (presets);
    cache.refresh();
    ASSERT_NE (cache.firstNamed (factoryName), nullptr);
    EXPECT_TRUE (cache.firstNamed (factoryName)->factory) << "the factory entry comes first in the list";
}
