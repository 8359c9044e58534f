#pragma once

#include <juce_core/juce_core.h>
#include <filesystem>
#include <vector>

#include "presets/PresetManager.h"

// The preset list as the header needs it on every refresh, without listing the presets folder each time:
// the list is read again only when the folder changed (its modification time moved, it appeared or went
// away) or when told to. Message thread only.
namespace koband::editor
{
class PresetListCache
{
public:
    explicit PresetListCache (const PresetManager& manager);

    // Lists the presets again when the folder changed since the last listing; true when it did.
    bool refresh();

    // Forces the next refresh to list again (after a save into the folder, for instance).
    void invalidate() { listed = false; }

    const std::vector<PresetManager::Entry>& entries() const { return list; }

    // The first entry with exactly this name, or null.
    const PresetManager::Entry* firstNamed (const juce::String& name) const;

    // How many times the folder was listed; for tests and benchmarks.
    int listings = 0;

private:
    struct Stamp
    {
        bool exists = false;
        std::filesystem::file_time_type modified {};
        bool operator== (const Stamp& other) const { return exists == other.exists && modified == other.modified; }
    };

    Stamp folderStamp() const;

    const PresetManager& manager;
    std::vector<PresetManager::Entry> list;
    juce::HashMap<juce::String, int> firstIndex;
    Stamp stamp;
    bool listed = false;
    double listedAtMs = 0.0;
};
} // namespace koband::editor
