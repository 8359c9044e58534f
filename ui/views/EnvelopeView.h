#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/OneShotEnv.h"
#include "ui/look/Theme.h"
#include "ui/views/EnvelopePlot.h"
#include "ui/views/WaveformPreview.h"

class KobandAudioProcessor;

// One of the editor's two large layer panes. The user sees the layer's envelope as a glowing curve, mirrored
// about the centre line, over the layer's own offline-rendered waveform and the whole hit's faint outline, with
// a playhead that runs after every hit. Dragging a handle shapes the envelope (Ctrl five times finer); while the
// pointer is held at or past the plot's right edge the axis stretches and the value grows, up to its maximum (with
// Ctrl five times slower). A double-click returns a handle to its default, the wheel nudges its time. Layer A edits
// the synth's decay; layer B edits the sample's attack, decay with sustain, and length, and invites a dropped file.
class EnvelopeView : public juce::Component
{
public:
    enum Layer
    {
        layerA = 0, // the synth
        layerB = 1  // the sample
    };

    // One draggable point on the curve.
    struct Handle
    {
        const char* xParam = nullptr; // the parameter the handle's time sets
        const char* yParam = nullptr; // the parameter its height sets; null when it moves in time only
        float x = 0.0f;               // time, ms
        float y = 0.0f;               // level, 0..1
        float xFrac = 1.0f;           // the handle's time over its parameter's value (1 for the sample handles)
        int kind = 0;                 // 0 synth decay, 1 sample attack, 2 sample decay and sustain, 3 sample length
        const char* label = nullptr;  // the pill's title; null: the x parameter's name
    };

    static constexpr float hitRadius = 20.0f;
    static constexpr float tickMs = 100.0f / 3.0f; // one editor timer tick
    static constexpr int maxCurvePoints = 400;
    static constexpr int maxFitPasses = 40; // enough to widen the span from its least to its most by 1.18 a pass
    static constexpr int stretchRepeatMs = 30; // how often a pointer held at the right edge stretches the axis

    EnvelopeView (KobandAudioProcessor& processor, Layer layer, const WaveformPreview* shared);
    ~EnvelopeView() override;

    // Called by the editor's 33 ms timer: moves the playhead, renders the layer preview when needed, and
    // rebuilds and repaints when anything shown changed.
    void refresh();

    // Rebuilds spanMs, the curve and the handle positions. While a handle is dragged the span stays as it is.
    void buildCurve();
    // Places every handle except the dragged one from the parameters (and, for the synth decay, the curve).
    void updateHandlePositions();

    // The layer's envelope level at ms; writes the layer's nominal length to lengthMs.
    float rawEnvelopeAtMs (float ms, float& lengthMs) const;
    // Layer B's envelope from the parameter tree.
    koband::OneShotEnv adsrParams() const;
    // Layer B's end time: how long the loaded sample plays, or the envelope's own length without one.
    double adsrLengthMs (const koband::OneShotEnv& env) const;
    // Sets a parameter to a real value, clamped to its range. Opens no gesture of its own.
    void setParam (const char* id, float value) const;
    // True when a parameter set to a real value would stand at the top of its range (its steps rounded to).
    bool takesTopOfRange (const char* id, float value) const;

    // The handle whose screen position is within 20 px of a point (the earliest wins), or -1.
    int handleAt (juce::Point<float> position) const;
    // A handle's position in the component, from plotArea and spanMs.
    juce::Point<float> handleScreenPosition (const Handle& handle) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The empty plot: a dimmed centre line with "No sample loaded" or "silent".
    void drawSilentState (juce::Graphics& g, juce::Rectangle<float> plot) const;

    // What the pane shows, decided apart from the drawing.
    struct PillText
    {
        juce::String title, number, unit; // no title: no pill
    };
    PillText pillText (const Handle& handle) const;
    // Where each handle's value pill goes in a paint of the pane's current size, and its measured texts.
    struct Pill
    {
        int handle = -1;
        PillText text;
        juce::Rectangle<float> bounds;
        float titleWidth = 0.0f, numberWidth = 0.0f, unitWidth = 0.0f;
    };
    std::vector<Pill> placePills() const;
    // The fonts of a pill's title, number and unit.
    static juce::Font pillTitleFont();
    static juce::Font pillNumberFont();
    static juce::Font pillUnitFont();
    juce::String subtitle() const;   // the header's text after the layer's name
    juce::String silentText() const; // the empty plot's note
    float waveformAlpha() const;     // the layer waveform's opacity, from its weight in the A/B mix

    KobandAudioProcessor& processor;
    Layer layer;
    const WaveformPreview* shared;
    int lastHitCount = 0;
    int lastSharedGeneration = 0;
    uint64_t changeKey = 0;
    float playheadMs = 0.0f;
    float spanMs = 400.0f;
    bool playing = false;
    bool dragOver = false; // a file is dragged over the editor (set by the editor; layer B draws it)
    std::vector<juce::Point<float>> curve;
    std::vector<Handle> handles;
    int hoverHandle = -1;
    int dragHandle = -1;
    juce::Rectangle<float> plotArea; // stored by every paint; the mouse maps through it
    juce::Point<float> dragStartMouse;
    juce::Point<float> dragStartHandle;
    koband::envelopePlot::TimeDrag timeDrag; // the dragged handle's time parameter, from the press
    double stretchedAtMs = -1.0; // when the axis last stretched under a pointer held at the right edge; -1: not held there
    std::function<double()> stretchClock; // the time in ms that the stretch is timed by; unset: the system's clock
    WaveformPreview preview;
    int selectedHandle = 0;

private:
    // A parameter's raw value, looked up once; an id the tree lacks reads as the fallback.
    struct RawValue
    {
        const std::atomic<float>* value = nullptr;
        float get (float fallback = 0.0f) const noexcept { return value != nullptr ? value->load (std::memory_order_relaxed) : fallback; }
    };
    // The five parameters of a one-shot envelope: attack, decay, sustain (percent), length, release.
    using EnvelopeValues = std::array<RawValue, 5>;
    struct Values
    {
        RawValue decay, pitchBend, pitchBendLo, pitchBendHi, smpTune, smpStart, layerMix;
        EnvelopeValues sample, synth;
    };
    Values values;

    koband::OneShotEnv envelopeFrom (const EnvelopeValues& v) const;
    juce::RangedAudioParameter* parameter (const char* id) const;
    juce::ReferenceCountedObjectPtr<koband::SampleData> currentSample() const;
    const HueRamp& hue() const;
    void placeSampleHandle (Handle& handle) const;
    // The curve's points across the current span.
    void sampleCurve();

    // The layers that change only with the size, the time span, the previews, the A/B mix and the envelope's
    // curve (background, grid, the whole hit's outline, the layer's waveform and the envelope) are kept in an
    // image and drawn again only when one of those changed; the playhead, handles and texts are drawn over it
    // on every paint, so the playhead's run after a hit costs little.
    struct StaticKey
    {
        int width = 0, height = 0;
        float scale = 0.0f, spanMs = 0.0f, waveformAlpha = 0.0f;
        int sharedGeneration = -1, previewGeneration = -1;
        uint64_t curveHash = 0;
        bool sharedValid = false, previewValid = false, plotUsable = false, hasSample = false;
        bool operator== (const StaticKey& o) const noexcept;
    };
    juce::Image staticLayer;
    StaticKey staticKey;
    void paintStaticLayer (juce::Graphics& g, const koband::envelopePlot::Geometry& geo, bool plotUsable);
    void paintBackground (juce::Graphics& g, const koband::envelopePlot::Geometry& geo, bool plotUsable) const;

    void paintWholeHitOutline (juce::Graphics& g, const koband::envelopePlot::Geometry& geo) const;
    void paintLayerWaveform (juce::Graphics& g, const koband::envelopePlot::Geometry& geo) const;
    void paintEnvelope (juce::Graphics& g, const koband::envelopePlot::Geometry& geo) const;
    void paintPlayhead (juce::Graphics& g, const koband::envelopePlot::Geometry& geo) const;
    void paintHandles (juce::Graphics& g, const koband::envelopePlot::Geometry& geo) const;
    void paintPills (juce::Graphics& g, const koband::envelopePlot::Geometry& geo) const;
    std::vector<Pill> placePills (const koband::envelopePlot::Geometry& geo) const;
    void paintAxis (juce::Graphics& g, const koband::envelopePlot::Geometry& geo) const;
    void paintHeader (juce::Graphics& g, float w, float headerH) const;
    void paintDropInvitation (juce::Graphics& g, float w, float h) const;
    // How high, as a level, the envelope's line and the layer's waveform reach in each pixel column of the plot.
    std::vector<float> drawingProfile (const koband::envelopePlot::Geometry& geo) const;
    bool pillClearsDrawing (juce::Rectangle<float> pill, const koband::envelopePlot::Geometry& geo,
                            const std::vector<float>& profile) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeView)
};
