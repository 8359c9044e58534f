/*
 * Drives the whole processor through prepareToPlay and processBlock, with notes arriving as MIDI
 * events. One test renders the same hit at two offsets on two fresh instances and compares the
 * results sample by sample. The other warms up a processor with non-default parameters, then
 * counts heap activity while notes and empty blocks alternate.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/AllocationGuard.h"
#include "support/TestHome.h"

#include <memory>
#include <vector>

// Layer A driven the way the host drives it: MIDI note-ons inside processBlock.
namespace
{
constexpr int blockSize = 512;
constexpr int numBlocks = 6;

// Renders numBlocks blocks with one note-on at the given offset of the first block; returns channel data.
std::vector<std::vector<float>> renderNoteAt (KobandAudioProcessor& processor, int offset)
{
    // Grows by one block per pass, so each channel ends with 6 x 512 = 3072 samples.
    std::vector<std::vector<float>> out (2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), offset);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }
    return out;
}

void setParameter (KobandAudioProcessor& processor, const char* id, float realValue)
{
    auto* p = processor.apvts.getParameter (id);
    // A fatal assertion returns from this helper only; the calling test carries on with that
    // parameter unchanged.
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (realValue));
}
} // namespace

TEST (HatDspInProcessor, NoteOnStartsTheHitAtItsExactSample)
{
    // Declared before the processors, so it is destroyed after them.
    testsupport::ScopedTestHome home;
    auto early = std::make_unique<KobandAudioProcessor>();
    auto late = std::make_unique<KobandAudioProcessor>();
    early->prepareToPlay (48000.0, blockSize);
    late->prepareToPlay (48000.0, blockSize);

    // Must stay below blockSize, because the event goes into the first block.
    const int offset = 100;
    const auto reference = renderNoteAt (*early, 0);
    const auto shifted = renderNoteAt (*late, offset);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& r = reference[(size_t) ch];
        const auto& s = shifted[(size_t) ch];
        for (int i = 0; i < offset; ++i)
            ASSERT_EQ (s[(size_t) i], 0.0f) << "before the note, sample " << i;
        EXPECT_NE (s[(size_t) offset], 0.0f);

        // From the note on, the late render is the early one moved by exactly the offset.
        float peak = 0.0f;
        for (float v : r)
            peak = std::max (peak, std::abs (v));
        // Rules out two silent renders matching, and keeps the relative tolerance below
        // meaningful.
        ASSERT_GT (peak, 0.01f);
        // Stops at the end of the shifted render, so 2972 samples are compared and the last 100 of
        // the reference have no partner.
        for (size_t i = 0; i + offset < s.size(); ++i)
            ASSERT_NEAR (s[i + offset], r[i], 1e-6f * peak) << "channel " << ch << " sample " << i;
    }
}

TEST (HatDspInProcessor, BlocksWithNotesDoNotAllocate)
{
    testsupport::ScopedTestHome home;
    auto processor = std::make_unique<KobandAudioProcessor>();
    setParameter (*processor, "stereoWidth", 70.0f);
    setParameter (*processor, "xmod", 40.0f);
    setParameter (*processor, "noiseRing", -60.0f);
    setParameter (*processor, "lowBand", 50.0f);
    setParameter (*processor, "holdLevel", 50.0f);
    setParameter (*processor, "toneReso", 60.0f);
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    // Both MIDI buffers are filled before the guard starts, since adding an event can allocate.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 37);
    juce::MidiBuffer empty;
    processor->processBlock (buffer, empty);

    testsupport::ScopedNoAllocation guard;
    // Blocks 0, 3 and 6 carry the note.
    for (int b = 0; b < 8; ++b)
        processor->processBlock (buffer, b % 3 == 0 ? midi : empty);
    EXPECT_EQ (guard.counts().allocations, 0);
    EXPECT_EQ (guard.counts().frees, 0);
}
