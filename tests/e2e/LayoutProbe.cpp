// Prints where the parts of the editor window lie, as JSON, for the end-to-end run that clicks them in the
// running application: it builds the processor and the editor without a display, gives the editor the size the
// window has (or the first size for a screen) and reads the components' bounds in the editor's coordinates.
//
//   PlinqLayoutProbe --screen 1600x1000     the first size for that screen, and the layout at that size
//   PlinqLayoutProbe --size 1280x860        the layout at that size

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "ui/editor/WindowLayout.h"
#include "ui/look/Theme.h"
#include "ui/views/EnvelopePlot.h"

#include <cmath>
#include <iostream>

namespace
{
bool parseSize (const juce::String& text, int& w, int& h)
{
    const auto x = text.indexOfChar ('x');
    if (x <= 0)
        return false;
    w = text.substring (0, x).getIntValue();
    h = text.substring (x + 1).getIntValue();
    return w > 0 && h > 0;
}

juce::var rect (juce::Rectangle<int> r)
{
    juce::Array<juce::var> values { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    return values;
}

juce::var rect (juce::Rectangle<float> r) { return rect (r.getSmallestIntegerContainer()); }

// The parts of the SOUND / FX switch, found by asking the strip which segment each column belongs to.
juce::Array<juce::var> switchSegments (const koband::FxBar& bar)
{
    const auto layout = bar.computeLayout();
    const float y = layout.segments.getCentreY();
    juce::Array<juce::var> segments;
    for (int index = 0;; ++index)
    {
        int first = -1, last = -1;
        for (int x = (int) layout.segments.getX() - 2; x <= (int) layout.segments.getRight() + 2; ++x)
        {
            const auto hit = bar.hitTestParts ({ (float) x + 0.5f, y });
            if (hit.kind == koband::FxBar::Hit::segment && hit.index == index)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            break;
        segments.add (rect (juce::Rectangle<int> (first, (int) layout.segments.getY(), last - first + 1,
                                                  (int) layout.segments.getHeight())
                            + bar.getPosition()));
    }
    return segments;
}
} // namespace

int main (int argc, char** argv)
{
    int width = 0, height = 0;
    juce::String screen;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag (argv[i]), value (argv[i + 1]);
        if (flag == "--size")
            parseSize (value, width, height);
        else if (flag == "--screen")
            screen = value;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::DynamicObject::Ptr out = new juce::DynamicObject();

    int sw = 0, sh = 0;
    if (screen.isNotEmpty() && parseSize (screen, sw, sh))
    {
        const auto first = koband::editor::initialEditorSize (juce::Rectangle<double> (0.0, 0.0, sw, sh));
        out->setProperty ("initialSize", juce::Array<juce::var> { first.x, first.y });
        if (width == 0)
        {
            width = first.x;
            height = first.y;
        }
    }
    if (width <= 0 || height <= 0)
    {
        std::cerr << "usage: PlinqLayoutProbe (--screen WxH | --size WxH)\n";
        return 2;
    }

    int status = 0;
    {
        KobandAudioProcessor processor;
        KobandAudioProcessorEditor editor (processor);
        editor.setSize (width, height);

        out->setProperty ("size", juce::Array<juce::var> { editor.getWidth(), editor.getHeight() });
        out->setProperty ("header", rect (editor.headerArea));
        out->setProperty ("wordmark", rect (editor.wordmarkArea));
        out->setProperty ("presetBar", rect (editor.presetBar.getBounds()));
        for (const auto& reg : editor.presetBar.regions)
        {
            const char* name = nullptr;
            switch (reg.region)
            {
                case PresetBar::Region::prev: name = "prev"; break;
                case PresetBar::Region::next: name = "next"; break;
                case PresetBar::Region::browse: name = "presetName"; break;
                case PresetBar::Region::dice: name = "dice"; break;
                case PresetBar::Region::save: name = "save"; break;
                case PresetBar::Region::soloA: name = "soloA"; break;
                default: break;
            }
            if (name != nullptr)
                out->setProperty (name, rect (reg.bounds + editor.presetBar.getPosition()));
        }
        out->setProperty ("sampleSlot", rect (editor.sampleSlot.getBounds()));
        // The colour of the slot's text when it says why a sample could not be loaded.
        const auto warn = Theme::meterWarn;
        out->setProperty ("sampleSlotErrorInk", juce::Array<juce::var> { (int) warn.getRed(), (int) warn.getGreen(), (int) warn.getBlue() });
        out->setProperty ("dragOut", rect (editor.dragOut.getBounds()));
        out->setProperty ("padA", rect (editor.padA.getBounds()));
        out->setProperty ("padB", rect (editor.padB.getBounds()));
        out->setProperty ("envelopeA", rect (editor.envelopeA.getBounds()));

        // Layer A's decay handle as the app first shows it (the pane's preview rendered, as at the first refresh),
        // its plot, and the colour its knob is filled with: the run drags it and finds it in screenshots.
        {
            auto& pane = editor.envelopeA;
            editor.timerCallback();
            for (auto* preview : { &editor.wholeHitPreview, &editor.envelopeA.preview, &editor.envelopeB.preview })
                preview->waitForRender();
            editor.timerCallback();
            const auto geo = koband::envelopePlot::Geometry::make ((float) pane.getWidth(), (float) pane.getHeight(), pane.spanMs);
            const auto& handle = pane.handles.front();
            const auto at = pane.getPosition().toFloat() + juce::Point<float> (geo.xAt (handle.x), geo.upperY (handle.y));
            out->setProperty ("envelopeAPlot", rect (geo.plot + pane.getPosition().toFloat()));
            out->setProperty ("decayHandleA", juce::Array<juce::var> { at.x, at.y });
            const auto fill = Theme::signature.mid;
            out->setProperty ("decayHandleFill", juce::Array<juce::var> { (int) fill.getRed(), (int) fill.getGreen(), (int) fill.getBlue() });
        }
        out->setProperty ("envelopeB", rect (editor.envelopeB.getBounds()));
        out->setProperty ("mixRow", rect (editor.mixRowArea));
        out->setProperty ("shelf", rect (editor.shelfArea));
        out->setProperty ("fxStrip", rect (editor.fxStripArea));
        out->setProperty ("voiceMeter", rect (editor.voiceMeterView.getBounds()));
        out->setProperty ("outputMeter", rect (editor.outputMeterView.getBounds()));

        // The meters' readouts: the line of text above the caption at the foot of each meter.
        for (auto [meter, key] : { std::pair<EdgeMeter*, const char*> { &editor.voiceMeterView, "voiceReadout" },
                                   { &editor.outputMeterView, "outputReadout" } })
        {
            const int h = meter->getHeight();
            const int a = std::min (h, 34), b = std::min (a, 17);
            out->setProperty (key, rect (juce::Rectangle<int> (0, h - a, meter->getWidth(), b) + meter->getPosition()));
        }

        // The preset browser's search field, whose caret blinks while the browser is open.
        editor.showPresetMenu();
        if (editor.presetBrowser != nullptr)
            out->setProperty ("browserSearch", rect (editor.presetBrowser->search.getBounds()
                                                     + editor.presetBrowser->getPosition()));
        else
            status = 1;
        editor.presetBrowser.reset();

        if (editor.fxBar != nullptr)
        {
            const auto segments = switchSegments (*editor.fxBar);
            if (segments.size() != 2)
                status = 1;
            out->setProperty ("switch", segments);
        }
    }

    std::cout << juce::JSON::toString (juce::var (out.get()), true) << std::endl;
    return status;
}
