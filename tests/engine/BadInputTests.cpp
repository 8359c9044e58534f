// Every damaged or hostile input the instrument has met, fed through the path a user takes: dropped as a
// sample, loaded as a user preset, found as "Default.xml" at start, handed back as the saved state, left in the
// favourites or the presets folder. Each ends in its message or in sound, and the instrument plays on.
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "support/AllocationGuard.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "SampleTestSupport.h"
#include "AudioFileBytes.h"
#include <fcntl.h>
#include <unistd.h>
#include "SourceDir.h"

using namespace sampletest;

namespace
{
const juce::String decodeFailed = " could not be decoded - it is likely damaged.";

juce::File fixture (const juce::String& name)
{
    return juce::File (PLINQ_SOURCE_DIR).getChildFile ("tests/data/bad-inputs").getChildFile (name);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::MemoryBlock stateWith (const juce::String& xml)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String presetNaming (const juce::String& samplePath)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KobandPreset product=\"Plinq\" name=\"x\" samplePath=\""
           + samplePath + "\">\n  <PARAM id=\"tone\" value=\"77\"/>\n</KobandPreset>\n";
}

class BadInputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = home.folder.getChildFile ("drops");
        ASSERT_TRUE (folder.createDirectory());
        good = writeWav (folder.getChildFile ("good.wav"), 48000.0, 1, 4800, sine (220.0, 48000.0));
    }

    std::unique_ptr<KobandAudioProcessor> makeProcessor()
    {
        auto p = std::make_unique<KobandAudioProcessor>();
        p->prepareToPlay (48000.0, 512);
        return p;
    }

    // A hit with both layers, rendered for a while: it must sound, stay finite and stay under the guard.
    static void expectItPlays (KobandAudioProcessor& p)
    {
        testsupport::setReal (p, "layerMix", 50);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double energy = 0.0;
        for (int block = 0; block < 20; ++block)
        {
            midi.clear();
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x));
                    ASSERT_LE (std::abs (x), 1.0f);
                    energy += (double) x * x;
                }
            }
        }
        EXPECT_GT (energy, 1.0) << "the hit is heard";
    }

    float real (KobandAudioProcessor& p, const char* id)
    {
        auto* param = p.apvts.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    testsupport::ScopedTestHome home;
    juce::File folder, good;
};
} // namespace

TEST_F (BadInputs, DroppedSamplesEndInTheirMessageOrTheirSoundWhileTheInstrumentPlaysOn)
{
    // Every sample file that took an earlier build down or made it misbehave, and the shapes the fuzzers found
    // (kept as seeds), dropped on a playing instrument. Each ends in its own message, naming its real cause,
    // or in its sound (no message). A file the header walk refuses starts no decode; a decode that hangs would
    // meet a one-second processor limit, which no file here needs.
    const juce::String damaged = " has a damaged header or chunk and can't be read.";
    const auto deepXml = folder.getChildFile ("ixml-40000-deep.wav");
    {
        std::string nested;
        for (int i = 0; i < 40000; ++i)
            nested += "<a>";
        const auto bytes = audiobytes::wave (audiobytes::Bytes().chunk ("fmt ", audiobytes::fmt (1, 16))
                                                 .chunk ("iXML", audiobytes::Bytes().text (nested))
                                                 .chunk ("data", audiobytes::data (400)));
        ASSERT_TRUE (deepXml.replaceWithData (bytes.out.data(), bytes.out.size()));
    }
    // The unknown AIFC version of 15 with float frames: played from byte 0, the header read as values far
    // beyond any audio level.
    const auto floatVersion = folder.getChildFile ("fver-unknown-float.aif");
    {
        audiobytes::Bytes sound;
        sound.be32 (0).be32 (0);
        for (int i = 0; i < 100; ++i)
        {
            const float v = 0.5f * (float) std::sin (0.2 * i);
            juce::uint32 bits;
            std::memcpy (&bits, &v, 4);
            sound.be32 (bits);
        }
        audiobytes::Bytes chunks;
        chunks.chunkBE ("COMM", audiobytes::Bytes (audiobytes::comm (1, 100, 32)).id ("fl32").zeros (2))
            .chunkBE ("FVER", audiobytes::Bytes().be32 (1)).chunkBE ("SSND", sound);
        const auto bytes = audiobytes::Bytes().id ("FORM").be32 (4 + (juce::uint32) chunks.out.size()).id ("AIFC").raw (chunks);
        ASSERT_TRUE (floatVersion.replaceWithData (bytes.out.data(), bytes.out.size()));
    }
    // 80 "LIST" chunks of 4095 empty entries (2.6 MB): each entry a chunk the header walk visits.
    const auto lists = folder.getChildFile ("list-80x4095.wav");
    {
        const auto bytes = audiobytes::listBomb (80, 4095);
        ASSERT_TRUE (lists.replaceWithData (bytes.out.data(), bytes.out.size()));
    }
    // 300,000 empty "JUNK" chunks (2.4 MB) before the sound data: alone, JUCE's reader ends its walk at the first.
    const auto emptyChunks = folder.getChildFile ("junk-300000-empty.wav");
    {
        audiobytes::Bytes chunks, pcm;
        chunks.chunk ("fmt ", audiobytes::fmt (1, 16));
        for (int i = 0; i < 300000; ++i)
            chunks.chunk ("JUNK", {});
        for (int i = 0; i < 4410; ++i)
            pcm.le16 ((int) (12000.0 * std::sin (0.05 * i)));
        const auto bytes = audiobytes::wave (chunks.chunk ("data", pcm));
        ASSERT_TRUE (emptyChunks.replaceWithData (bytes.out.data(), bytes.out.size()));
    }
    // Fixture 21 with the largest count the reader takes as positive: it plays what the sound data holds.
    const auto largestCount = folder.getChildFile ("aiff-numframes-7fffffff.aif");
    {
        auto bytes = bytesOf (fixture ("21-aiff-numframes-ffffffff.aif"));
        static_cast<char*> (bytes.getData())[22] = 0x7f;
        ASSERT_TRUE (largestCount.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    auto seed = [] (const char* name)
    {
        return juce::File (PLINQ_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/audio_wav").getChildFile (name);
    };

    struct Case
    {
        juce::File file;
        juce::String error;  // after the file's name; empty: the sample loads
        bool decoded;        // a decode child started
        juce::String notice; // what the slot says of a sample that loads
        int frames = -1;     // the frames a sample that loads holds, where a row says
    };
    const Case cases[] = {
        { fixture ("03-aiff-div0.aif"), damaged, false },       // zero bits per sample: the reader divided by zero
        { fixture ("03-aiff-div0-4bit.aif"), damaged, false },  // 4 bits: zero bytes per frame
        { fixture ("04-libvorbis-div0.ogg"), decodeFailed, true }, // libvorbis divides by zero: the child dies
        { fixture ("05-wav-cue-bomb-16MiB.wav"), damaged, false },  // a cue chunk claiming 16 MiB in a 24-byte file
        { fixture ("05-wav-smpl-bomb-16MiB.wav"), damaged, false }, // a smpl chunk claiming 16 MiB of loops
        { fixture ("06-nan-float.wav"), " holds sample values that are not numbers.", true },
#if PLINQ_HAVE_FFMPEG
        { fixture ("06-nan-from-mp3.mp3"), " isn't a readable MP3 file - its header is missing or damaged.", true },
#else
        { fixture ("06-nan-from-mp3.mp3"), " holds sample values that are not numbers.", true },
#endif
        { fixture ("08-mpeg2-22kHz-valid.mp3"), {}, true },
        { fixture ("10-aiff-no-ssnd-header-as-audio.aif"), " contains no audio.", false },
        // Metadata is hidden from JUCE's reader, so its XML parser never meets a processing instruction after
        // the prolog, a character cut at the chunk's end or 40000 nested elements; the sound loads.
        { fixture ("11-wav-ixml-pi-hang.wav"), {}, true },
        { seed ("axml-pi.wav"), {}, true },
        { seed ("ixml-cut-utf8.wav"), {}, true },
        { deepXml, {}, true },
        // A stated end before the first chunk's header ends (or a negative RF64 data size) hid chunks that the
        // reader reads.
        { fixture ("12-wav-riff-size-hides-smpl-bomb.wav"), damaged, false },
        { seed ("riff-size-hides-cue.wav"), damaged, false },
        { seed ("rf64-negative-data-size.wav"), damaged, false },
        { seed ("float-near-max.wav"), " holds sample values far beyond any audio level.", true },
        // An empty sound data chunk before a common chunk that claims 300 frames: the next chunks played as sound.
        { fixture ("13-aiff-ssnd-before-comm.aif"), " contains no audio.", false },
        // A chunk header cut off after the sound read as an empty sound data chunk.
        { fixture ("14-wav-trailing-chunk-id.wav"), {}, true },
        // A version chunk of an unknown version stopped the reader before the sound data.
        { fixture ("15-aiff-fver-unknown-version.aif"), {}, true },
        { floatVersion, {}, true },
        { lists, {}, true },
        { emptyChunks, {}, true },
        // A count or format that no file has: a damaged header, however much sound data follows.
        { fixture ("21-aiff-numframes-ffffffff.aif"), damaged, false }, // the reader took the count as negative
        { fixture ("22-wav-zero-channels.wav"), damaged, false },
        { largestCount, {}, true, {}, 66150 },
#if PLINQ_HAVE_FFMPEG
        // A VBR MP3 without a Xing header: the length FFmpeg estimates from its bit rate fell short of its end.
        { fixture ("16-mp3-vbr-no-xing-header.mp3"), {}, true, {}, 133632 },
#endif
        // Two links of different channel counts, each read with its own (two of 132300 frames, as their pages
        // give them).
        { fixture ("17-ogg-chained-stereo-then-mono.ogg"), {}, true, {}, 264600 },
        // A metadata block that runs past the file's end; the frames that follow hold fewer channels than the
        // stream information, and JUCE's reader read past its buffers on them.
        { fixture ("18-flac-frame-channels-differ.flac"),
          " isn't a readable FLAC file - its header is missing or damaged.", true },
        // Frames that fail their checksum from frame 36864 on: the sound before them, and what became of the rest.
        { fixture ("19-flac-corrupt-frames.flac"), {}, true,
          "Damaged after 0.84 s - only the sound before that plays.", 36864 },
#if PLINQ_HAVE_FFMPEG
        // Flipped bytes: FFmpeg's decoder refuses the frame after them (the frame before goes too, as the damage
        // began in it); they played as garbage up to +25 dBFS.
        { fixture ("20-mp3-corrupt-frames.mp3"), {}, true,
          "Damaged after 0.71 s - only the sound before that plays.", 31151 },
#endif
    };

    auto processor = makeProcessor();
    int starts = 0;
    processor->decodeOptions.limits.cpuSeconds = 1;
    processor->decodeOptions.onStarted = [&] (pid_t) { ++starts; };
    processor->requestSampleLoad (good, false);
    ASSERT_TRUE (waitForLoader (*processor));

    for (const auto& c : cases)
    {
        const auto name = c.file.getFileName();
        ASSERT_TRUE (c.file.existsAsFile()) << name;
        const auto before = currentOf (*processor);
        starts = 0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor->requestSampleLoad (c.file, false);
        ASSERT_TRUE (waitForLoader (*processor)) << name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 20000.0) << name << " must not hang the loader";
        EXPECT_EQ (starts, c.decoded ? 1 : 0) << name;

        const auto status = statusOf (*processor);
        if (c.error.isEmpty())
        {
            EXPECT_EQ (status.message, c.notice) << name;
            EXPECT_FALSE (status.isError) << name;
            EXPECT_EQ (status.name, name);
            ASSERT_NE (currentOf (*processor), before) << name << " loads";
            if (c.frames >= 0)
                EXPECT_EQ (currentOf (*processor)->buffer.getNumSamples(), c.frames) << name;
        }
        else
        {
            EXPECT_EQ (status.message, name + c.error);
            EXPECT_TRUE (status.isError) << name;
            EXPECT_EQ (currentOf (*processor), before) << name << ": the previous sample stays";
        }
        expectItPlays (*processor);
    }
}

TEST_F (BadInputs, Mp3AtEveryRateAndDamagedFramesStayFinite)
{
    auto processor = makeProcessor();

    // MPEG-2 at 22.05 kHz: 576 samples a frame, which JUCE's own reader got wrong and refused.
    processor->requestSampleLoad (fixture ("08-mpeg2-22kHz-valid.mp3"), false);
    ASSERT_TRUE (waitForLoader (*processor));
    const auto mp3 = currentOf (*processor);
    ASSERT_NE (mp3, nullptr) << statusOf (*processor).message;
    EXPECT_EQ (mp3->sampleRate, 22050.0);
    EXPECT_GT (mp3->buffer.getNumSamples(), 1000);
    EXPECT_GT (mp3->buffer.getMagnitude (0, 0, mp3->buffer.getNumSamples()), 0.01f);
    EXPECT_FALSE (statusOf (*processor).isError);

    // A damaged frame: decoded to numbers, or refused; never a value that is not one.
    processor->requestSampleLoad (fixture ("06-nan-from-mp3.mp3"), false);
    ASSERT_TRUE (waitForLoader (*processor));
    const auto damaged = currentOf (*processor);
    if (damaged != mp3)
    {
        for (int i = 0; i < damaged->buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (damaged->buffer.getSample (0, i)));
    }
    else
    {
        EXPECT_TRUE (statusOf (*processor).isError);
        EXPECT_TRUE (statusOf (*processor).message.startsWith ("06-nan-from-mp3.mp3 "));
    }
    expectItPlays (*processor);
}

TEST_F (BadInputs, PresetFilesAreRefusedAsUserPresetsAndAsTheDefault)
{
    std::string deep = "<KobandPreset>";
    for (int i = 0; i < 40000; ++i)
        deep += "<a>";
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE KobandPreset [<!ENTITY a \"aaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]><KobandPreset name=\"&d;&d;&d;&d;\"/>";
    const std::pair<juce::String, juce::MemoryBlock> cases[] = {
        { "pi-hang", bytesOf (fixture ("01-xml-pi-hang.preset.xml")) },   // the reader looped forever
        { "overread", bytesOf (fixture ("02-utf8-overread.preset.xml")) }, // the reader read past its buffer
        { "deep", juce::MemoryBlock (deep.data(), deep.size()) },           // the reader overflowed the stack
        { "laughs", juce::MemoryBlock (laughs.data(), laughs.size()) },     // entities expanding without end
    };

    for (const auto& [name, bytes] : cases)
    {
        // As a user preset: nothing applied, no undo step.
        {
            auto processor = makeProcessor();
            testsupport::setReal (*processor, "tone", 12);
            processor->flushParameterTree();
            processor->undoManager.clearUndoHistory();
            const auto file = processor->presetManager.presetsFolder.getChildFile (name + ".xml");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            EXPECT_FALSE (processor->presetManager.loadUserFile (file, name).has_value()) << name;
            EXPECT_EQ (real (*processor, "tone"), 12.0f) << name;
            processor->flushParameterTree();
            EXPECT_FALSE (processor->undoManager.canUndo()) << name;
            expectItPlays (*processor);
        }

        // As "Default.xml": the instrument starts as if there were none.
        {
            const auto defaultFile = home.appFolder().getChildFile ("Default.xml");
            ASSERT_TRUE (defaultFile.getParentDirectory().createDirectory());
            ASSERT_TRUE (defaultFile.replaceWithData (bytes.getData(), bytes.getSize()));
            auto processor = makeProcessor();
            EXPECT_EQ (processor->presetManager.currentName(), "Init") << name;
            EXPECT_EQ (processor->apvts.getParameter ("tone")->getValue(), processor->apvts.getParameter ("tone")->getDefaultValue());
            expectItPlays (*processor);
            defaultFile.deleteFile();
        }
    }
}

TEST_F (BadInputs, StatesThatCannotBeReadAreIgnored)
{
    auto processor = makeProcessor();
    testsupport::setReal (*processor, "tone", 33);
    juce::MemoryBlock before, after;
    processor->getStateInformation (before);

    for (const auto* name : { "01-xml-pi-hang.state.bin", "02-utf8-overread.state.bin" })
    {
        const auto bytes = bytesOf (fixture (name));
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        processor->getStateInformation (after);
        EXPECT_EQ (after, before) << name;
    }
    expectItPlays (*processor);
}

TEST_F (BadInputs, ACrashingSampleNamedAtStartCannotStopTheInstrument)
{
    const auto crashing = folder.getChildFile ("crash.ogg");
    ASSERT_TRUE (fixture ("04-libvorbis-div0.ogg").copyFileTo (crashing));

    // Named by the restored state: the sample is cleared, the path kept, the error shown.
    {
        auto processor = makeProcessor();
        const auto state = stateWith ("<PARAMETERS samplePath=\"" + crashing.getFullPathName() + "\"/>");
        processor->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitForLoader (*processor));
        EXPECT_EQ (currentOf (*processor), nullptr);
        EXPECT_EQ (pathOf (*processor), crashing.getFullPathName());
        EXPECT_EQ (statusOf (*processor).message, "crash.ogg" + decodeFailed);
        expectItPlays (*processor);
    }

    // Named by "Default.xml": the preset's values apply and the instrument starts.
    {
        const auto defaultFile = home.appFolder().getChildFile ("Default.xml");
        ASSERT_TRUE (defaultFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (defaultFile.replaceWithText (presetNaming (crashing.getFullPathName())));
        auto processor = makeProcessor();
        ASSERT_TRUE (waitForLoader (*processor));
        EXPECT_EQ (real (*processor, "tone"), 77.0f);
        EXPECT_EQ (statusOf (*processor).message, "crash.ogg" + decodeFailed);
        expectItPlays (*processor);
    }
}

TEST_F (BadInputs, NonFiniteSoundNeverLeavesAndNoStageStaysPoisoned)
{
    struct Mode
    {
        const char* what;
        float on, mode;
    };
    for (const auto& m : { Mode { "Clip", 1, 0 }, Mode { "Limit", 1, 1 }, Mode { "guard off", 0, 0 } })
    {
        auto processor = makeProcessor();
        juce::Random rng (22);
        testsupport::allStagesOn (*processor, rng);
        testsupport::setReal (*processor, "outClipOn", m.on);
        testsupport::setReal (*processor, "outClipMode", m.mode);
        testsupport::setReal (*processor, "layerMix", 100);
        testsupport::setReal (*processor, "vary", 0);

        // A sample holding values that are not numbers, put in place the way the render installs one, past
        // the loader's own check.
        koband::SampleData::Ptr poisoned (new koband::SampleData());
        poisoned->buffer.setSize (1, 4800);
        for (int i = 0; i < 4800; ++i)
            poisoned->buffer.setSample (0, i, i % 7 == 3 ? std::numeric_limits<float>::quiet_NaN()
                                                         : (i % 11 == 5 ? std::numeric_limits<float>::infinity() : 0.3f));
        poisoned->sampleRate = 48000.0;
        processor->publishSample (poisoned, "/poisoned.wav", {});

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer hit, none;
        hit.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 120), 0);
        processor->processBlock (buffer, hit);

        testsupport::AllocationCounts counts;
        {
            testsupport::ScopedNoAllocation guard;
            for (int block = 0; block < 30; ++block)
            {
                processor->processBlock (buffer, block % 10 == 0 ? hit : none);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << m.what;
            }
            counts = guard.counts();
        }
        EXPECT_EQ (counts.allocations + counts.frees + counts.locks, 0) << m.what << ": recovery stays real-time safe";
        EXPECT_TRUE (std::isfinite (processor->voiceMeter.rmsL.load()) && std::isfinite (processor->outputMeter.peakL.load()));

        // A clean sample afterwards sounds: nothing kept a value that is not a number.
        koband::SampleData::Ptr clean (new koband::SampleData());
        clean->buffer.setSize (1, 4800);
        for (int i = 0; i < 4800; ++i)
            clean->buffer.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));
        clean->sampleRate = 48000.0;
        processor->publishSample (clean, "/clean.wav", {});
        double energy = 0.0;
        float lowest = 1.0f, highest = -1.0f;
        for (int block = 0; block < 20; ++block)
        {
            processor->processBlock (buffer, block == 0 ? hit : none);
            for (int i = 0; i < 512; ++i)
            {
                const float x = buffer.getSample (0, i);
                ASSERT_TRUE (std::isfinite (x)) << m.what;
                energy += (double) x * x;
                lowest = std::min (lowest, x);
                highest = std::max (highest, x);
            }
        }
        EXPECT_GT (energy, 1.0) << m.what;
        EXPECT_LT (lowest, highest - 0.01f) << m.what << ": not stuck at one value";
    }
}

TEST_F (BadInputs, FavouritesThatCannotBeReadAreNeitherShownNorReplaced)
{
    const std::string longLine (5000, 'x');
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* names;
        bool rewritten; // toggling a favourite may replace the file
    };
    const Case cases[] = {
        { "plain", "A\r\nB", "A|B", true },
        { "byte-order mark, blank lines", "\xef\xbb\xbf" "A\n\n   \r\n B ", "A| B ", true },
        { "a very long line", longLine + "\r\nB", "B", true },
        { "binary", std::string ("\x7f" "ELF\0\0\x01\x02", 8), "", false },
        { "not UTF-8", "Caf\xe9\r\nB", "", false },
        { "larger than any list", std::string ((1 << 20) + 1, 'y'), "", false },
    };
    for (const auto& c : cases)
    {
        const auto file = home.appFolder().getChildFile ("Favourites.txt");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        auto processor = makeProcessor();
        EXPECT_EQ (processor->presetManager.favourites().joinIntoString ("|"), c.names) << c.what;

        processor->presetManager.toggleFavourite ("New");
        const auto now = bytesOf (file);
        const bool unchanged = now.getSize() == c.bytes.size() && std::memcmp (now.getData(), c.bytes.data(), c.bytes.size()) == 0;
        EXPECT_EQ (! unchanged, c.rewritten) << c.what;
    }
}

TEST_F (BadInputs, PresetFileNamesThatAreNotUtf8AreLeftOut)
{
    auto processor = makeProcessor();
    auto& presets = processor->presetManager;
    ASSERT_TRUE (presets.presetsFolder.createDirectory());
    const auto base = presets.presetsFolder.getFullPathName().toStdString() + "/";
    for (const std::string name : { "bad\xff.xml", "overlong\xc0\x80.xml", "~Tilde.xml", "Good.xml" })
    {
        const int fd = ::open ((base + name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE (fd, 0);
        const auto text = presetNaming ("").toStdString();
        ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
        ::close (fd);
    }

    juce::StringArray users;
    for (const auto& entry : presets.entries())
        if (! entry.factory)
            users.add (entry.name);
    EXPECT_EQ (users.joinIntoString ("|"), "Good|~Tilde");

    // "~Tilde" is the file in the presets folder, not a path into a home folder.
    for (const auto& entry : presets.entries())
        if (entry.name == "~Tilde")
            EXPECT_TRUE (presets.apply (entry).has_value());
    EXPECT_EQ (real (*processor, "tone"), 77.0f);
}

TEST_F (BadInputs, RestoredValuesAreSavedAsTheirParametersHoldThem)
{
    auto processor = makeProcessor();
    const auto state = stateWith ("<PARAMETERS presetName=\"x\"><PARAM id=\"fxHeatMix\" value=\"20000.0\"/>"
                                  "<PARAM id=\"fxHeatMode\" value=\"2.7\"/><PARAM id=\"tone\" value=\"1e999\"/>"
                                  "<PARAM id=\"decay\"/></PARAMETERS>");
    processor->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock first, second;
    processor->getStateInformation (first);
    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) first.getData() + 8, (int) first.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    auto valueOf = [&] (const char* id)
    {
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return child->getStringAttribute ("value");
        return juce::String ("(absent)");
    };
    EXPECT_EQ (valueOf ("fxHeatMix"), "100.0");
    EXPECT_EQ (valueOf ("fxHeatMode"), "3.0");
    EXPECT_EQ (valueOf ("decay").getFloatValue(), real (*processor, "decay"));
    EXPECT_NE (valueOf ("tone"), "(absent)");
    EXPECT_NE (valueOf ("smpDecay"), "(absent)") << "a parameter the state left out is saved with its value";

    processor->setStateInformation (first.getData(), (int) first.getSize());
    processor->getStateInformation (second);
    EXPECT_EQ (first, second);
}
