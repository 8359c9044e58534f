/*
 * Saves and restores a processor's state and checks the bytes of the block, which blocks a restore
 * accepts, and what it does to the parameters, sample, preset name, preset baseline and undo
 * history. A block is four magic bytes, a little-endian text length, XML text and a closing zero;
 * textOf takes one apart and blockFor builds one by hand, so that tests can feed in foreign or
 * damaged input. Parameter values can be checked straight after a restore, but a sample arrives
 * through the loader, so tests call waitForLoader before they look at it.
 */
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"
#include "SampleTestSupport.h"

using namespace sampletest;

namespace
{
// Begins with a space because the file's name is put in front, as in "gone.wav could not be
// found".
const juce::String notFound = " could not be found - it may have been moved or renamed.";

juce::MemoryBlock save (KobandAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Skips the 8 header bytes and leaves off the closing zero, hence size - 9: a block of 109 bytes
// holds 100 bytes of text. The block must be at least 9 bytes long.
juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// A block in the state's binary form around any text, with the length field given or computed.
juce::MemoryBlock blockFor (const juce::String& text, const char* magic = "VC2!", int64_t lengthField = -1)
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, so "plain text" gives 11 - 1 = 10. The field is
    // passed in as 64 bits so that 0 and 0xfffffff0 can both be asked for while a negative number
    // still means "compute it".
    const auto length = (juce::uint32) (lengthField >= 0 ? lengthField : (int64_t) utf8.sizeInBytes() - 1);
    out.writeInt ((int) length);
    // The terminator is left out here and written by the next line, which makes the whole block
    // the text's length plus 9.
    out.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
    out.writeByte (0);
    return out.getMemoryBlock();
}

void restore (KobandAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Returns the value in the parameter's own units. The id must exist, since the lookup gives a null
// pointer for an unknown one and the result is used at once.
float valueOf (KobandAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

void set (KobandAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Gives each test a test home with a samples folder in it and a fresh processor. The processor is
// built in SetUp, after the folder exists, and as the last member it is destroyed before the home
// goes.
class ProcessorState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = home.folder.getChildFile ("samples");
        ASSERT_TRUE (folder.createDirectory());
        processor = std::make_unique<KobandAudioProcessor>();
    }

    testsupport::ScopedTestHome home;
    juce::File folder;
    std::unique_ptr<KobandAudioProcessor> processor;
};
} // namespace

TEST_F (ProcessorState, BlockLayout)
{
    const auto block = save (*processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The same four bytes read as a little-endian number: 'V' (0x56) is the lowest byte and '!'
    // (0x21) the highest.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length covers the text alone: 8 bytes of header and 1 closing zero are not counted.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // XmlElement's default text form: a declaration, CRLF line breaks, attributes wrapped at 60 characters
    const auto text = textOf (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS ")) << text.substring (0, 80);
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Parsing the text and writing it out again must give the same characters, so line breaks and
    // wrapping are held to the library's own form.
    EXPECT_EQ (text, xml->toString());

    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getAttributeName (0), "presetName");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init");
    // Presence is checked separately, because getStringAttribute also returns an empty string for
    // an attribute that is not there.
    EXPECT_TRUE (xml->hasAttribute ("samplePath"));
    EXPECT_EQ (xml->getStringAttribute ("samplePath"), juce::String());
    EXPECT_TRUE (xml->hasAttribute ("sampleBlob"));
    EXPECT_EQ (xml->getStringAttribute ("sampleBlob"), juce::String());

    // Parameters still at their defaults are saved as well, so a restore does not depend on what
    // the defaults are at that time.
    EXPECT_EQ (xml->getNumChildElements(), processor->getParameters().size());
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ASSERT_NE (processor->apvts.getParameter (child->getStringAttribute ("id")), nullptr);
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
    // Values are stored in the parameter's own units: an untouched decay is written as 150, not as
    // a fraction.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "smpDecay")->getDoubleAttribute ("value"), 150.0);

    // saving leaves the live tree alone
    EXPECT_FALSE (processor->apvts.state.hasProperty ("samplePath"));
}

TEST_F (ProcessorState, SaveRestoreSaveGivesTheSameBytes)
{
    const auto kick = writeWav (folder.getChildFile ("kick.wav"), 48000.0, 1, 4800, sine (200.0, 48000.0));
    // A mix of fractional, choice and switch values away from their defaults, so that a restore
    // that skipped one or lost digits in the text would show.
    set (*processor, "smpLevel", -6.5f);
    set (*processor, "smpTune", 3.25f);
    set (*processor, "smpDecay", 321.7f);
    set (*processor, "fxSweepMode", 2.0f);
    set (*processor, "smpReverse", 1.0f);
    set (*processor, "layerMix", 20.0f);
    set (*processor, "vary", 35.0f);
    processor->presetManager.markLoaded ("Tight Hat");
    // A property of the tree that is no parameter; it has to travel with the state too.
    processor->apvts.state.setProperty ("diceParts", 13, nullptr);
    processor->requestSampleLoad (kick, false);
    // The load is waited for, so that the state is saved with the sample settled.
    ASSERT_TRUE (waitForLoader (*processor));
    const auto first = save (*processor);

    auto second = std::make_unique<KobandAudioProcessor>();
    restore (*second, first);
    ASSERT_TRUE (waitForLoader (*second));
    const auto again = save (*second);
    // Compares the blocks byte by byte and prints both texts when they differ.
    EXPECT_EQ (first, again) << textOf (first) << "\n----\n" << textOf (again);

    for (auto* param : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        // Exact equality on purpose: a tolerance would hide a last-digit change that could grow
        // with each save and restore.
        EXPECT_EQ (valueOf (*second, ranged->paramID.toRawUTF8()), valueOf (*processor, ranged->paramID.toRawUTF8()))
            << ranged->paramID;
    }
    EXPECT_EQ (second->apvts.state.getProperty ("presetName").toString(), "Tight Hat");
    EXPECT_EQ ((int) second->apvts.state.getProperty ("diceParts"), 13);
    EXPECT_EQ (pathOf (*second), kick.getFullPathName());
    ASSERT_NE (currentOf (*second), nullptr);
    EXPECT_EQ (statusOf (*second).name, "kick.wav");
}

TEST_F (ProcessorState, ForeignOrDamagedBlocksChangeNothing)
{
    // Moves this processor away from the defaults, while the text used in the cases comes from an
    // untouched one. If a bad block were applied by mistake, smpLevel would leave -3 and the saved
    // bytes would differ.
    set (*processor, "smpLevel", -3.0f);
    const auto good = save (*processor);
    auto otherProcessor = std::make_unique<KobandAudioProcessor>();
    const auto valid = textOf (save (*otherProcessor));

    // In order: no bytes, a header with no text, a wrong last magic byte, the magic in reverse
    // order, good text with a length of 0, XML cut off inside a tag, text that is not XML, and
    // sound XML with another root tag. The second gives its size because the literal contains
    // zeros.
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("VC2!\0\0\0\0", 8),
        blockFor (valid, "VC2?"),
        blockFor (valid, "!2CV"),
        blockFor (valid, "VC2!", 0),
        blockFor ("<PARAMETERS presetName=\"x\"><PARAM id=", "VC2!"),
        blockFor ("plain text", "VC2!"),
        blockFor ("<OtherState presetName=\"x\"/>", "VC2!"),
    };
    for (const auto& block : cases)
    {
        // The counter rises with a sample request, which the saved bytes alone might not reveal.
        const int generation = processor->loadGeneration.load();
        restore (*processor, block);
        EXPECT_EQ (save (*processor), good) << block.getSize() << " bytes";
        EXPECT_EQ (processor->loadGeneration.load(), generation) << "no sample request from an ignored block";
    }
    // A null pointer with size 0 must be ignored in the same way.
    processor->setStateInformation (nullptr, 0);
    EXPECT_EQ (save (*processor), good);
}

TEST_F (ProcessorState, TextLengthBeyondTheBlockAndLowerCaseRootAreAccepted)
{
    // The length field claims far more than the block holds, and would be -16 if taken as a signed
    // number. The text that is really there must be read, and the root tag matches whatever its
    // case.
    restore (*processor, blockFor ("<parameters presetName=\"Lower\"><PARAM id=\"smpLevel\" value=\"-12\"/></parameters>",
                                   "VC2!", 0xfffffff0));
    EXPECT_FLOAT_EQ (valueOf (*processor, "smpLevel"), -12.0f);
    EXPECT_EQ (processor->apvts.state.getProperty ("presetName").toString(), "Lower");
}

TEST_F (ProcessorState, SamplePathDecidesBetweenLoadingAndClearing)
{
    const auto kick = writeWav (folder.getChildFile ("kick.wav"), 48000.0, 1, 4800, constant (0.5f));
    const auto inHome = writeWav (home.folder.getChildFile ("home.wav"), 48000.0, 1, 4800, constant (0.5f));
    // Builds a state that carries a sample path and no parameters. The path goes in unescaped, so
    // it must not contain characters that XML reserves.
    const auto stateWithPath = [] (const juce::String& path) {
        return blockFor ("<PARAMETERS presetName=\"P\" samplePath=\"" + path + "\" sampleBlob=\"\"/>");
    };

    restore (*processor, stateWithPath (kick.getFullPathName()));
    ASSERT_TRUE (waitForLoader (*processor));
    ASSERT_NE (currentOf (*processor), nullptr);
    EXPECT_EQ (pathOf (*processor), kick.getFullPathName());

    // A leading ~ stands for the user's home, which is the test home here, so this names the file
    // written above.
    restore (*processor, stateWithPath ("~/home.wav"));
    ASSERT_TRUE (waitForLoader (*processor));
    ASSERT_NE (currentOf (*processor), nullptr);
    EXPECT_EQ (currentOf (*processor)->path, inHome.getFullPathName());

    // A relative path clears the sample even though samples/kick.wav does exist under the test
    // home: a state's path is not resolved against a folder. An empty path clears it as well.
    for (const juce::String cleared : { "samples/kick.wav", "kick.wav", "" })
    {
        // A sample is loaded first in each round; otherwise there would be nothing to see being
        // cleared.
        processor->requestSampleLoad (kick, false);
        ASSERT_TRUE (waitForLoader (*processor));
        const int generation = processor->loadGeneration.load();
        restore (*processor, stateWithPath (cleared));
        // Clearing counts as a request of its own and raises the generation, as a load does.
        EXPECT_GT (processor->loadGeneration.load(), generation);
        ASSERT_TRUE (waitForLoader (*processor));
        EXPECT_EQ (currentOf (*processor), nullptr) << cleared;
        EXPECT_EQ (pathOf (*processor), juce::String()) << cleared;
        EXPECT_EQ (statusOf (*processor).message, juce::String());
    }

    // A sample that has gone: cleared, the error shown, and the path kept for the next save.
    const auto gone = folder.getChildFile ("moved away/gone.wav").getFullPathName();
    // Not waited for: the restore follows at once, and its request must win over the load that may
    // still be running.
    processor->requestSampleLoad (kick, false);
    restore (*processor, stateWithPath (gone));
    ASSERT_TRUE (waitForLoader (*processor));
    EXPECT_EQ (currentOf (*processor), nullptr);
    EXPECT_EQ (pathOf (*processor), gone);
    EXPECT_EQ (statusOf (*processor).message, "gone.wav" + notFound);
    EXPECT_TRUE (statusOf (*processor).isError);
    EXPECT_EQ (statusOf (*processor).name, juce::String());
    const auto saved = juce::parseXML (textOf (save (*processor)));
    EXPECT_EQ (saved->getStringAttribute ("samplePath"), gone);
}

TEST_F (ProcessorState, RestoreLeavesNothingToUndo)
{
    // Starts a transaction of its own for the edit, so there is one known step that the restore
    // must discard.
    processor->undoManager.beginNewTransaction ("edit");
    set (*processor, "smpLevel", -9.0f);
    // Writes the changed value into the tree now. Until that happens the undo manager knows
    // nothing of the edit, and canUndo could not be relied on.
    processor->flushParameterTree();
    ASSERT_TRUE (processor->undoManager.canUndo());

    // values the parameters cannot hold as written: a choice between two entries, out of range, off the grid
    restore (*processor, blockFor ("<PARAMETERS presetName=\"U\">"
                                   "<PARAM id=\"fxSweepMode\" value=\"2.4\"/>"
                                   "<PARAM id=\"smpLevel\" value=\"99\"/>"
                                   "<PARAM id=\"smpTune\" value=\"3.33333333333\"/>"
                                   "<PARAM id=\"smpReverse\" value=\"0.7\"/>"
                                   "</PARAMETERS>"));
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (processor->undoManager.canRedo());

    // the tree's own timer writes pending values through the undo manager; nothing may be pending
    (void) processor->apvts.copyState();
    EXPECT_FALSE (processor->undoManager.canUndo());
    // 99 is cut to the top of the range, 12, and 2.4 falls to the choice at index 2.
    EXPECT_FLOAT_EQ (valueOf (*processor, "smpLevel"), 12.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, "fxSweepMode"), 2.0f);
}

TEST_F (ProcessorState, ARestoredSoundIsComparedWithThePresetItCameFrom)
{
    set (*processor, "smpLevel", -6.0f);
    set (*processor, "fxHeatMix", 40.0f);
    // The baseline is taken here, after the two edits, so it differs from that of a fresh
    // processor and a restore that failed to bring it back would be noticed.
    processor->presetManager.markLoaded ("Tight Hat");
    const auto loaded = processor->presetManager.baseline;
    const auto unchanged = save (*processor);
    set (*processor, "smpTune", 5.0f); // an edit after the load: the restored sound stays "modified"
    const auto edited = save (*processor);

    // Both blocks must bring back the same baseline, even though the second has a different
    // smpTune: the baseline belongs to the preset, not to the sound as saved.
    for (const auto* block : { &unchanged, &edited })
    {
        auto next = std::make_unique<KobandAudioProcessor>();
        restore (*next, *block);
        EXPECT_EQ (next->presetManager.baseline, loaded);
        EXPECT_FALSE (next->apvts.state.hasProperty ("presetBaseline")) << "the live tree does not carry it";
        // Although the live tree lacks the baseline, saving again must write it out, or a second
        // save would lose it.
        EXPECT_EQ (save (*next), *block) << textOf (*block);
    }

    // A state without a baseline, or with one that does not fit the parameters, keeps the present one.
    const auto count = processor->getParameters().size();
    // One "1" for each parameter, separated by spaces: the right length, with each value at the
    // top of the 0 to 1 range.
    const juce::String ones = juce::String::repeatedString ("1 ", count).trimEnd();
    // In order: no baseline at all, too few values, one too many, then lists of the right length
    // whose first value is 2, nan, x or -0.1. ones.substring (1) drops just the first digit, so
    // the count stays right and a single bad value is the reason to refuse the list.
    for (const auto& stored : { juce::String(), juce::String ("0.5 0.5"), ones + " 1", "2" + ones.substring (1),
                                "nan" + ones.substring (1), "x" + ones.substring (1), ones.replaceFirstOccurrenceOf ("1", "-0.1") })
    {
        SCOPED_TRACE (stored.substring (0, 12));
        auto next = std::make_unique<KobandAudioProcessor>();
        const auto before = next->presetManager.baseline;
        auto text = stored.isEmpty() ? juce::String ("<PARAMETERS presetName=\"U\"/>")
                                     : "<PARAMETERS presetName=\"U\" presetBaseline=\"" + stored + "\"/>";
        restore (*next, blockFor (text));
        EXPECT_EQ (next->presetManager.baseline, before);
    }
    {
        // The counterpart to the refused lists: the same text unaltered is accepted, so those were
        // turned down for their one change.
        auto next = std::make_unique<KobandAudioProcessor>();
        restore (*next, blockFor ("<PARAMETERS presetName=\"U\" presetBaseline=\"" + ones + "\"/>"));
        EXPECT_EQ (next->presetManager.baseline, std::vector<float> ((size_t) count, 1.0f));
    }
}

TEST_F (ProcessorState, ValuesThatAreNotFiniteNeverReachAParameter)
{
    // Set away from the defaults, so the checks can tell a value that was kept from one that was
    // reset.
    set (*processor, "smpLevel", -3.0f);
    set (*processor, "smpDecay", 400.0f);
    const float tuneBefore = valueOf (*processor, "smpTune");
    const float attackBefore = valueOf (*processor, "smpAttack");

    // 1e39 is a finite double but lies beyond the largest float, about 3.4e38, so it turns
    // infinite on conversion. Testing the double alone would let it through.
    restore (*processor, blockFor ("<PARAMETERS presetName=\"N\">"
                                   "<PARAM id=\"smpLevel\" value=\"nan\"/>"
                                   "<PARAM id=\"smpTune\" value=\"inf\"/>"
                                   "<PARAM id=\"smpDecay\" value=\"-inf\"/>"
                                   "<PARAM id=\"smpAttack\" value=\"1e39\"/>"
                                   "<PARAM id=\"smpStart\" value=\"5\"/>"
                                   "</PARAMETERS>"));
    EXPECT_FLOAT_EQ (valueOf (*processor, "smpLevel"), -3.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, "smpTune"), tuneBefore);
    EXPECT_FLOAT_EQ (valueOf (*processor, "smpDecay"), 400.0f);
    EXPECT_FLOAT_EQ (valueOf (*processor, "smpAttack"), attackBefore);
    // A sound value in the same state is still applied; the bad ones are passed over one at a
    // time.
    EXPECT_FLOAT_EQ (valueOf (*processor, "smpStart"), 5.0f);
    for (auto* param : processor->getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (40);

    // The saved text is checked too, since a bad value left in the tree would come back with the
    // next restore.
    const auto saved = juce::parseXML (textOf (save (*processor)));
    for (auto* child : saved->getChildIterator())
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->getStringAttribute ("id");
}

TEST_F (ProcessorState, RestoreSupersedesTheDefaultPresetsSample)
{
    // A full second of audio, ten times the length of the other files here.
    const auto kick = writeWav (folder.getChildFile ("kick.wav"), 48000.0, 1, 48000, constant (0.5f));
    home.appFolder().createDirectory();
    juce::XmlElement preset ("KobandPreset");
    preset.setAttribute ("samplePath", kick.getFullPathName());
    auto* level = preset.createNewChildElement ("PARAM");
    level->setAttribute ("id", "smpLevel");
    level->setAttribute ("value", -2.0);
    ASSERT_TRUE (preset.writeTo (home.appFolder().getChildFile ("Default.xml")));

    auto withDefault = std::make_unique<KobandAudioProcessor>();
    // Shows that the constructor did read the default preset; without this the test could pass
    // with no preset sample ever requested.
    EXPECT_FLOAT_EQ (valueOf (*withDefault, "smpLevel"), -2.0f);
    // Restored without waiting for the loader, so the preset's sample may still be on its way. The
    // empty path is the later request and must win.
    restore (*withDefault, blockFor ("<PARAMETERS presetName=\"Saved\" samplePath=\"\"/>"));
    ASSERT_TRUE (waitForLoader (*withDefault));
    EXPECT_EQ (currentOf (*withDefault), nullptr);
    EXPECT_EQ (pathOf (*withDefault), juce::String());
    EXPECT_EQ (withDefault->apvts.state.getProperty ("presetName").toString(), "Saved");
}
