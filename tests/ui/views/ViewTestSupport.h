#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "plugin/PluginProcessor.h"
#include "tests/ui/look/PixelProbe.h"
#include "ui/views/EnvelopeView.h"
#include "ui/views/WaveformPreview.h"

// Helpers for the view tests: mouse events built by hand, a painted component, layer-B samples, and previews
// refreshed until their renders are shown.
namespace viewtest
{
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                                 int clicks = 1, juce::Point<float> downAt = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             downAt.x < 0.0f ? position : downAt, now, clicks, false);
}

inline juce::ModifierKeys ctrl() { return juce::ModifierKeys (juce::ModifierKeys::ctrlModifier); }

// The component painted on its own into a transparent image of its size.
inline juce::Image painted (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// A mono sample: seconds of decaying noise at a rate.
inline koband::SampleData::Ptr noiseSample (double seconds, double rate = 48000.0, float decayPerSecond = 6.0f)
{
    koband::SampleData::Ptr s = new koband::SampleData();
    s->sampleRate = rate;
    const int frames = (int) (seconds * rate);
    s->buffer.setSize (1, frames);
    juce::Random rng (7);
    for (int i = 0; i < frames; ++i)
        s->buffer.setSample (0, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.8f * std::exp (-decayPerSecond * (float) i / (float) rate));
    s->path = "/samples/noise.wav";
    return s;
}

// Refreshes a preview as the editor's ticks do until the render it starts is shown: one refresh starts it, a
// second one after it finished shows it. True when a new render was shown.
inline bool renderNow (WaveformPreview& preview, juce::AudioProcessorValueTreeState& apvts,
                       koband::SampleData::Ptr sample, juce::uint32 version)
{
    bool shown = preview.refresh (apvts, sample, version);
    if (preview.waitForRender())
        shown = preview.refresh (apvts, sample, version) || shown;
    return shown;
}

// A view's refresh, and when its preview started a render, a second one once the render finished, so the view
// shows it.
inline void refreshShown (EnvelopeView& view)
{
    view.refresh();
    if (view.preview.waitForRender())
        view.refresh();
}

inline void load (KobandAudioProcessor& p, koband::SampleData::Ptr sample, const juce::String& name = "noise.wav")
{
    p.publishSample (sample, sample != nullptr ? sample->path : juce::String(), { sample != nullptr ? name : juce::String(), {}, false });
}
} // namespace viewtest
