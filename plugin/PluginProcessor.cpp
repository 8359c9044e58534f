/*
 * The code plays a two-layer hit for each MIDI note-on or pending trigger and sends the mix
 * through the effect chain, the output guard and the meters. Each block first refreshes its
 * parameter records if something has moved, settles the tempo and adopts a newly published sample.
 * It then renders stretch by stretch between events, so that startNote changes the voices exactly
 * where a note falls. Control threads reach the audio thread through atomics and a sample slot
 * under a spin lock, which the audio thread only tries to take. prepareToPlay must come first,
 * because an empty layerBScratch makes processBlock return silence.
 */
#include "plugin/PluginProcessor.h"
#include "engine/PoolThreads.h"
#include "plugin/PluginEditor.h"
#include "engine/ParameterLayout.h"
#include "engine/ParamReaders.h"
#include "dsp/Random48.h"

KobandAudioProcessor::KobandAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "PARAMETERS", createParameterLayout()),
      presetManager (*this, apvts, &undoManager)
{
    varyGain.setCurrentAndTargetValue (1.0f);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            apvts.addParameterListener (ranged->paramID, this);

    std::optional<juce::File> presetSample;
    const auto defaultPreset = presetManager.appFolder.getChildFile ("Default.xml");
    if (defaultPreset.existsAsFile())
    {
        presetSample = presetManager.loadUserFile (defaultPreset, "Default");
        // Pending values must reach the tree before the history is cleared, or the start-up preset
        // could turn up later as a step the user can undo.
        flushParameterTree();
        undoManager.clearUndoHistory();
    }
    else
    {
        presetManager.markLoaded ("Init");
    }

    // Without a default preset the optional is empty, and the call leaves layer B as it is.
    applyPresetSample (presetSample);
}

KobandAudioProcessor::~KobandAudioProcessor()
{
    // A running decode job may still publish into this processor, so it finishes while every member exists;
    // then the pool's thread ends, waited for as long as it takes.
    loaderPool.removeAllJobs (true, -1);
    koband::endPoolThreads (loaderPool);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            apvts.removeParameterListener (ranged->paramID, this);
}

void KobandAudioProcessor::parameterChanged (const juce::String&, float)
{
    // The release pairs with the exchange in processBlock, which clears the flag before it reads
    // any value. A move that arrives during that reading sets the flag again, so the next block
    // picks it up.
    parametersMoved.store (true, std::memory_order_release);
}

juce::AudioProcessorValueTreeState::ParameterLayout KobandAudioProcessor::createParameterLayout()
{
    return koband::makeParameterLayout();
}

const juce::String KobandAudioProcessor::getName() const { return "Plinq"; }

void KobandAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hatDsp.prepare (sampleRate, samplesPerBlock);
    fxChain.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    voiceMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);

    sampleVoice.prepare (sampleRate);

    varyGain.reset (sampleRate, 0.002);
    varyGain.setCurrentAndTargetValue (1.0f);

    // The size is a chunk limit for layer B, not a limit on the block: renderSegment cuts longer
    // stretches into pieces of this size. A stated block of 64 gives 512 samples, one of 2048
    // gives 2048.
    layerBScratch.assign ((size_t) std::max (512, samplesPerBlock), 0.0f);
    outputGuard.prepare (sampleRate);
    chainRestAfterSamples = (int) std::ceil (2.0 * sampleRate);
    chainQuietMargin = (int) std::ceil (0.05 * sampleRate);
    wakeChain();
    setLatencySamples (0);
}

void KobandAudioProcessor::releaseResources() {}

double KobandAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KobandAudioProcessor::acceptsMidi() const { return true; }
bool KobandAudioProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* KobandAudioProcessor::createEditor() { return new KobandAudioProcessorEditor (*this); }
bool KobandAudioProcessor::hasEditor() const { return true; }
int KobandAudioProcessor::getNumPrograms() { return 1; }
int KobandAudioProcessor::getCurrentProgram() { return 0; }
void KobandAudioProcessor::setCurrentProgram (int) {}
const juce::String KobandAudioProcessor::getProgramName (int) { return {}; }
void KobandAudioProcessor::changeProgramName (int, const juce::String&) {}

bool KobandAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void KobandAudioProcessor::flushParameterTree()
{
    // copyState writes every parameter's pending value into the tree before copying it.
    (void) apvts.copyState();
}

// The optional has three cases: no value asks for nothing, a value with a path asks for that file,
// and a value with an empty path clears layer B, with the preset manager's fields supplying the
// reason to show.
std::shared_ptr<KobandAudioProcessor::SampleRequest> KobandAudioProcessor::applyPresetSample (const std::optional<juce::File>& file)
{
    if (! file.has_value())
        return {};

    // A preset that wants a sample it cannot have must not leave the previous preset's sample and path
    // in place: a later save would store that sample under this preset. So preset loads clear layer B
    // when their sample fails, and a file that is already known to be missing is cleared at once.
    if (file->getFullPathName().isNotEmpty())
    {
        if (file->existsAsFile())
            return requestSampleLoad (*file, true);
        return clearSample (file->getFileName() + " could not be found - it may have been moved or renamed.");
    }

    if (presetManager.sampleProblem.isNotEmpty())
        return clearSample (presetManager.sampleProblem);
    if (presetManager.missingContent.isEmpty())
        return clearSample ({});
    // Only the part after the last slash is shown, so "kits/a.wav" reads as "a.wav"; a name
    // without a slash is shown whole.
    return clearSample (presetManager.missingContent.fromLastOccurrenceOf ("/", false, false) + " is in the " + "Plinq"
                        + " sound library, which is not installed - "
                        + (presetManager.missingContentSilent ? "this preset needs it to sound."
                                                              : "the synth layer plays on its own."));
}

//==============================================================================
// Block processing

namespace
{
// Any solo value other than 1 or 2 leaves the weights as the parameters gave them. The weights are
// overwritten here, so leaving solo works only because the caller reads both records afresh first.
void applySolo (int solo, HatDsp::Params& voice, koband::SampleParams& sample) noexcept
{
    if (solo == 1)
    {
        voice.layerAWeight = 1.0f;
        sample.layerBWeight = 0.0f;
    }
    else if (solo == 2)
    {
        voice.layerAWeight = 0.0f;
        sample.layerBWeight = 1.0f;
    }
}

bool differs (float a, float b) noexcept { return ! (a == b); }
} // namespace

void KobandAudioProcessor::readVoiceAndSampleParams()
{
    readSoloMode = soloMode.load (std::memory_order_relaxed);
    // A solo that came with the current note outranks the editor's; 0 means the note has none.
    const int solo = noteSolo != 0 ? noteSolo : readSoloMode;

    voiceParams = koband::readVoiceParams (apvts, notePitchOffset);
    sampleParams = koband::readSampleParams (apvts);
    // The offset is added to a freshly read value, so repeated calls do not pile it up.
    sampleParams.pitchSt += notePitchOffset;
    applySolo (solo, voiceParams, sampleParams);
    hatDsp.setParams (voiceParams);
}

void KobandAudioProcessor::applySampleParamsToVoice (const koband::SampleParams& p)
{
    sampleVoice.setParams (p);
}

void KobandAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    // The records change only when a parameter (or the editor's solo) has moved since they were read.
    if (parametersMoved.exchange (false, std::memory_order_acq_rel)
        || soloMode.load (std::memory_order_relaxed) != readSoloMode)
    {
        wakeChain();
        readVoiceAndSampleParams();
        fxParams = koband::readFxParams (apvts);
        // The parameter's own tempo is kept apart, because fxParams.bpm is overwritten below by
        // the override or the host.
        readBpm = fxParams.bpm;
        fxExtraParams = koband::readFxExtraParams (apvts);

        if (auto* on = apvts.getRawParameterValue ("outClipOn"))
            guardParams.on = on->load (std::memory_order_relaxed) > 0.5f;
        if (auto* mode = apvts.getRawParameterValue ("outClipMode"))
            guardParams.mode = (int) mode->load (std::memory_order_relaxed);
    }
    // Each block starts again from the parameter's tempo; the host's replaces it, and a positive
    // override beats both. With an override of 120 and a host at 90 the effects run at 120.
    // Without this line, a host that stops reporting a tempo would leave its last one in force.
    fxParams.bpm = readBpm;

    const double overrideBpm = bpmOverride.load (std::memory_order_relaxed);
    if (overrideBpm > 0.0)
    {
        fxParams.bpm = overrideBpm;
    }
    else if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                fxParams.bpm = *bpm;
                hostBpm.store (*bpm, std::memory_order_relaxed);
            }
        }
    }

    if (chainResting && fxParams.bpm != chainRestBpm)
        wakeChain();

    // The audio thread must not wait for a publisher. If the lock is taken, the pending sample
    // stays flagged and a later block fetches it.
    if (sampleSwapLock.tryEnter())
    {
        if (pendingSampleReady)
        {
            audioSample = pendingSample;
            pendingSampleReady = false;
        }
        sampleSwapLock.exit();
    }

    // The voice holds a bare pointer while audioSample holds the reference, so the pointer must
    // follow before anything renders. The voice also stops, since a hit begun in the old sample
    // cannot carry on in the new one.
    if (sampleVoice.sample != audioSample.get())
    {
        sampleVoice.sample = audioSample.get();
        sampleVoice.active = false;
    }

    // The voice may still hold the copy with a shifted start that startNote made for the last hit;
    // this puts the plain record back.
    applySampleParamsToVoice (sampleParams);

    // An empty scratch means the processor was never prepared: there is nothing to render into.
    if (layerBScratch.empty())
    {
        buffer.clear();
        return;
    }

    // The exchange turns one request into one hit. Velocity and solo are plain fields read after
    // it, so they have to be written before the flag is set. Note 60 gives no key-tracking offset.
    if (triggerPending.exchange (false))
        startNote (triggerVelocity, 60, triggerSolo);

    int split = 0;
    for (const auto event : midi)
    {
        // With a note at 100 in a block of 512, samples 0 to 99 are rendered, the note starts, and
        // the remaining 412 follow after the loop. A position past the end is clamped to the
        // block's length, so that note is first heard in the next block. Events at the same
        // position start with nothing rendered between them.
        const int position = juce::jlimit (0, numSamples, event.samplePosition);
        if (position > split)
        {
            renderStretch (buffer, split, position - split);
            split = position;
        }

        const auto* data = event.data;
        // Note-ons count on every channel; one with velocity 0 means note-off in MIDI and is
        // ignored.
        if (event.numBytes >= 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0)
            startNote ((float) data[2] * (1.0f / 127.0f), data[1], 0);
    }

    if (numSamples > split)
        renderStretch (buffer, split, numSamples - split);
}

void KobandAudioProcessor::renderStretch (juce::AudioBuffer<float>& buffer, int start, int length)
{
    // The stretch refers to the host's memory without copying, so left and right show the voices
    // at the first meter and the finished output at the second.
    juce::AudioBuffer<float> stretch (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
    const auto* left = stretch.getNumChannels() > 0 ? stretch.getReadPointer (0) : nullptr;
    const auto* right = stretch.getNumChannels() > 1 ? stretch.getReadPointer (1) : nullptr;

    renderSegment (stretch);
    voiceMeter.process (left, right, length);

    const bool silentInput = stretch.getMagnitude (0, length) == 0.0f;
    if (! (chainResting && silentInput))
    {
        chainResting = false;
        fxChain.process (stretch, fxParams, fxExtraParams);
        if (silentInput && stretch.getMagnitude (0, length) < 1.0e-6f)
        {
            chainQuietSamples += length;
            // Quiet stretches add up until the longer limit is reached. At 48 kHz the base is
            // 96000 samples; a delay gap of 144000 plus the 2400 margin raises it to 146400. Any
            // sound in or out starts the count again.
            if (chainQuietSamples >= std::max (chainRestAfterSamples, chainQuietHold()))
            {
                chainResting = true;
                chainRestBpm = fxParams.bpm;
            }
        }
        else
        {
            chainQuietSamples = 0;
        }
    }
    outputGuard.process (stretch, guardParams);
    outputMeter.process (left, right, length);

    // The guard has silenced values that were not numbers. Whatever made them, no stage may keep them in
    // its state, or every later block would come out as silence: the chain starts again and layer B stops.
    if (outputGuard.nonFiniteSamples > 0)
    {
        fxChain.reset();
        sampleVoice.active = false;
    }
}

bool KobandAudioProcessor::canStillSound() const noexcept
{
    if (triggerPending.load (std::memory_order_relaxed) || hatDsp.isActive() || sampleVoice.active)
        return true;
    // This limit is the hold alone, without the two-second minimum, so an offline render can
    // finish well before the chain goes to rest.
    return ! chainResting && chainQuietSamples <= chainQuietHold();
}

void KobandAudioProcessor::startNote (float velocity, int note, int solo)
{
    const float h = apvts.getRawParameterValue ("vary")->load (std::memory_order_relaxed) / 100.0f;
    float pitchJitter = 0.0f, levelJitterDb = 0.0f, startJitterMs = 0.0f;
    if (h > 0.0f)
    {
        // The generator continues from the stored state, so the variations form one repeatable
        // sequence; with "vary" at 0 it does not advance.
        koband::Random48 rng (varyRandom);
        constexpr float below1 = 0x1.fffffcp-1f; // 0.9999999
        const float u1 = rng.next(), u2 = rng.next(), u3 = rng.next();
        varyRandom = rng.state;
        // At "vary" 50, h is 0.5, and a draw of 0.75 gives 0.5 * 0.5 * 0.35 = 0.0875 semitones.
        // The same draw would give 0.375 dB of level or 2.25 ms of start, which only ever moves
        // later.
        pitchJitter = (2.0f * std::min (u1, below1) - 1.0f) * h * 0.35f;
        levelJitterDb = (2.0f * std::min (u2, below1) - 1.0f) * h * 1.5f;
        startJitterMs = std::min (u3, below1) * h * 6.0f;
    }

    const bool keyTrack = apvts.getRawParameterValue ("keyTrack")->load (std::memory_order_relaxed) > 0.5f;
    // Note 72 gives +12 semitones; note 0 would give -60 and is held at -48.
    const float keyOffset = keyTrack ? (float) juce::jlimit (-48, 48, note - 60) : 0.0f;
    const float offset = keyOffset + pitchJitter;

    if (differs (offset, notePitchOffset) || solo != noteSolo)
    {
        // Both fields must be set before the records are read again, since that reading uses them.
        // They stay in force until another hit changes them, so a parameter move during the note
        // keeps its pitch and solo.
        notePitchOffset = offset;
        noteSolo = solo;
        readVoiceAndSampleParams();
        applySampleParamsToVoice (sampleParams);
    }

    if (startJitterMs > 0.0f)
    {
        auto jittered = sampleParams;
        jittered.startMs += startJitterMs;
        applySampleParamsToVoice (jittered);
    }

    const float g = levelJitterDb > -100.0f ? std::pow (10.0f, levelJitterDb / 20.0f) : 0.0f;
    varyGain.setTargetValue (g);

    hatDsp.noteOn (velocity);
    fxChain.noteHit (205.3f * std::pow (2.0f, (voiceParams.tuneSt + voiceParams.pitchSt) / 12.0f));
    sampleVoice.noteOn (velocity);
    hitCounter.fetch_add (1);
}

void KobandAudioProcessor::renderSegment (juce::AudioBuffer<float>& stretch)
{
    const int n = stretch.getNumSamples();
    // An empty scratch would make the chunk size 0, and the loop below would never advance.
    if (n < 1 || layerBScratch.empty())
        return;

    const int chunkSize = (int) layerBScratch.size();
    for (int offset = 0; offset < n; offset += chunkSize)
    {
        const int m = std::min (chunkSize, n - offset);
        juce::AudioBuffer<float> chunk (stretch.getArrayOfWritePointers(), stretch.getNumChannels(), offset, m);

        // The flag is taken before rendering because the voice may end inside this chunk, and its
        // last samples must still be mixed. An idle voice passes null instead of the scratch.
        const bool layerBActive = sampleVoice.active;
        sampleVoice.render (layerBScratch.data(), m);

        hatDsp.process (chunk, layerBActive ? layerBScratch.data() : nullptr);

        if (varyGain.isSmoothing() || varyGain.getTargetValue() != 1.0f)
        {
            for (int j = 0; j < m; ++j)
            {
                // The ramp advances once per sample, not once per channel, so all channels get the
                // same gain.
                const float g = varyGain.getNextValue();
                for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
                    chunk.getWritePointer (ch)[j] *= g;
            }
        }
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KobandAudioProcessor(); }
