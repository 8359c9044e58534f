#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugin/PluginProcessor.h"
#include "plugin/StateAutosave.h"
#include "support/TestHome.h"
#include "ui/WindowedSupport.h"
#include "SampleTestSupport.h"

using namespace koband::autosave;

TEST (StateAutosaveDebounce, WritesOnceChangesPauseOrAtTheLatestAfterTheLongestWait)
{
    // quiet 1000 ms, longest wait 3000 ms. Each step: the time, the sound's fingerprint then, and whether a write
    // is due; a write that is due is made (and takes that sound).
    struct Step
    {
        double ms;
        juce::uint64 sound;
        bool due;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "nothing changes", { { 0, 1, false }, { 5000, 1, false }, { 60000, 1, false } } },
        { "one change, then quiet", { { 0, 2, false }, { 999, 2, false }, { 1000, 2, true }, { 5000, 2, false } } },
        { "a change undone before it is written", { { 0, 2, false }, { 500, 1, false }, { 5000, 1, false } } },
        { "a drag that goes on: written every 3 s",
          { { 0, 2, false }, { 800, 3, false }, { 1600, 4, false }, { 2400, 5, false }, { 3000, 6, true },
            { 3800, 7, false }, { 4600, 8, false }, { 5400, 9, false }, { 6000, 10, false }, { 6800, 11, true },
            { 7000, 12, false }, { 7900, 12, false }, { 8000, 12, true } } },
        { "each change of a quick series restarts the quiet time",
          { { 0, 2, false }, { 900, 3, false }, { 1800, 4, false }, { 2700, 4, false }, { 2800, 4, true } } },
        { "the next change after a write waits its own quiet time",
          { { 0, 2, false }, { 1000, 2, true }, { 1100, 3, false }, { 2000, 3, false }, { 2100, 3, true } } },
    };
    for (const auto& c : cases)
    {
        Debounce debounce ({ 1000.0, 3000.0, 200 });
        debounce.written (1);
        for (const auto& step : c.steps)
        {
            const bool due = debounce.due (step.ms, step.sound);
            EXPECT_EQ (due, step.due) << c.what << ", at " << step.ms << " ms";
            if (due)
                debounce.written (step.sound);
        }
    }
}

namespace
{
class StateAutosaveFixture : public ::testing::Test
{
protected:
    juce::File settingsFile() const { return home.folder.getChildFile (".config/Plinq.settings"); }

    // What the standalone host does to keep the sound: the state as its value "filterState", then the file.
    static void writeSound (KobandAudioProcessor& processor, juce::PropertiesFile& settings)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.saveIfNeeded();
    }

    // The sound a new start would restore from the settings file, in a new processor.
    std::unique_ptr<KobandAudioProcessor> restartFromFile()
    {
        juce::PropertiesFile settings (settingsFile(), settingsOptions());
        juce::MemoryBlock state;
        EXPECT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));
        auto restarted = std::make_unique<KobandAudioProcessor>();
        restarted->setStateInformation (state.getData(), (int) state.getSize());
        return restarted;
    }

    static void setReal (KobandAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    testsupport::ScopedTestHome home;
};
} // namespace

TEST_F (StateAutosaveFixture, EveryPartOfTheSoundMovesTheFingerprint)
{
    KobandAudioProcessor processor;
    const auto file = sampletest::writeWav (home.folder.getChildFile ("Hat.wav"), 48000.0, 1, 480, sampletest::sine (440.0, 48000.0));
    juce::MemoryBlock otherState;
    {
        KobandAudioProcessor other;
        setReal (other, "decay", 321.0f);
        other.getStateInformation (otherState);
    }
    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        { "a knob", [&] { setReal (processor, "tone", 77.0f); } },
        { "a switch", [&] { setReal (processor, "fxSpaceOn", 1.0f); } },
        { "the preset's name", [&] { processor.presetManager.markLoaded ("Core Hat"); } },
        { "the Dice parts", [&] { processor.apvts.state.setProperty ("diceParts", 4, nullptr); } },
        { "the sample", [&] { processor.requestSampleLoad (file, false); ASSERT_TRUE (sampletest::waitForLoader (processor)); } },
        { "no sample", [&] { processor.clearSample ({}); } },
        { "a restored state", [&] { processor.setStateInformation (otherState.getData(), (int) otherState.getSize()); } },
    };
    for (const auto& change : changes)
    {
        const auto before = fingerprintOf (processor);
        change.make();
        EXPECT_NE (fingerprintOf (processor), before) << change.what;
    }

    // Taking the state (as a write does) changes nothing.
    const auto before = fingerprintOf (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.flushParameterTree();
    EXPECT_EQ (fingerprintOf (processor), before);
}

TEST_F (StateAutosaveFixture, WritesTheSoundAfterAChangeOnlyAndANewStartRestoresIt)
{
    auto processor = std::make_unique<KobandAudioProcessor>();
    juce::PropertiesFile settings (settingsFile(), settingsOptions());
    const Timing fast { 50.0, 400.0, 10 };
    Autosave autosave ([&] { return processor.get(); }, [&] { writeSound (*processor, settings); }, fast);

    // Nothing changed: checks go by and nothing is written.
    ASSERT_TRUE (windowed::waitFor ([&] { return autosave.checks >= 30; })) << "the timer never checked";
    EXPECT_EQ (autosave.writes, 0);
    EXPECT_FALSE (settingsFile().exists());

    // A preset loaded and a knob turned: written once, and a new start has them.
    const auto entries = processor->presetManager.entries();
    processor->presetManager.apply (entries[3]);
    setReal (*processor, "drive", 42.0f);
    ASSERT_TRUE (windowed::waitFor ([&] { return autosave.writes == 1; })) << "the change was never written";
    auto restarted = restartFromFile();
    EXPECT_EQ (restarted->presetManager.currentName(), entries[3].name);
    EXPECT_NEAR (restarted->apvts.getParameter ("drive")->convertFrom0to1 (restarted->apvts.getParameter ("drive")->getValue()),
                 42.0f, 0.01f);

    // The write itself (which takes the state and so flushes the tree) is not a change.
    const int checks = autosave.checks;
    ASSERT_TRUE (windowed::waitFor ([&] { return autosave.checks >= checks + 30; }));
    EXPECT_EQ (autosave.writes, 1);

    // The host replaces its processor ("Reset to default state"): the new one's sound is written.
    processor = std::make_unique<KobandAudioProcessor>();
    ASSERT_TRUE (windowed::waitFor ([&] { return autosave.writes == 2; })) << "the new processor's sound was never written";
    EXPECT_EQ (restartFromFile()->presetManager.currentName(), "Init");
}

TEST_F (StateAutosaveFixture, TheSettingsFileIsReplacedWholeNeverRewrittenInPlace)
{
    // A process killed while the file is written must leave the previous file. The new content goes to a file of
    // its own that then takes the settings file's name: a second link to the old file still holds the old bytes.
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    juce::PropertiesFile settings (settingsFile(), settingsOptions());
    settings.setValue ("filterState", "old");
    ASSERT_TRUE (settings.saveIfNeeded());
    const auto oldBytes = settingsFile().loadFileAsString();
    const auto link = home.folder.getChildFile ("old-link");
    ASSERT_EQ (::link (settingsFile().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    settings.setValue ("filterState", "new");
    ASSERT_TRUE (settings.saveIfNeeded());
    EXPECT_EQ (link.loadFileAsString(), oldBytes) << "the old file was written over in place";
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("new"));
    struct stat a {}, b {};
    ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &a), 0);
    ASSERT_EQ (::stat (link.getFullPathName().toRawUTF8(), &b), 0);
    EXPECT_NE (a.st_ino, b.st_ino);
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "a temporary file was left beside the settings";
}
