#include "ui/views/RenderToWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "plugin/PluginProcessor.h"
#include "presets/LegacyFolders.h"

namespace koband::renders
{
namespace
{
// Forwards to a stream it does not own and remembers whether any write or seek failed and how far the
// data reached. The WAV writer owns (and deletes) this proxy; the file stream itself stays ours, so its
// status and the file's size can be checked after the writer has finished the header.
class CheckedStream : public juce::OutputStream
{
public:
    struct Report
    {
        bool failed = false;
        juce::int64 end = 0;
    };

    CheckedStream (juce::OutputStream& target, Report& report) : target (target), report (report) {}

    void flush() override { target.flush(); }

    bool setPosition (juce::int64 position) override { return note (target.setPosition (position)); }

    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t numBytes) override { return note (target.write (data, numBytes)); }

    bool writeRepeatedByte (juce::uint8 byte, size_t numBytes) override
    {
        return note (target.writeRepeatedByte (byte, numBytes));
    }

private:
    bool note (bool ok)
    {
        report.failed = report.failed || ! ok;
        report.end = std::max (report.end, target.getPosition());
        return ok;
    }

    juce::OutputStream& target;
    Report& report;
};

// JUCE 7's form of the WAV writer for a stream and plain settings (no metadata). On success the writer owns
// the stream; on failure the stream is still the caller's.
std::unique_ptr<juce::AudioFormatWriter> makeWavWriter (juce::OutputStream* stream, double rate, int channels, int bits)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatWriter> (
        wav.createWriterFor (stream, rate, (unsigned int) channels, bits, {}, 0));
}

bool loud (float sample) noexcept { return std::abs (sample) > silenceThreshold; }
} // namespace

Lengths lengthsFor (double rate, int latency)
{
    return { latency + (int) (0.05 * rate), (int) (0.1 * rate), latency + (int) (12.0 * rate), (int) (0.003 * rate) };
}

juce::AudioBuffer<float> captureHit (const BlockRunner& runBlock, double rate, int latency)
{
    const auto lengths = lengthsFor (rate, latency);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::AudioBuffer<float> capture (2, lengths.capacity);
    capture.clear();

    int pos = 0, last = 0;
    while (pos < lengths.capacity)
    {
        const bool mayStillSound = runBlock (block);
        const int n = std::min (lengths.capacity - pos, blockSize);
        const auto* left = block.getReadPointer (0);
        const auto* right = block.getReadPointer (1);
        capture.copyFrom (0, pos, left, n);
        capture.copyFrom (1, pos, right, n);
        for (int k = 0; k < n; ++k)
            if (loud (left[k]) || loud (right[k]))
                last = pos + k;
        pos += n;

        if (pos > lengths.minimum && pos - last > lengths.silence && ! mayStillSound)
            break;
    }

    const int length = std::max (1, last - latency + 1);
    juce::AudioBuffer<float> hit (2, length);
    for (int ch = 0; ch < 2; ++ch)
        hit.copyFrom (ch, 0, capture, ch, latency, length);
    fadeOut (hit, lengths.fade);
    return hit;
}

void fadeOut (juce::AudioBuffer<float>& audio, int fadeLength)
{
    const int length = audio.getNumSamples();
    const int n = std::min (fadeLength, length);
    if (n <= 0)
        return;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* data = audio.getWritePointer (ch, length - n);
        for (int k = 0; k < n; ++k)
            data[k] *= 1.0f - (float) k / (float) n;
    }
}

juce::String fileNameFor (const juce::String& presetName)
{
    const auto stem = juce::String ("Plinq") + " - " + (presetName.isNotEmpty() ? presetName : juce::String ("Hit"));
    return juce::File::createLegalFileName (stem) + ".wav";
}

juce::File freeFileFor (const juce::File& folder, const juce::String& presetName)
{
    const auto name = fileNameFor (presetName);
    const auto file = folder.getChildFile (name);
    if (! file.exists())
        return file;
    return folder.getNonexistentChildFile (name.upToLastOccurrenceOf (".wav", false, false), ".wav", true);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    CheckedStream::Report report;
    bool ok = false;
    {
        juce::FileOutputStream out (file, 32768);
        if (! out.openedOk())
            return false;

        auto proxy = std::make_unique<CheckedStream> (out, report);
        if (auto writer = makeWavWriter (proxy.get(), rate, 2, 24))
        {
            proxy.release();
            ok = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            writer.reset(); // puts the header into the stream's buffer, then deletes the proxy
            // Seeking to the end writes the buffer out (without waiting for the disk, as flush() would);
            // a failed write shows in the stream's status.
            ok = ok && ! report.failed && out.setPosition (report.end) && out.getStatus().wasOk();
        }
    }

    // A short write (a full disk) can slip past the stream's own checks while its buffer is flushed on a
    // seek or on closing; the file's size shows it.
    ok = ok && file.getSize() == report.end;
    if (! ok)
        file.deleteFile();
    return ok;
}

FolderOpener& folderOpener()
{
    static FolderOpener opener = [] (const juce::File& folder) { (void) folder.startAsProcess(); };
    return opener;
}
} // namespace koband::renders

juce::File renderHitToWav (KobandAudioProcessor& live)
{
    using namespace koband::renders;

    const auto name = live.presetManager.currentName();
    const auto folder = koband::legacyFolders::migratedRendersFolder();
    if (! folder.createDirectory().wasOk())
        return {};

    const double liveRate = live.getSampleRate();
    const double rate = liveRate > 0.0 ? liveRate : fallbackRate;

    juce::AudioBuffer<float> hit;
    {
        // Its constructor may load "Default.xml" and queue that preset's sample; everything below overrides it.
        KobandAudioProcessor offline;
        offline.apvts.replaceState (live.apvts.copyState());

        koband::SampleData::Ptr sample;
        {
            const juce::ScopedLock sl (live.sampleMutex);
            sample = live.currentSample;
        }
        if (sample != nullptr)
        {
            // Voids every load the constructor queued before the live sample goes in, so none can publish
            // over it: a decode job checks its generation under the publish lock.
            const juce::ScopedLock publishing (offline.publishLock);
            ++offline.loadGeneration;
            offline.publishSample (sample, sample->path,
                                   { sample->path.fromLastOccurrenceOf ("/", false, false), {}, false });
        }
        else
        {
            offline.clearSample ({});
        }

        offline.soloMode = juce::jlimit (0, 2, live.soloMode.load());
        offline.bpmOverride = live.hostBpm.load();

        offline.setRateAndBufferSizeDetails (rate, blockSize);
        offline.prepareToPlay (rate, blockSize);
        const int latency = std::max (0, offline.getLatencySamples());

        juce::MidiBuffer midi;
        const BlockRunner run = [&offline, &midi] (juce::AudioBuffer<float>& block)
        {
            offline.processBlock (block, midi);
            return offline.canStillSound();
        };
        {
            juce::AudioBuffer<float> warmUp (2, blockSize);
            for (int i = 0; i < warmUpBlocks; ++i)
                run (warmUp);
        }
        // The live chain's echo time and reverb glide to a new setting over up to 150 ms, longer than the
        // warm-up: the hit starts with them where the live ones have long been.
        offline.fxChain.settle (offline.fxParams);

        offline.triggerVelocity = 1.0f;
        offline.triggerSolo = 0;
        offline.triggerPending = true;
        hit = captureHit (run, rate, latency);
    }

    const auto file = freeFileFor (folder, name);
    return writeWav (file, hit, rate) ? file : juce::File();
}

void openRendersFolder()
{
    const auto folder = koband::legacyFolders::migratedRendersFolder();
    (void) folder.createDirectory();
    if (folder.isDirectory())
        koband::renders::folderOpener() (folder);
}
