#include "ui/editor/PresetListCache.h"

namespace koband::editor
{
PresetListCache::PresetListCache (const PresetManager& m) : manager (m) {}

PresetListCache::Stamp PresetListCache::folderStamp() const
{
    std::error_code error;
    const std::filesystem::path folder (manager.presetsFolder.getFullPathName().toStdString());
    Stamp result;
    result.modified = std::filesystem::last_write_time (folder, error);
    result.exists = ! error && std::filesystem::is_directory (folder, error) && ! error;
    if (! result.exists)
        result.modified = {};
    return result;
}

bool PresetListCache::refresh()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto current = folderStamp();

    // The kernel stamps files with a coarse clock, so a change made within one clock step of the one already
    // seen can leave the folder's time unchanged. While the folder's time is recent, list again at most once
    // a second to catch that; a folder left alone costs one status call per refresh.
    bool recent = false;
    if (current.exists)
        recent = std::filesystem::file_time_type::clock::now() - current.modified < std::chrono::seconds (3);

    const bool changed = ! listed || ! (current == stamp);
    if (! changed && ! (recent && now - listedAtMs >= 1000.0))
        return false;

    list = manager.entries();
    firstIndex.clear();
    for (int i = 0; i < (int) list.size(); ++i)
        if (! firstIndex.contains (list[(size_t) i].name))
            firstIndex.set (list[(size_t) i].name, i);

    stamp = current;
    listed = true;
    listedAtMs = now;
    ++listings;
    return true;
}

const PresetManager::Entry* PresetListCache::firstNamed (const juce::String& name) const
{
    if (! firstIndex.contains (name))
        return nullptr;
    return &list[(size_t) firstIndex[name]];
}
} // namespace koband::editor
