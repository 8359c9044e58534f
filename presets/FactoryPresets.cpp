/*
 * Supplies the factory presets from JSON compiled into the program. The text is parsed once, on
 * the first call to factory, and the resulting list is shared by later callers. Missing or
 * unreadable text still yields one preset, so the list is never empty.
 */
#include "presets/FactoryPresets.h"

#if PLINQ_HAS_KobandPresetData
 #include "KobandPresetData.h"
#endif

namespace koband
{
namespace presets
{
juce::String embeddedFactoryText()
{
   #if PLINQ_HAS_KobandPresetData
    int size = 0;
    if (const char* data = KobandPresetData::getNamedResource ("vesko_json", size); data != nullptr && size > 0)
        return juce::String::fromUTF8 (data, size);
   #endif
    return {};
}

std::vector<FactoryPreset> parseFactoryList (const juce::String& jsonText)
{
    std::vector<FactoryPreset> list;
    const auto root = juce::JSON::parse (jsonText);

    if (const auto* elements = root.getArray())
    {
        list.reserve ((size_t) elements->size());

        for (const auto& element : *elements)
        {
            FactoryPreset preset;
            preset.name = element.getProperty ("name", {}).toString();
            // An entry without a name is skipped, as is one that is not an object, while other
            // missing fields just stay empty: [{"name":"A"},{"category":"B"}] gives one preset, A.
            if (preset.name.isEmpty())
                continue;

            preset.category = element.getProperty ("category", {}).toString();
            preset.sample = element.getProperty ("sample", {}).toString();
            preset.content = element.getProperty ("content", {}).toString();

            if (auto* values = element.getProperty ("values", {}).getDynamicObject())
            {
                const auto& properties = values->getProperties();
                preset.values.reserve ((size_t) properties.size());
                for (const auto& property : properties)
                    preset.values.emplace_back (property.name.toString(), (float) (double) property.value);
            }

            list.push_back (std::move (preset));
        }
    }

    // Also reached when the JSON is not an array or no entry has a name.
    if (list.empty())
        list.push_back ({ "Init", "Basics", {}, {}, {} });

    return list;
}

const std::vector<FactoryPreset>& factory()
{
    // Initialisation of a local static is thread-safe, and the returned reference stays valid
    // until the program's statics are destroyed.
    static const std::vector<FactoryPreset> list = parseFactoryList (embeddedFactoryText());
    return list;
}
} // namespace presets
} // namespace koband
