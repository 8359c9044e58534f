#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "plugin/PluginProcessor.h"
#include "plugin/StateAutosave.h"
#include "support/MessageLoop.h"
#include "support/TestHome.h"
#include "ui/editor/HeaderRules.h"
#include "SampleTestSupport.h"

using namespace koband::autosave;

TEST (StateAutosaveDebounce, WritesOnceChangesPauseOrAtTheLatestAfterTheLongestWait)
{
    // quiet 1000 ms, longest wait 3000 ms. Each step: the time, the sound's fingerprint then, and whether a write
    // is due; a write that is due is made, and takes that sound unless the step says it fails.
    struct Step
    {
        double ms;
        juce::uint64 sound;
        bool due;
        bool fails = false;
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
        { "a write that fails is tried again a quiet time later, and again until one works",
          { { 0, 2, false }, { 1000, 2, true, true }, { 1100, 2, false }, { 1999, 2, false }, { 2000, 2, true, true },
            { 2999, 2, false }, { 3000, 2, true }, { 3100, 2, false }, { 60000, 2, false } } },
        { "a change after a failed write waits its own quiet time",
          { { 0, 2, false }, { 1000, 2, true, true }, { 1500, 3, false }, { 2000, 3, false }, { 2500, 3, true } } },
        { "a failed write of a sound since undone: the disk still holds it",
          { { 0, 2, false }, { 1000, 2, true, true }, { 1100, 1, false }, { 60000, 1, false } } },
    };
    for (const auto& c : cases)
    {
        Debounce debounce ({ 1000.0, 3000.0, 200 });
        debounce.written (1);
        for (const auto& step : c.steps)
        {
            const bool due = debounce.due (step.ms, step.sound);
            EXPECT_EQ (due, step.due) << c.what << ", at " << step.ms << " ms";
            if (due && step.fails)
                debounce.failed (step.ms);
            else if (due)
                debounce.written (step.sound);
        }
    }
}

namespace
{
// A write that waits at a gate before it writes, as a slow disk would, and notes the bytes of every write in the
// order the writes began.
class GatedWrite
{
public:
    juce::Result operator() (const juce::File& target, const juce::MemoryBlock& bytes)
    {
        std::unique_lock<std::mutex> l (lock);
        begun.push_back (bytes);
        if (++underWay > mostAtOnce)
            mostAtOnce = underWay;
        changed.notify_all();
        changed.wait (l, [this] { return open; });
        l.unlock();
        const auto result = replaceFile (target, bytes);
        l.lock();
        --underWay;
        return result;
    }

    void release()
    {
        const std::lock_guard<std::mutex> l (lock);
        open = true;
        changed.notify_all();
    }

    size_t writesBegun()
    {
        const std::lock_guard<std::mutex> l (lock);
        return begun.size();
    }

    std::vector<juce::MemoryBlock> begun;
    int underWay = 0, mostAtOnce = 0;

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
};

class StateAutosaveFixture : public ::testing::Test
{
protected:
    juce::File settingsFile() const { return home.folder.getChildFile (".config/Plinq.settings"); }

    // What the standalone app makes for a write: the state as the settings' value "filterState", then the bytes
    // of the whole settings file.
    static juce::MemoryBlock soundBytes (KobandAudioProcessor& processor, juce::PropertySet& settings)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        settings.setValue ("filterState", state.toBase64Encoding());
        return settingsBytes (settings);
    }

    // An autosave as the app makes it, over these settings and this writer; its reports are kept.
    std::unique_ptr<Autosave> autosaveOf (std::unique_ptr<KobandAudioProcessor>& processor, juce::PropertySet& settings,
                                          Writer& writer)
    {
        return std::make_unique<Autosave> ([&processor] { return processor.get(); },
                                           [&processor, &settings] { return soundBytes (*processor, settings); },
                                           writer, [this] (const juce::String& problem) { reports.add (problem); },
                                           fast);
    }

    // The sound a new start would restore from the settings file, in a new processor.
    std::unique_ptr<KobandAudioProcessor> restartFromFile (const juce::File& file)
    {
        juce::PropertiesFile settings (file, settingsOptions());
        juce::MemoryBlock state;
        EXPECT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));
        auto restarted = std::make_unique<KobandAudioProcessor>();
        restarted->setStateInformation (state.getData(), (int) state.getSize());
        return restarted;
    }
    std::unique_ptr<KobandAudioProcessor> restartFromFile() { return restartFromFile (settingsFile()); }

    // A parameter's real value in the sound a file holds; NaN while it holds none.
    static float savedReal (const juce::File& file, const char* id)
    {
        juce::PropertiesFile settings (file, settingsOptions());
        juce::MemoryBlock state;
        if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.getSize() == 0)
            return std::numeric_limits<float>::quiet_NaN();
        KobandAudioProcessor restarted;
        restarted.setStateInformation (state.getData(), (int) state.getSize());
        return real (restarted, id);
    }

    static void setReal (KobandAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    static float real (KobandAudioProcessor& p, const char* id)
    {
        auto* param = p.apvts.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    const Timing fast { 50.0, 400.0, 10 };
    testsupport::ScopedTestHome home;
    juce::StringArray reports;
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
        { "the preset's baseline alone, as saving over the preset's own name changes it",
          [&] { processor.presetManager.markLoaded (processor.presetManager.currentName()); } },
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
    Writer writer (settingsFile());
    auto autosave = autosaveOf (processor, settings, writer);

    // Nothing changed: checks go by and nothing is written.
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->checks >= 30; })) << "the timer never checked";
    EXPECT_EQ (autosave->writes, 0);
    EXPECT_FALSE (settingsFile().exists());

    // A preset loaded and a knob turned: written once, and a new start has them.
    const auto entries = processor->presetManager.entries();
    processor->presetManager.apply (entries[3]);
    setReal (*processor, "drive", 42.0f);
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->writes == 1; })) << "the change was never written";
    auto restarted = restartFromFile();
    EXPECT_EQ (restarted->presetManager.currentName(), entries[3].name);
    EXPECT_NEAR (real (*restarted, "drive"), 42.0f, 0.01f);

    // The write itself (which takes the state and so flushes the tree) is not a change.
    const int checks = autosave->checks;
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->checks >= checks + 30; }));
    EXPECT_EQ (autosave->writes, 1);

    // Saved over its own name, a user preset changes only its baseline: that is written too, and after a crash
    // the restored sound is the preset as saved, not "modified".
    ASSERT_EQ (processor->presetManager.saveUserPreset ("Mine", {}), "Mine");
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->writes == 2; }));
    setReal (*processor, "drive", 17.0f);
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->writes == 3; }));
    restarted = restartFromFile();
    EXPECT_TRUE (koband::editor::isPresetModified (restarted->getParameters(), restarted->presetManager.baseline));
    ASSERT_EQ (processor->presetManager.saveUserPreset ("Mine", {}), "Mine");
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->writes == 4; }))
        << "saving over the name was never written";
    restarted = restartFromFile();
    EXPECT_EQ (restarted->presetManager.currentName(), "Mine");
    EXPECT_NEAR (real (*restarted, "drive"), 17.0f, 0.01f);
    EXPECT_FALSE (koband::editor::isPresetModified (restarted->getParameters(), restarted->presetManager.baseline));

    // The host replaces its processor ("Reset to default state"): the new one's sound is written.
    processor = std::make_unique<KobandAudioProcessor>();
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->writes == 5; }))
        << "the new processor's sound was never written";
    EXPECT_EQ (restartFromFile()->presetManager.currentName(), "Init");
    EXPECT_EQ (autosave->failures, 0);
    EXPECT_EQ (reports.size(), 5);
    for (const auto& report : reports)
        EXPECT_EQ (report, "") << "every write worked";
}

TEST_F (StateAutosaveFixture, AWriteThatFailsIsTriedAgainAndSaidUntilOneWorks)
{
    // The settings' folder cannot be made: a regular file holds its name (as root, a folder made read-only would
    // still be written).
    const auto blocker = home.folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto file = blocker.getChildFile ("Plinq.settings");
    auto processor = std::make_unique<KobandAudioProcessor>();
    juce::PropertiesFile settings (file, settingsOptions());
    Writer writer (file);
    auto autosave = autosaveOf (processor, settings, writer);

    setReal (*processor, "tone", 66.0f);
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->failures >= 3; }))
        << "a failed write was not tried again; " << autosave->failures << " tries";
    EXPECT_EQ (autosave->writes, 0) << "a failed write counted as written";
    ASSERT_FALSE (reports.isEmpty());
    EXPECT_EQ (reports[reports.size() - 1], "Couldn't keep the sound: ~/blocker is not a folder");
    EXPECT_EQ (reports.size(), autosave->failures);

    // The folder can be made again: the next try writes the sound, with nothing changed since, and the problem
    // is cleared.
    ASSERT_TRUE (blocker.deleteFile());
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->writes == 1; }))
        << "never tried again once it could work";
    EXPECT_EQ (reports[reports.size() - 1], "");
    EXPECT_NEAR (savedReal (file, "tone"), 66.0f, 0.01f);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "a temporary file was left";

    // Written once it worked, it is not written again.
    const int checks = autosave->checks;
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->checks >= checks + 30; }));
    EXPECT_EQ (autosave->writes, 1);
}

TEST_F (StateAutosaveFixture, ABurstOfChangesDuringASlowWriteEndsWithTheNewestOnDisk)
{
    auto processor = std::make_unique<KobandAudioProcessor>();
    juce::PropertiesFile settings (settingsFile(), settingsOptions());
    GatedWrite disk;
    Writer writer (settingsFile(), std::ref (disk));
    auto autosave = autosaveOf (processor, settings, writer);

    setReal (*processor, "tone", 10.0f);
    ASSERT_TRUE (testsupport::waitFor ([&] { return disk.writesBegun() == 1; }))
        << "the first change was never written";
    // The disk is slow: while the first write waits, the knob moves on, and the message thread never waits.
    for (int value = 11; value <= 40; ++value)
    {
        setReal (*processor, "tone", (float) value);
        const int checks = autosave->checks;
        ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->checks >= checks + 2; }));
    }
    EXPECT_EQ (disk.writesBegun(), 1u) << "a second write began while the first was under way";
    EXPECT_EQ (autosave->writes, 0);

    disk.release();
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->writes == 2; })) << "the newest sound was never written";
    EXPECT_NEAR (savedReal (settingsFile(), "tone"), 40.0f, 0.01f);
    const int checks = autosave->checks;
    ASSERT_TRUE (testsupport::waitFor ([&] { return autosave->checks >= checks + 30; }));
    EXPECT_EQ (autosave->writes, 2) << "written again with nothing changed";
    EXPECT_EQ (disk.mostAtOnce, 1) << "two writes ran at once";
}

TEST_F (StateAutosaveFixture, AQuitDuringABackgroundWriteLeavesTheNewestSound)
{
    // As the app quits: the autosave goes, and the newest sound is written at once, while an older one is still
    // being written on the writer's thread. Whichever thread comes first, the newest ends on disk.
    auto processor = std::make_unique<KobandAudioProcessor>();
    juce::PropertiesFile settings (settingsFile(), settingsOptions());
    GatedWrite disk;
    Writer writer (settingsFile(), std::ref (disk));
    auto autosave = autosaveOf (processor, settings, writer);

    setReal (*processor, "tone", 10.0f);
    ASSERT_TRUE (testsupport::waitFor ([&] { return disk.writesBegun() == 1; }));
    setReal (*processor, "tone", 20.0f);
    autosave = nullptr;

    std::thread slowDisk ([&] { disk.release(); });
    const auto result = writer.writeNow (soundBytes (*processor, settings));
    slowDisk.join();
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_NEAR (savedReal (settingsFile(), "tone"), 20.0f, 0.01f);
    ASSERT_EQ (disk.writesBegun(), 2u);
    EXPECT_EQ (disk.mostAtOnce, 1) << "two writes ran at once";
}

TEST (StateAutosaveWriter, BytesHandedOverReplaceThoseNotBegunAndTheNewestIsWrittenLast)
{
    testsupport::ScopedTestHome home;
    const auto file = home.folder.getChildFile ("file");
    GatedWrite disk;
    const auto bytesOf = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };
    {
        Writer writer (file, std::ref (disk));
        writer.post (bytesOf ("a"));
        ASSERT_TRUE (testsupport::waitFor ([&] { return disk.writesBegun() == 1; }));
        writer.post (bytesOf ("b"));
        writer.post (bytesOf ("c"));
        EXPECT_FALSE (writer.takeOutcome().has_value()) << "an outcome before the write";
        disk.release();
        ASSERT_TRUE (testsupport::waitFor ([&] { return file.loadFileAsString() == "c"; }));
        std::optional<juce::Result> outcome;
        ASSERT_TRUE (testsupport::waitFor ([&] { return (outcome = writer.takeOutcome()).has_value(); }));
        EXPECT_TRUE (outcome->wasOk());
        EXPECT_FALSE (writer.takeOutcome().has_value()) << "an outcome taken twice";

        // Handed over last, then the writer ends: the bytes are written before it goes.
        writer.post (bytesOf ("d"));
    }
    ASSERT_EQ (disk.begun.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (disk.begun[i].toString(), juce::String::charToString ("acd"[i])) << "write " << i;
    EXPECT_EQ (file.loadFileAsString(), "d");
}

TEST_F (StateAutosaveFixture, TheSettingsBytesAreWhatJuceWritesAndReadsBack)
{
    // The audio set-up is XML itself, which JUCE keeps as an element; the sound is a long base64 text.
    auto processor = std::make_unique<KobandAudioProcessor>();
    juce::PropertiesFile ours (settingsFile(), settingsOptions());
    const auto setup = juce::parseXML ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
    ours.setValue ("audioSetup", setup.get());
    ours.setValue ("shouldMuteInput", true);
    ours.setValue ("windowX", 120);
    ours.setValue ("lastStateFile", "/tmp/a & b <c>.state");
    const auto bytes = soundBytes (*processor, ours);

    auto options = settingsOptions();
    options.doNotSave = false;
    const auto juceFile = home.folder.getChildFile ("juce.settings");
    {
        juce::PropertiesFile theirs (juceFile, options);
        theirs.getAllProperties() = ours.getAllProperties();
        ASSERT_TRUE (theirs.save());
    }
    juce::MemoryBlock juceBytes;
    ASSERT_TRUE (juceFile.loadFileAsData (juceBytes));
    EXPECT_TRUE (bytes == juceBytes) << "not the bytes JUCE itself would write:\n"
                                     << bytes.toString() << "\n" << juceBytes.toString();

    ASSERT_TRUE (replaceFile (settingsFile(), bytes).wasOk());
    juce::PropertiesFile again (settingsFile(), settingsOptions());
    EXPECT_EQ (again.getAllProperties(), ours.getAllProperties());
    EXPECT_EQ (again.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "JACK");
}

TEST_F (StateAutosaveFixture, TheSettingsFileIsReplacedWholeNeverRewrittenInPlace)
{
    // A process killed while the file is written must leave the previous file. The new content goes to a file of
    // its own that then takes the settings file's name: a second link to the old file still holds the old bytes.
    const auto bytesOf = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };
    ASSERT_TRUE (replaceFile (settingsFile(), bytesOf ("old")).wasOk()) << "the missing folder was not made";
    const auto link = home.folder.getChildFile ("old-link");
    ASSERT_EQ (::link (settingsFile().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (replaceFile (settingsFile(), bytesOf ("new")).wasOk());
    EXPECT_EQ (link.loadFileAsString(), "old") << "the old file was written over in place";
    EXPECT_EQ (settingsFile().loadFileAsString(), "new");
    struct stat a {}, b {};
    ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &a), 0);
    ASSERT_EQ (::stat (link.getFullPathName().toRawUTF8(), &b), 0);
    EXPECT_NE (a.st_ino, b.st_ino);
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
        << "a temporary file was left beside the settings";

    // A write that cannot take the name says why, and leaves no temporary file.
    const auto inTheWay = settingsFile().getSiblingFile ("Plinq.settings.d");
    ASSERT_TRUE (inTheWay.createDirectory());
    const auto refused = replaceFile (inTheWay, bytesOf ("newer"));
    EXPECT_EQ (refused.getErrorMessage(), "is a directory (~/.config/Plinq.settings.d)");
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}
