/*
 * Draws one layer's amplitude envelope over its waveform and turns mouse actions on the envelope's
 * handles into parameter changes. refresh() is the regular tick: it moves the playhead, updates
 * the preview and, when something changed, runs buildCurve(), which samples the envelope, places
 * the handles and fits the time axis. paint() draws the slow parts through a cached image and the
 * moving parts on top, and stores plotArea, with which the mouse methods convert between pixels
 * and time. Handles keep their place as milliseconds and level, not pixels. While dragHandle is
 * set, the axis is no longer refitted and mouseDrag() alone places that handle.
 */
#include "ui/views/EnvelopeView.h"

#include <cstring>

#include <algorithm>
#include <cmath>

#include "engine/ParamReaders.h"
#include "plugin/PluginProcessor.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/MouseRules.h"
#include "ui/look/Theme.h"
#include "ui/look/ValueText.h"

using koband::envelopePlot::Geometry;

namespace
{
// The decay handle has no level of its own to edit. It marks the point where the curve passes this
// level, and it is drawn at this height.
constexpr float decayHandleLevel = 0.32f;
// Passed as the end time for the synth's envelope, which has no sample that could run out before
// its own stages do.
constexpr double noEndMs = 1.0e12;
} // namespace

EnvelopeView::EnvelopeView (KobandAudioProcessor& p, Layer l, const WaveformPreview* sharedPreview)
    : processor (p), layer (l), shared (sharedPreview)
{
    setInterceptsMouseClicks (true, false);
    curve.reserve ((size_t) maxCurvePoints);

    // Looked up once: a rebuild reads the current values up to 400 times.
    auto find = [this] (const char* id) { return RawValue { processor.apvts.getRawParameterValue (id) }; };
    // envelopeFrom() reads the five ids of each inner list by index, so their order (attack,
    // decay, sustain, length, release) must stay the same in both lists.
    values = { find ("decay"), find ("pitchBend"), find ("pitchBendLo"), find ("pitchBendHi"), find ("smpTune"),
               find ("smpStart"), find ("layerMix"),
               { find ("smpAttack"), find ("smpDecay"), find ("smpSustain"), find ("smpLength"), find ("smpRelease") },
               { find ("synAttack"), find ("synDecay"), find ("synSustain"), find ("synLength"), find ("synRelease") } };

    // The number before the label is the handle's kind, which selects how it is placed: 1, 2 and 3
    // go through placeSampleHandle(), 0 is the decay handle found on the curve. The order of the
    // handles also matters: the earlier one wins a click where two overlap and gets its pill
    // placed first.
    if (layer == layerB)
    {
        preview.mode = 2;
        handles.push_back ({ "smpAttack", nullptr, 0.0f, 0.0f, 1.0f, 1, "Attack" });
        handles.push_back ({ "smpDecay", "smpSustain", 0.0f, 0.0f, 1.0f, 2, "Decay / Sus" });
        handles.push_back ({ "smpLength", nullptr, 0.0f, 0.0f, 1.0f, 3, "Length" });
    }
    else
    {
        preview.mode = 1;
        handles.push_back ({ "decay", nullptr, 0.0f, 0.0f, 1.0f, 0, nullptr });
    }

    buildCurve();
}

EnvelopeView::~EnvelopeView() = default;

//==============================================================================
// Parameters and the model

juce::RangedAudioParameter* EnvelopeView::parameter (const char* id) const
{
    // Handles without a vertical parameter pass null here, so callers can run over both ids and
    // just test the result.
    return id != nullptr ? processor.apvts.getParameter (id) : nullptr;
}

juce::ReferenceCountedObjectPtr<koband::SampleData> EnvelopeView::currentSample() const
{
    // The lock covers only the copying of the pointer. The returned reference keeps the sample
    // alive after the lock is gone, even if the processor swaps in another one meanwhile.
    const juce::ScopedLock lock (processor.sampleMutex);
    return processor.currentSample;
}

koband::OneShotEnv EnvelopeView::envelopeFrom (const EnvelopeValues& v) const
{
    koband::OneShotEnv env;
    env.attackMs = v[0].get();
    env.decayMs = v[1].get();
    // Sustain is a percentage in the parameter and a fraction from 0 to 1 in the envelope.
    env.sustain = v[2].get() / 100.0f;
    env.lengthMs = v[3].get();
    env.releaseMs = v[4].get();
    return env;
}

koband::OneShotEnv EnvelopeView::adsrParams() const
{
    return envelopeFrom (values.sample);
}

double EnvelopeView::adsrLengthMs (const koband::OneShotEnv& env) const
{
    const auto sample = currentSample();
    // The time the sample takes to play from its start offset at its tuned speed. With 48000
    // frames at 48 kHz, a start of 100 ms and 12 semitones up, 43200 frames remain, which are 900
    // ms and at double speed 450 ms. A start past the end gives 0.
    if (sample != nullptr && sample->sampleRate > 0.0)
    {
        const double rate = sample->sampleRate;
        const float bend = koband::clampPitchBend (values.pitchBend.get(), values.pitchBendLo.get (-48.0f), values.pitchBendHi.get (48.0f));
        const double st = (double) bend + values.smpTune.get();
        const double ratio = std::pow (2.0, std::clamp (st, -72.0, 72.0) / 12.0);
        const double startMs = std::max ((double) values.smpStart.get(), 0.0);
        const double frames = sample->buffer.getNumSamples();
        return std::max (frames - startMs * 0.001 * rate, 0.0) * 1000.0 / rate / ratio;
    }
    // With no usable sample the stages themselves, plus 150 ms, stand in for its length, so the
    // envelope can still be drawn and edited.
    return (double) env.attackMs + env.decayMs + env.releaseMs + 150.0;
}

float EnvelopeView::rawEnvelopeAtMs (float ms, float& lengthMs) const
{
    if (layer == layerB)
    {
        const auto env = adsrParams();
        const double end = adsrLengthMs (env);
        // The sound ends at the end of the release or at the end of the sample, whichever comes
        // first.
        lengthMs = (float) std::min ((double) env.lengthMs + env.releaseMs, end);
        return env.valueAt (ms, end);
    }

    const float decay = values.decay.get();
    lengthMs = decay;
    // The synth's own decay, -60 dB at the decay time, under its one-shot envelope.
    const double e = (ms < 0.0f || decay <= 0.0f) ? 0.0 : std::exp (-6.9077554 * ms / decay);
    // The factor in the exponent is ln 1000, so the synth's own decay is 0.001 at the decay time
    // and about 0.032 at half of it. It is multiplied by the one-shot envelope, so the lower of
    // the two shapes dominates.
    const auto env = envelopeFrom (values.synth);
    return (float) (e * env.valueAt (ms, noEndMs));
}

bool EnvelopeView::takesTopOfRange (const char* id, float value) const
{
    // The conversion snaps the value to the parameter's steps first, so a value a little under the
    // top can already count as the top.
    if (auto* p = parameter (id))
        return p->convertTo0to1 (value) >= 1.0f;
    return false;
}

void EnvelopeView::setParam (const char* id, float value) const
{
    if (auto* p = parameter (id))
    {
        // Clamped in real units before the conversion. No gesture is opened here, so the caller
        // must have begun one.
        const auto& range = p->getNormalisableRange();
        p->setValueNotifyingHost (p->convertTo0to1 (std::clamp (value, range.start, range.end)));
    }
}

void EnvelopeView::buildCurve()
{
    // While a handle is dragged the axis holds still: the handle stays under the pointer and every pixel is
    // worth the same time. The axis fits again once the drag ends.
    if (dragHandle >= 0)
    {
        // Only the curve and the handles that are not being dragged follow the parameters here.
        // spanMs is left to mouseDrag().
        sampleCurve();
        updateHandlePositions();
        return;
    }

    // Called only for the sound's length, which comes back through the second argument.
    float lengthMs = 0.0f;
    (void) rawEnvelopeAtMs (0.0f, lengthMs);
    const float a = preview.valid ? preview.visibleMs * 1.12f : lengthMs * 1.25f;
    // Leaves 18% of room beyond the furthest handle. With that handle at 100 ms and a sound margin
    // of 112, the span is 118 + 6 = 124 ms. The limits of 25 and 2600 ms hold for every fitted
    // axis.
    const auto fitted = [a] (float furthestHandleMs)
    { return std::clamp (std::max (furthestHandleMs * 1.18f, a) + 6.0f, 25.0f, 2600.0f); };

    // The span is fitted to where the handles stand for the sound as it is now, never to where an earlier sound
    // left them, so that after an undo, a preset or a new sample the pane shows what a new pane would. The synth's
    // decay handle is placed from the curve, which depends on the span: the fit starts from the sound alone and
    // widens until the handles fit (a curve that never falls to the handle's level widens it to the limit).
    spanMs = fitted (0.0f);
    for (int pass = 0;; ++pass)
    {
        // The curve must come first, since the synth's handle is found on it.
        sampleCurve();
        updateHandlePositions();
        float furthest = 0.0f;
        for (const auto& h : handles)
            furthest = std::max (furthest, h.x);
        const float next = fitted (furthest);
        // The loop ends before the new span is stored, so the curve and the handles always belong
        // to the spanMs that remains. A change under a ten-thousandth of the span counts as
        // settled, and the pass limit ends a fit that keeps on moving.
        if (pass >= maxFitPasses || std::abs (next - spanMs) <= spanMs * 1.0e-4f)
            break;
        spanMs = next;
    }
}

void EnvelopeView::sampleCurve()
{
    // One point a pixel, within limits. The minimum of 48 serves a component that has no size yet
    // and keeps n - 1 from being zero below.
    const int n = std::max (48, std::min (getWidth(), maxCurvePoints));
    curve.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n - 1 puts the last point exactly at the end of the axis: 48 points over 470
        // ms lie 10 ms apart.
        const float t = (float) i * spanMs / (float) (n - 1);
        float unused = 0.0f;
        curve[(size_t) i] = { t, std::clamp (rawEnvelopeAtMs (t, unused), 0.0f, 1.35f) };
    }
}

void EnvelopeView::placeSampleHandle (Handle& h) const
{
    // Works from the current parameter values, so a handle shows what the parameter accepted after
    // snapping, not where the pointer went.
    const auto env = adsrParams();
    h.xFrac = 1.0f;
    if (h.kind == 1)
    {
        h.x = env.attackMs;
        h.y = 1.0f;
    }
    else if (h.kind == 2)
    {
        h.x = env.attackMs + env.decayMs;
        h.y = env.sustain;
    }
    else
    {
        const double r = std::max ((double) env.releaseMs, 0.001);
        // The length handle stands where the release begins, pulled forward if the sample ends
        // first. With a 500 ms sample and a release of 50, a Length of 300 gives 350 - 50 = 300,
        // while a Length of 800 gives 500 - 50 = 450.
        h.x = (float) std::max (std::min (adsrLengthMs (env), (double) env.lengthMs + r) - r, 0.0);
        h.y = env.sustain;
    }
}

void EnvelopeView::updateHandlePositions()
{
    for (size_t i = 0; i < handles.size(); ++i)
    {
        // The dragged handle was placed by mouseDrag(). Moving it here from a refresh in the
        // middle of a drag would pull it from under the pointer.
        if ((int) i == dragHandle)
            continue;

        auto& h = handles[i];
        if (h.kind >= 1 && h.kind <= 3)
        {
            placeSampleHandle (h);
            continue;
        }

        // The synth decay handle sits where the curve first falls to 0.32.
        const float v = values.decay.get();
        // If the curve never falls to the handle's level, the handle stays at the last point,
        // which makes buildCurve() widen the span and try again.
        float t = curve.empty() ? 0.0f : curve.back().x;
        for (size_t k = 1; k < curve.size(); ++k)
        {
            if (curve[k].y <= decayHandleLevel)
            {
                const float drop = curve[k - 1].y - curve[k].y;
                // Interpolates between the two points around the crossing. From 0.40 at 10 ms to
                // 0.30 at 12 ms, w is 0.08 / 0.10 = 0.8 and the handle lands at 11.6 ms. An almost
                // flat step would divide by nearly zero, so it takes the earlier point.
                const float w = drop <= 0.000001f ? 0.0f : std::clamp ((curve[k - 1].y - decayHandleLevel) / drop, 0.0f, 1.0f);
                t = curve[k - 1].x + w * (curve[k].x - curve[k - 1].x);
                break;
            }
        }
        // The handle's time as a share of the decay value, which mouseDown() uses to turn axis
        // time into decay time. On a plain exponential, level 0.32 is reached at about 0.165 of
        // the decay, so a decay of 200 ms puts the handle at about 33 ms, and moving it by 16.5 ms
        // changes the decay by about 100.
        h.xFrac = std::clamp (t / std::max (v, 0.001f), 0.02f, 4.0f);
        h.x = t;
        h.y = decayHandleLevel;
    }
}

void EnvelopeView::refresh()
{
    // The playhead is restarted by a change of the hit counter, not by an event. Several hits
    // between two ticks therefore count as one restart.
    const int hits = processor.hitCounter.load();
    if (hits != lastHitCount)
    {
        lastHitCount = hits;
        playheadMs = 0.0f;
        playing = true;
    }
    else if (playing)
    {
        // Time advances by a fixed tick, so the playhead keeps real time only while refresh() is
        // called at that interval.
        playheadMs += tickMs;
    }

    const auto version = processor.sampleVersion.load();
    // The preview is refreshed on every tick, whether or not a hit is playing. Its result says if
    // there is a new waveform to show.
    const bool rendered = preview.refresh (processor.apvts, currentSample(), version);

    const int generation = shared != nullptr ? shared->generation : 0;
    const bool sharedChanged = generation != lastSharedGeneration;
    lastSharedGeneration = generation;

    // Remembered before the playhead may stop, so that one more repaint takes the last playhead
    // off the screen.
    const bool wasPlaying = playing;
    // The playhead runs 8% past the axis before it stops, and xAt() holds it at the right edge for
    // that time. On a 400 ms axis it vanishes after 432 ms.
    if (playing && playheadMs > spanMs * 1.08f)
        playing = false;

    // Parameter changes from anywhere, such as automation or another control, show up as a
    // different key, so an idle pane is neither rebuilt nor repainted.
    const uint64_t key = WaveformPreview::parameterHash (processor, false) ^ (uint64_t) version;
    if (rendered || sharedChanged || wasPlaying || playing || key != changeKey)
    {
        changeKey = key;
        buildCurve();
        repaint();
    }
}

//==============================================================================
// Editing

juce::Point<float> EnvelopeView::handleScreenPosition (const Handle& h) const
{
    // Must agree with Geometry's xAt() and upperY(), or clicks would miss the drawn handles. It
    // uses the plot area stored by the last usable paint and therefore needs no geometry from the
    // caller.
    const auto& p = plotArea;
    const float x = p.getX() + std::clamp (h.x / spanMs, 0.0f, 1.0f) * p.getWidth();
    const float y = p.getY() + p.getHeight() * 0.5f - std::clamp (h.y, 0.0f, 1.0f) * p.getHeight() * 0.47f;
    return { x, y };
}

int EnvelopeView::handleAt (juce::Point<float> position) const
{
    // The first handle within the radius wins, not the nearest one.
    for (size_t i = 0; i < handles.size(); ++i)
        if (handleScreenPosition (handles[i]).getDistanceFrom (position) <= hitRadius)
            return (int) i;
    return -1;
}

void EnvelopeView::mouseMove (const juce::MouseEvent& e)
{
    const int hit = handleAt (e.position);
    // Repaints only when the pointer enters or leaves a handle, not on every move.
    if (hit != hoverHandle)
    {
        hoverHandle = hit;
        repaint();
    }
}

void EnvelopeView::mouseExit (const juce::MouseEvent&)
{
    if (hoverHandle >= 0)
    {
        hoverHandle = -1;
        repaint();
    }
}

void EnvelopeView::mouseDown (const juce::MouseEvent& e)
{
    const int hit = handleAt (e.position);
    // Stored even on a miss: -1 makes the drag and release that follow do nothing. On a hit it
    // also stops the axis from being refitted.
    dragHandle = hit;
    if (hit < 0)
        return;

    const auto& h = handles[(size_t) hit];
    selectedHandle = hit;
    dragStartMouse = e.position;
    dragStartHandle = handleScreenPosition (h);
    // Negative means the pointer is not being held at the edge, so the first held event only
    // starts the clock.
    stretchedAtMs = -1.0;

    // The value moves from where it stands by the time the handle moves on the axis, from the time it is
    // drawn at, so the press itself changes nothing.
    timeDrag = {};
    // A handle beyond the axis is drawn at its edge, so the drag counts from the edge. The part
    // cut off goes into gapMs.
    timeDrag.startMs = std::clamp (h.x, 0.0f, spanMs);
    // Only the synth's decay handle moves by less or more than its value. The others stand for
    // their own time, one to one. The test avoids a division by almost nothing in valueAt().
    timeDrag.msPerUnit = h.kind == 0 && h.xFrac > 0.001f ? h.xFrac : 1.0;
    if (auto* p = parameter (h.xParam))
    {
        const auto& range = p->getNormalisableRange();
        timeDrag.startValue = p->convertFrom0to1 (p->getValue());
        timeDrag.lowest = range.start;
        timeDrag.highest = range.end;
    }
    // A Length stands for its own time wherever it is drawn; the other handles are drawn at theirs, but for the
    // axis's edge.
    const double ownMs = h.kind == 3 ? timeDrag.startValue : (double) h.x;
    // With a Length of 3000 ms drawn at 80 ms, the gap is 2920 ms. It is 0 for a handle drawn at
    // its own time.
    timeDrag.gapMs = std::max (0.0, ownMs - timeDrag.startMs);
    timeDrag.msPerPixel = plotArea.getWidth() > 0.0f ? spanMs / plotArea.getWidth() : 1.0;

    // One gesture spans the whole drag, so a host can record it as a single change. mouseUp() must
    // close the same ids.
    for (auto* id : { h.xParam, h.yParam })
        if (auto* p = parameter (id))
            p->beginChangeGesture();
    repaint();
}

void EnvelopeView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle < 0 || ! (plotArea.getWidth() > 0.0f))
        return;

    const auto& p = plotArea;
    const float f = pelto::controls::isFineAdjust (e.mods) ? 0.2f : 1.0f;
    // The offset from the press is scaled, not the position. A fine drag of 10 px moves the handle
    // by 2, and the point where the handle was grabbed stays constant.
    const float nx = dragStartHandle.x + (e.position.x - dragStartMouse.x) * f;
    const float ny = dragStartHandle.y + (e.position.y - dragStartMouse.y) * f;
    // The place on the axis as a fraction of its width, kept apart from the span because the span
    // may still grow below.
    const float at = std::clamp ((nx - p.getX()) / p.getWidth(), 0.0f, 1.0f);
    // The inverse of the height in handleScreenPosition(): the centre line is 0 and 47% of the
    // plot's height above it is 1.
    const float level = p.getHeight() > 0.0f
                            ? std::clamp ((p.getY() + p.getHeight() * 0.5f - ny) / (p.getHeight() * 0.47f), 0.0f, 1.0f)
                            : 0.0f;

    // Inside the plot the axis holds still. With the pointer taken right to the plot's edge or past it and held
    // there, the axis stretches at a steady rate (the pointer soon meets the screen's edge, and a pane on the
    // window's right side lies close to it), so the handle's time grows until its value reaches the top of its
    // range. The pointer's own events and the repeats asked for here, while the button is held, step it on.
    // A fine drag stretches it at the fine factor's share of the rate, so its value grows that much slower too.
    const bool held = e.position.x >= p.getRight() && e.position.x > dragStartMouse.x && at > 0.0f;
    // msAt() gives the time at which the value is highest, and dividing by the pointer's fraction
    // gives the axis that puts this time under the handle. With a start at 80 ms, a value of 3000
    // and a top of 5000, that time is 2080, so the limit is 2080 at the right edge. In a fine drag
    // the handle may still be at 0.5, which doubles it.
    const double limit = held ? timeDrag.msAt (timeDrag.highest) / at : 0.0; // the span where the value is at its top
    if (held)
    {
        // The growth depends on the time that has passed since the last event, not on the number
        // of events. stretchClock can replace the system's counter.
        const double now = stretchClock != nullptr ? stretchClock() : juce::Time::getMillisecondCounterHiRes();
        if (stretchedAtMs >= 0.0)
            spanMs = (float) koband::envelopePlot::stretchedSpan (spanMs, (now - stretchedAtMs) / 1000.0, limit, f);
        stretchedAtMs = now;
        beginDragAutoRepeat (stretchRepeatMs);
    }
    else
    {
        // Leaving the edge forgets the time, so the pause until the pointer returns is not counted
        // as holding.
        stretchedAtMs = -1.0;
    }

    auto& h = handles[(size_t) dragHandle];
    // Computed after the stretching, since the same place on a longer axis is a later time.
    float ms = at * spanMs;
    float value = (float) timeDrag.valueAt (ms);

    // The parameter keeps to its steps, so it takes the top of its range a little before the axis reaches its
    // limit. From then on the axis stands at the limit: it stops when the value does, however the repeats fall.
    if (held && takesTopOfRange (h.xParam, value) && spanMs < limit)
    {
        spanMs = (float) limit;
        ms = at * spanMs;
        value = (float) timeDrag.valueAt (ms);
    }
    // Brought up to date for the next event: on a stretched axis a pixel is worth more time, and
    // closing a gap is measured in pixels.
    timeDrag.msPerPixel = p.getWidth() > 0.0f ? spanMs / p.getWidth() : 1.0;

    if (h.kind >= 1 && h.kind <= 3)
    {
        // The horizontal value is set first, then the level as a percentage for a handle that has
        // a vertical parameter. Both must be in place before the handle is positioned from the
        // parameters.
        setParam (h.xParam, value);
        if (h.yParam != nullptr)
            setParam (h.yParam, level * 100.0f);

        // Placed from what the parameters took (their ranges and steps), as a rebuild would.
        placeSampleHandle (h);
    }
    else if (auto* param = parameter (h.xParam))
    {
        // The decay handle is not read back from the curve during the drag. Its position comes
        // from the pointer, and updateHandlePositions() finds the exact crossing after the
        // release.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        // Under the pointer, but where the range ends when the value has reached one of them.
        h.x = std::clamp (ms, (float) timeDrag.msAt (timeDrag.lowest), (float) timeDrag.msAt (timeDrag.highest));
        h.y = decayHandleLevel;
    }

    repaint();
}

void EnvelopeView::mouseUp (const juce::MouseEvent&)
{
    if (dragHandle < 0)
        return;

    // The ids are read while dragHandle is still a valid index. It is reset afterwards and before
    // buildCurve(), which would otherwise keep the axis fixed.
    for (auto* id : { handles[(size_t) dragHandle].xParam, handles[(size_t) dragHandle].yParam })
        if (auto* p = parameter (id))
            p->endChangeGesture();
    dragHandle = -1;
    stretchedAtMs = -1.0;
    buildCurve();
    repaint();
}

void EnvelopeView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int hit = handleAt (e.position);
    if (hit < 0)
        return;

    // Both parameters of a handle go back to their defaults, so the decay handle of the sample
    // layer also resets the sustain. Each gets a gesture of its own.
    for (auto* id : { handles[(size_t) hit].xParam, handles[(size_t) hit].yParam })
    {
        if (auto* p = parameter (id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->getDefaultValue());
            p->endChangeGesture();
        }
    }
    repaint();
}

void EnvelopeView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Never handed on to the parent: the pane is not a scroller.
    const int hit = handleAt (e.position);
    // A purely horizontal wheel movement ends here, so it opens no empty gesture.
    if (hit < 0 || std::abs (wheel.deltaY) < 0.0001f)
        return;

    if (auto* p = parameter (handles[(size_t) hit].xParam))
    {
        // The step applies to the normalised value: a deltaY of 0.5 moves the parameter by 1% of
        // its travel, or by 0.2% with the fine modifier. Only the handle's horizontal parameter
        // responds.
        const float step = pelto::controls::isFineAdjust (e.mods) ? 0.004f : 0.02f;
        p->beginChangeGesture();
        p->setValueNotifyingHost (std::clamp (p->getValue() + wheel.deltaY * step, 0.0f, 1.0f));
        p->endChangeGesture();
    }
    repaint();
}

juce::MouseCursor EnvelopeView::getMouseCursor()
{
    return hoverHandle >= 0 || dragHandle >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

void EnvelopeView::resized()
{
    // The number of curve points follows the width, so a new size needs a new curve.
    buildCurve();
}

//==============================================================================
// Painting

namespace
{
namespace type = pelto::tokens::type;

juce::Colour white (int alpha) { return juce::Colours::white.withAlpha ((juce::uint8) alpha); }

// A bin range's extremes, for the columns of a waveform: from the bin of the previous column's time to this
// column's bin.
void binRange (const WaveformPreview& w, int from, int to, float& hi, float& lo)
{
    // Starts from the first bin rather than from zero, so a stretch wholly above or below the
    // centre line keeps its true extremes. The caller must pass from <= to, both within the bins.
    hi = w.maxBins[(size_t) from];
    lo = w.minBins[(size_t) from];
    for (int b = from + 1; b <= to; ++b)
    {
        hi = std::max (hi, w.maxBins[(size_t) b]);
        lo = std::min (lo, w.minBins[(size_t) b]);
    }
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification j,
               bool ellipsis = false)
{
    g.drawText (text, area, j, ellipsis);
}
} // namespace

const HueRamp& EnvelopeView::hue() const
{
    return layer == layerA ? Theme::signature : Theme::layerBHue;
}

void EnvelopeView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto geo = Geometry::make (w, h, spanMs);

    juce::Path panel;
    panel.addRoundedRectangle (0.0f, 0.0f, w, h, 14.0f);
    g.reduceClipRegion (panel);

    // Below this size only the background gradient is drawn, and plotArea keeps its earlier value.
    const bool plotUsable = ! (geo.plot.getWidth() < 20.0f || geo.plot.getHeight() < 12.0f || curve.empty());
    paintStaticLayer (g, geo, plotUsable);
    if (! plotUsable)
        return;

    // Stored for the mouse methods, so that hit tests and drags match what is on the screen.
    plotArea = geo.plot;
    // Drawn from back to front: the pills cover the handles and the playhead, and the drop
    // invitation covers them all.
    paintPlayhead (g, geo);
    paintHandles (g, geo);
    paintPills (g, geo);
    paintAxis (g, geo);
    paintHeader (g, w, geo.headerH);
    if (layer == layerB && dragOver)
        paintDropInvitation (g, w, h);

    g.setColour (white (15));
    g.strokePath (panel, juce::PathStrokeType (1.0f));
}

bool EnvelopeView::StaticKey::operator== (const StaticKey& o) const noexcept
{
    // Whatever paintBackground() depends on has to be compared here. A new input that is left out
    // would leave an outdated image on screen.
    return width == o.width && height == o.height && scale == o.scale && spanMs == o.spanMs
           && waveformAlpha == o.waveformAlpha && sharedGeneration == o.sharedGeneration
           && previewGeneration == o.previewGeneration && curveHash == o.curveHash && sharedValid == o.sharedValid
           && previewValid == o.previewValid
           && plotUsable == o.plotUsable && hasSample == o.hasSample;
}

void EnvelopeView::paintStaticLayer (juce::Graphics& g, const Geometry& geo, bool plotUsable)
{
    StaticKey key;
    key.width = getWidth();
    key.height = getHeight();
    // Rendering at the display's physical scale keeps the cached image sharp. The scale is part of
    // the key, so moving to another display renders it anew.
    key.scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    key.spanMs = spanMs;
    key.waveformAlpha = waveformAlpha();
    key.sharedGeneration = shared != nullptr ? shared->generation : -1;
    key.sharedValid = shared != nullptr && shared->valid;
    key.previewGeneration = preview.generation;
    key.previewValid = preview.valid;
    key.plotUsable = plotUsable;
    // Loading or removing a sample can change the text of the silent state without any other part
    // of the key changing.
    key.hasSample = layer == layerB && currentSample() != nullptr;
    key.curveHash = 14695981039346656037ull; // FNV-1a over the curve's points
    for (const auto& point : curve)
        for (float v : { point.x, point.y })
        {
            // Hashes the bits of the floats, so even the smallest change of the curve gives a new
            // picture.
            uint32_t bits;
            std::memcpy (&bits, &v, sizeof (bits));
            key.curveHash = (key.curveHash ^ bits) * 1099511628211ull;
        }

    // An image without width or height cannot hold the layer, so nothing is drawn.
    if (key.width <= 0 || key.height <= 0)
        return;

    if (staticLayer.isNull() || ! (key == staticKey))
    {
        staticKey = key;
        // Opaque: the background covers every pixel; the panel's rounded clip is applied when it is drawn.
        staticLayer = juce::Image (juce::Image::RGB, juce::roundToInt ((float) key.width * key.scale),
                                   juce::roundToInt ((float) key.height * key.scale), false);
        juce::Graphics lg (staticLayer);
        // Lets paintBackground() work in the component's own units whatever the scale is.
        lg.addTransform (juce::AffineTransform::scale (key.scale));
        paintBackground (lg, geo, plotUsable);
    }

    // At scale 1 the image maps pixel for pixel. At scale 2 a pane 400 wide has an image of 800
    // pixels, drawn back at one half.
    if (staticLayer.getWidth() == key.width && staticLayer.getHeight() == key.height)
        g.drawImageAt (staticLayer, 0, 0);
    else
        g.drawImageTransformed (staticLayer, juce::AffineTransform::scale (1.0f / key.scale));
}

void EnvelopeView::paintBackground (juce::Graphics& g, const Geometry& geo, bool plotUsable) const
{
    const float w = geo.width;
    const float radius = std::min (380.0f, 0.62f * w);
    g.setGradientFill (juce::ColourGradient (Theme::canvasLift, 0.3f * w, 0.0f, Theme::well, 0.3f * w + std::max (radius, 0.001f), 0.0f, true));
    g.fillAll();

    if (! plotUsable)
        return;

    const auto& P = geo.plot;

    // Grid.
    g.setColour (white (11));
    // Seven lines divide the plot into eighths. The casts put each line on a whole unit so that it
    // does not blur over two.
    for (int k = 1; k <= 7; ++k)
        g.fillRect (juce::Rectangle<float> ((float) (int) (16.0f + (float) k * P.getWidth() / 8.0f), geo.headerH - 10.0f, 1.0f, P.getHeight() + 10.0f));
    for (float dy : { -0.25f, 0.25f })
        g.fillRect (juce::Rectangle<float> (16.0f, (float) (int) (geo.cy + dy * P.getHeight()), P.getWidth(), 1.0f));
    g.setColour (white (20));
    g.fillRect (juce::Rectangle<float> (16.0f, (float) (int) geo.cy, P.getWidth(), 1.0f));

    // The outline of the whole hit lies behind the layer's own waveform, and the envelope lies
    // over both.
    paintWholeHitOutline (g, geo);
    paintLayerWaveform (g, geo);
    paintEnvelope (g, geo);
}

void EnvelopeView::paintWholeHitOutline (juce::Graphics& g, const Geometry& geo) const
{
    if (shared == nullptr || ! shared->valid)
        return;

    const auto& P = geo.plot;
    // Scaled to its own peak, so the loudest point reaches 47% of the plot's height. The floor of
    // 0.06 keeps a very quiet hit looking quiet: a peak of 0.03 reaches half of that.
    const float s = 0.47f * P.getHeight() / std::max (shared->peak, 0.06f);
    juce::Path upper, lower;
    int previousBin = 0;
    for (float x = 16.0f; x <= 16.0f + P.getWidth(); x += 2.0f)
    {
        const int bin = koband::envelopePlot::binAt (geo.msAt (x));
        float hi, lo;
        // Each step of 2 px takes in all the bins since the previous one, so short peaks between
        // two steps still show.
        binRange (*shared, previousBin, std::max (previousBin, bin), hi, lo);
        previousBin = bin;
        // The upper line never dips below the centre and the lower one never rises above it.
        hi = std::clamp (std::max (0.0f, hi), -1.2f, 1.2f);
        lo = std::clamp (std::min (0.0f, lo), -1.2f, 1.2f);
        const juce::Point<float> top (x, geo.cy - hi * s), bottom (x, geo.cy - lo * s);
        if (upper.isEmpty())
        {
            upper.startNewSubPath (top);
            lower.startNewSubPath (bottom);
        }
        else
        {
            upper.lineTo (top);
            lower.lineTo (bottom);
        }
    }

    g.setColour (Theme::text.withAlpha ((juce::uint8) 71));
    const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.strokePath (upper, stroke);
    g.strokePath (lower, stroke);
}

void EnvelopeView::paintLayerWaveform (juce::Graphics& g, const Geometry& geo) const
{
    const auto& P = geo.plot;
    if (! preview.valid)
    {
        drawSilentState (g, P);
        return;
    }

    const float alpha = waveformAlpha();

    // One column a pixel; at most as many columns as the plot is wide.
    const int columns = (int) std::floor (P.getWidth()) + 1;
    // The layer has its own scale, independent of the whole hit's outline. The two therefore
    // compare in shape, not in loudness.
    const float s = 0.47f * P.getHeight() / std::max (preview.peak, 0.06f);
    juce::Array<juce::Point<float>> tops, bottoms;
    tops.ensureStorageAllocated (columns);
    bottoms.ensureStorageAllocated (columns);
    int lastAudible = -1;
    double previousMs = -1.0;
    for (int c = 0; c < columns; ++c)
    {
        const float x = 16.0f + (float) c;
        const double ms = geo.msAt (x);
        // The first column has no predecessor and reads just its own bin. Later ones start at the
        // previous column's bin, so no bin in between is skipped.
        const int from = koband::envelopePlot::binAt (previousMs < 0.0 ? ms : previousMs);
        const int to = std::max (from, koband::envelopePlot::binAt (ms));
        previousMs = ms;
        float hi, lo;
        binRange (preview, from, to, hi, lo);
        hi = std::clamp (std::max (-1.2f, hi), -1.2f, 1.2f);
        lo = std::clamp (std::min (1.2f, lo), -1.2f, 1.2f);
        // Marks the last column with a visible swing. The shape ends there, so the silence after
        // the sound is not drawn as a flat line.
        if (hi - lo > 0.0015f)
            lastAudible = c;
        tops.add ({ x, geo.cy - hi * s });
        bottoms.add ({ x, geo.cy - lo * s });
    }

    // With fewer than three columns up to the last audible one there is no shape to fill, so the
    // layer counts as silent.
    if (lastAudible < 2)
    {
        drawSilentState (g, P);
        return;
    }

    // Runs along the tops to the right and back along the bottoms, which makes one closed shape
    // for filling and stroking.
    juce::Path shape;
    shape.startNewSubPath (tops[0]);
    for (int c = 1; c <= lastAudible; ++c)
        shape.lineTo (tops[c]);
    for (int c = lastAudible; c >= 0; --c)
        shape.lineTo (bottoms[c]);
    shape.closeSubPath();

    const auto& ramp = hue();
    // Two wide, faint strokes form a glow. They come before the fill so that their inner halves
    // lie under it.
    g.setColour (ramp.mid.withAlpha (0.07f * alpha));
    g.strokePath (shape, juce::PathStrokeType (12.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (ramp.mid.withAlpha (0.09f * alpha));
    g.strokePath (shape, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The colour stops mirror each other around 0.5: bright at the outer edges and almost clear at
    // the centre line. They are tied to the plot's height, not to the waveform's.
    juce::ColourGradient fill (ramp.light.withAlpha (0.88f * alpha), 0.0f, geo.cy - 0.47f * P.getHeight(),
                               ramp.light.withAlpha (0.88f * alpha), 0.0f, geo.cy + 0.47f * P.getHeight(), false);
    fill.addColour (0.22, ramp.mid.withAlpha (0.58f * alpha));
    fill.addColour (0.5, ramp.dark.withAlpha (0.12f * alpha));
    fill.addColour (0.78, ramp.mid.withAlpha (0.58f * alpha));
    g.setGradientFill (fill);
    g.fillPath (shape);

    g.setColour (ramp.light.withAlpha (0.70f * alpha));
    g.strokePath (shape, juce::PathStrokeType (1.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void EnvelopeView::paintEnvelope (juce::Graphics& g, const Geometry& geo) const
{
    const auto& P = geo.plot;
    const auto& ramp = hue();

    juce::Path body;
    // Follows the upper curve to the right and its mirror image back, giving a closed body around
    // the centre line. curve must not be empty, which paint() has checked through plotUsable.
    body.startNewSubPath (geo.xAt (curve.front().x), geo.upperY (curve.front().y));
    for (size_t i = 1; i < curve.size(); ++i)
        body.lineTo (geo.xAt (curve[i].x), geo.upperY (curve[i].y));
    for (size_t i = curve.size(); i-- > 0;)
        body.lineTo (geo.xAt (curve[i].x), geo.lowerY (curve[i].y));
    body.closeSubPath();

    const float midX = 16.0f + P.getWidth() / 2.0f;
    juce::ColourGradient bodyFill (ramp.mid.withAlpha ((juce::uint8) 0), midX, geo.headerH,
                                   ramp.mid.withAlpha ((juce::uint8) 0), midX, geo.headerH + P.getHeight(), false);
    bodyFill.addColour (0.5, ramp.mid.withAlpha ((juce::uint8) 41));
    g.setGradientFill (bodyFill);
    g.fillPath (body);

    // The line where the level is at least 0.06; quieter stretches fade in below.
    juce::Path line;
    // Every quiet stretch breaks the line, and the next loud point starts a new piece instead of
    // being joined across the gap.
    bool drawing = false;
    for (const auto& point : curve)
    {
        if (point.y < 0.06f)
        {
            drawing = false;
            continue;
        }
        const juce::Point<float> q (geo.xAt (point.x), geo.upperY (point.y));
        if (drawing)
            line.lineTo (q);
        else
            line.startNewSubPath (q);
        drawing = true;
    }
    Theme::glowPath (g, line, Theme::bright, 2.0f, 2.5f);

    for (size_t i = 1; i < curve.size(); ++i)
    {
        const auto& p0 = curve[i - 1];
        const auto& p1 = curve[i];
        // The opacity follows the louder end of a segment: at a level of 0.03 it is 0.5, and from
        // 0.06 on it is 1. Segments that would hardly show are skipped.
        const float a = std::clamp (std::max (p1.y, p0.y) / 0.06f, 0.0f, 1.0f);
        if (a <= 0.015f)
            continue;
        const float x0 = geo.xAt (p0.x), x1 = geo.xAt (p1.x);
        if (a < 1.0f)
        {
            g.setColour (Theme::bright.withAlpha (a));
            g.drawLine (x0, geo.upperY (p0.y), x1, geo.upperY (p1.y), 2.0f);
        }
        // The mirrored line is drawn here for loud and quiet segments alike, at 28% of the opacity
        // and thinner than the upper one.
        g.setColour (Theme::bright.withAlpha (0.28f * a));
        g.drawLine (x0, geo.lowerY (p0.y), x1, geo.lowerY (p1.y), 1.2f);
    }
}

void EnvelopeView::paintPlayhead (juce::Graphics& g, const Geometry& geo) const
{
    if (! playing)
        return;

    const auto& P = geo.plot;
    const float xp = geo.xAt (playheadMs);
    g.setColour (hue().mid.withAlpha ((juce::uint8) 46));
    g.fillRect (juce::Rectangle<float> (xp - 3.0f, geo.headerH, 6.0f, P.getHeight()));
    g.setColour (Theme::ink1.withAlpha ((juce::uint8) 204));
    g.fillRect (juce::Rectangle<float> (xp - 0.75f, geo.headerH, 1.5f, P.getHeight()));

    float unused = 0.0f;
    // The level is worked out for the playhead's own time rather than taken from the nearest curve
    // point.
    const float v = rawEnvelopeAtMs (playheadMs, unused);
    const auto dot = juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ xp, geo.upperY (std::max (v, 0.0f)) });
    g.setColour (hue().mid);
    g.fillEllipse (dot);
    g.setColour (Theme::ink1);
    g.drawEllipse (dot, 1.2f);
}

void EnvelopeView::paintHandles (juce::Graphics& g, const Geometry& geo) const
{
    const auto& ramp = hue();
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& handle = handles[i];
        const juce::Point<float> p (geo.xAt (handle.x), geo.upperY (handle.y));
        // Hovered and dragged look the same. The selection is separate: it is shown by the fill
        // and stays on the handle that was pressed last.
        const bool active = (int) i == hoverHandle || (int) i == dragHandle;

        if ((int) i == dragHandle)
        {
            g.setColour (white (56));
            // The guide line appears only for the handle being dragged, over the plot's full
            // height.
            g.fillRect (juce::Rectangle<float> ((float) (int) p.x, geo.headerH, 1.0f, geo.plot.getHeight()));
        }

        if (active)
        {
            g.setGradientFill (juce::ColourGradient (ramp.mid.withAlpha ((juce::uint8) 128), p.x, p.y,
                                                     ramp.mid.withAlpha ((juce::uint8) 0), p.x + 17.0f, p.y, true));
            g.fillEllipse (juce::Rectangle<float> (34.0f, 34.0f).withCentre (p));
        }

        const float d = active ? 16.0f : 14.0f;
        const auto knob = juce::Rectangle<float> (d, d).withCentre (p);
        g.setColour ((int) i == selectedHandle ? ramp.mid : Theme::well);
        g.fillEllipse (knob);
        g.setColour (Theme::ink1);
        g.drawEllipse (knob, active ? 2.8f : 2.4f);
    }
}

std::vector<float> EnvelopeView::drawingProfile (const Geometry& geo) const
{
    const auto& P = geo.plot;
    // One entry for each pixel column of the plot, holding the highest level drawn there on the
    // scale of upperY(). There is at least one entry even for a plot without width.
    std::vector<float> levels ((size_t) std::floor (P.getWidth()) + 1, 0.0f);
    const int last = (int) levels.size() - 1;
    auto raise = [&levels, last] (float fromX, float toX, float level)
    {
        // Rounds outwards, so a column that is only partly touched counts too. Positions beyond
        // the plot go to its first or last column.
        const int a = std::clamp ((int) std::floor (fromX - 16.0f), 0, last), b = std::clamp ((int) std::ceil (toX - 16.0f), 0, last);
        for (int c = a; c <= b; ++c)
            levels[(size_t) c] = std::max (levels[(size_t) c], level);
    };

    // The envelope's line: each segment reaches the higher of its two ends over the columns it crosses.
    for (size_t i = 1; i < curve.size(); ++i)
        raise (geo.xAt (curve[i - 1].x), geo.xAt (curve[i].x), std::clamp (std::max (curve[i - 1].y, curve[i].y), 0.0f, 1.0f));

    // The waveform as its columns draw it: every bin from the previous column's time to this one's, the outline
    // joining each column to the next.
    if (preview.valid)
    {
        // The same scaling as in paintLayerWaveform(). If the two differed, pills would avoid a
        // waveform other than the visible one.
        const float scale = 1.0f / std::max (preview.peak, 0.06f);
        int from = 0;
        for (int c = 0; c <= last; ++c)
        {
            const int to = std::max (from, koband::envelopePlot::binAt (geo.msAt (16.0f + (float) c)));
            float hi, lo;
            binRange (preview, from, to, hi, lo);
            from = to;
            // The louder side counts for both, because the profile is treated as symmetrical about
            // the centre line. Levels over 1 are cut, as upperY() does.
            const float level = std::min (std::max (std::abs (hi), std::abs (lo)) * scale, 1.0f);
            // Covers the previous column and this one, since the drawn outline runs between them.
            raise (15.0f + (float) c, 16.0f + (float) c, level);
        }
    }
    return levels;
}

bool EnvelopeView::pillClearsDrawing (juce::Rectangle<float> pill, const Geometry& geo, const std::vector<float>& profile) const
{
    // The highest the drawing reaches anywhere under the pill, so that no spike of the waveform between two of
    // its columns and no stretch of the line is missed.
    const int last = (int) profile.size() - 1;
    // The same outward rounding to columns as in drawingProfile().
    const int a = std::clamp ((int) std::floor (pill.getX() - 16.0f), 0, last), b = std::clamp ((int) std::ceil (pill.getRight() - 16.0f), 0, last);
    float level = 0.0f;
    for (int c = a; c <= b; ++c)
        level = std::max (level, profile[(size_t) c]);
    // The pill must lie wholly above or wholly below the drawing, 3 px clear of it. With the
    // centre at 105, a plot 130 high and a level of 0.5, the drawing spans about 74.5 to 135.5, so
    // the pill must end by 71.5 or begin at 138.5.
    return pill.getBottom() <= geo.upperY (level) - 3.0f || pill.getY() >= geo.lowerY (level) + 3.0f;
}

juce::Font EnvelopeView::pillTitleFont() { return Fonts::forRole (type::label); }
// The number is 11.5 px high, beside the 11.5 px title. (In this JUCE a point height of 11.5 would make it about
// 15 px, as its point height counts only the ascent part of the face's height.)
juce::Font EnvelopeView::pillNumberFont() { return Fonts::forRole (type::value, 11.5f); }
juce::Font EnvelopeView::pillUnitFont() { return Fonts::forRole (type::unit); }

std::vector<EnvelopeView::Pill> EnvelopeView::placePills() const
{
    // Uses the same geometry as paint() does for the current size and span, so the result matches
    // what is painted.
    return placePills (Geometry::make ((float) getWidth(), (float) getHeight(), spanMs));
}

std::vector<EnvelopeView::Pill> EnvelopeView::placePills (const Geometry& geo) const
{
    const auto titleFont = pillTitleFont(), numberFont = pillNumberFont(), unitFont = pillUnitFont();

    // Filled with all the handles before any pill is placed, so an early pill does not settle on a
    // later handle while another place is free.
    std::vector<juce::Rectangle<float>> occupied;
    for (const auto& handle : handles)
        occupied.push_back (juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ geo.xAt (handle.x), geo.upperY (handle.y) }));

    const auto profile = drawingProfile (geo);
    std::vector<Pill> pills;
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& handle = handles[i];
        Pill pill;
        pill.handle = (int) i;
        pill.text = pillText (handle);
        // An empty title means that the parameter does not exist. pill.handle keeps the index,
        // because the list of pills may be shorter than the list of handles.
        if (pill.text.title.isEmpty())
            continue;

        // Measured with the fonts that paintPills() draws with. A different font there would cut
        // off the text or leave gaps.
        pill.titleWidth = pelto::controls::textWidth (titleFont, pill.text.title);
        pill.numberWidth = pelto::controls::textWidth (numberFont, pill.text.number);
        pill.unitWidth = pelto::controls::textWidth (unitFont, pill.text.unit);
        const float W = koband::envelopePlot::pillWidth (pill.titleWidth, pill.numberWidth, pill.unitWidth, pill.text.unit.isNotEmpty());

        const juce::Point<float> p (geo.xAt (handle.x), geo.upperY (handle.y));
        const auto clears = [this, &geo, &profile] (juce::Rectangle<float> r) { return pillClearsDrawing (r, geo, profile); };
        pill.bounds = koband::envelopePlot::placePill (p, W, geo.pillArea(), occupied, clears);
        // The margin keeps the next pill at least 3 px away. Since pills are placed in the
        // handles' order, a later one has to give way.
        occupied.push_back (pill.bounds.expanded (3.0f));
        pills.push_back (std::move (pill));
    }
    return pills;
}

void EnvelopeView::paintPills (juce::Graphics& g, const Geometry& geo) const
{
    const auto titleFont = pillTitleFont(), numberFont = pillNumberFont(), unitFont = pillUnitFont();
    const auto& ramp = hue();

    for (const auto& pill : placePills (geo))
    {
        const auto& handle = handles[(size_t) pill.handle];
        const auto& R = pill.bounds;
        const float W = R.getWidth();
        const juce::Point<float> p (geo.xAt (handle.x), geo.upperY (handle.y));

        // An empty line means that the pill is close enough to its handle to need no connection.
        const auto leader = koband::envelopePlot::pillLeader (p, R);
        if (leader.getLength() > 0.0f)
        {
            g.setColour (Theme::ink3.withAlpha ((juce::uint8) 128));
            g.drawLine (leader, 1.0f);
        }

        const bool active = pill.handle == hoverHandle || pill.handle == dragHandle;
        g.setColour (Theme::raisedBot.withAlpha ((juce::uint8) (active ? 247 : 224)));
        g.fillRoundedRectangle (R, 6.0f);
        g.setColour (active ? ramp.mid : white (20));
        g.drawRoundedRectangle (R.getX() + 0.5f, R.getY() + 0.5f, std::max (W - 1.0f, 0.0f), 21.0f, 6.0f, 1.0f);

        // Shares out the inner width that pillWidth() reserved. Widths of 40, 20 and 15 make a
        // pill of 101 and a room of 85: 41 for the title, a gap of 5, 21 for the number, a gap of
        // 3 and the last 15 for the unit. Every part is limited to what is left, so nothing gets a
        // negative width.
        const float room = W - 16.0f;
        const float tw = std::min (room, pill.titleWidth + 1.0f);
        const float gap1 = std::min (room - tw, 5.0f);
        const float nw = std::min (room - tw - gap1, pill.numberWidth + 1.0f);
        const auto left = juce::Justification::centredLeft;
        g.setColour (Theme::ink1);
        g.setFont (titleFont);
        drawText (g, pill.text.title, { R.getX() + 8.0f, R.getY(), tw, 22.0f }, left);
        g.setFont (numberFont);
        drawText (g, pill.text.number, { R.getX() + 8.0f + tw + gap1, R.getY(), nw, 22.0f }, left);
        if (pill.text.unit.isNotEmpty())
        {
            const float gap2 = std::min (room - tw - gap1 - nw, 3.0f);
            const float ux = R.getX() + 8.0f + tw + gap1 + nw + gap2;
            g.setColour (type::unit.colour);
            g.setFont (unitFont);
            drawText (g, pill.text.unit, { ux, R.getY() + 1.0f, std::max (room - tw - gap1 - nw - gap2, 0.0f), 21.0f }, left);
        }
    }
}

void EnvelopeView::paintAxis (juce::Graphics& g, const Geometry& geo) const
{
    const auto& P = geo.plot;
    const float y = geo.height - geo.axisH + 4.0f;
    g.setFont (Fonts::forRole (type::axis));
    g.setColour (type::axis.colour);
    // The outer labels are aligned to the plot's edges and the three inner ones centred on their
    // ticks, so none of them runs past the plot. A span of 400 ms is labelled 0, 100, 200, 300 and
    // 400.
    drawText (g, koband::formatAxis (0.0, "ms"), { 16.0f, y, 64.0f, 14.0f }, juce::Justification::centredLeft);
    for (float f : { 0.25f, 0.5f, 0.75f })
        drawText (g, koband::formatAxis (f * spanMs, "ms"), { 16.0f + f * P.getWidth() - 32.0f, y, 64.0f, 14.0f },
                  juce::Justification::centred);
    drawText (g, koband::formatAxis (spanMs, "ms"), { 16.0f + P.getWidth() - 64.0f, y, 64.0f, 14.0f },
              juce::Justification::centredRight);
}

void EnvelopeView::paintHeader (juce::Graphics& g, float w, float headerH) const
{
    if (w <= 0.0f || headerH <= 0.0f)
        return;

    const auto& ramp = hue();
    const float room = std::max (std::max (w - 14.0f, 0.0f) - 12.0f, 0.0f);

    // Badge, gap and title take their widths in turn from what is left. At a width of 300 the room
    // is 274: 18 for the badge, 8 for the gap, and 248 for the title from x = 40.
    const float b = std::min (room, 18.0f);
    const juce::Rectangle<float> badge (14.0f + (b - 18.0f) / 2.0f, 12.0f, 18.0f, 18.0f);
    g.setColour (ramp.mid.withAlpha ((juce::uint8) 46));
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (ramp.mid);
    g.setFont (Fonts::forRole (type::wordmark, 11.0f));
    drawText (g, layer == layerA ? "A" : "B", badge, juce::Justification::centred);

    const float rest = room - b;
    const float gap = std::min (rest, 8.0f);
    const juce::Rectangle<float> titleArea (14.0f + b + gap, 10.0f, rest - gap, 22.0f);
    const auto titleFont = Fonts::forRole (type::section);
    const auto title = juce::String (layer == layerA ? "Synth" : "Sample").toUpperCase();
    g.setFont (titleFont);
    drawText (g, title, titleArea, juce::Justification::centredLeft);

    const auto text = subtitle();
    // The subtitle begins 8 px after the measured title and takes the rest of the row. It is the
    // one text here drawn with an ellipsis, since a file name can be of any length.
    const float sx = titleArea.getX() + std::min (titleArea.getWidth(), pelto::controls::textWidth (titleFont, title) + 8.0f);
    g.setFont (Fonts::forRole (type::hint));
    g.setColour (type::hint.colour);
    drawText (g, text, { sx, 10.0f, std::max (titleArea.getRight() - sx, 0.0f), 22.0f }, juce::Justification::centredLeft, true);
}

void EnvelopeView::paintDropInvitation (juce::Graphics& g, float w, float h) const
{
    const juce::Rectangle<float> D (8.0f, 8.0f, std::max (w - 16.0f, 0.0f), std::max (h - 16.0f, 0.0f));
    g.setColour (Theme::bgLift.withAlpha ((juce::uint8) 214));
    g.fillRoundedRectangle (D, 10.0f);
    g.setColour (Theme::layerB.withAlpha ((juce::uint8) 26));
    g.fillRoundedRectangle (D, 10.0f);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (D, 10.0f);
    const float dashes[] = { 6.0f, 5.0f };
    // createDashedStroke() already returns the outlines of the dashes, 6 px long and 5 apart, so
    // the result is filled, not stroked.
    juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (Theme::layerB.withAlpha ((juce::uint8) 204));
    g.fillPath (dashed);

    g.setColour (Theme::bright);
    g.setFont (juce::Font (Fonts::faces().groteskBold).withHeight (17.0f));
    drawText (g, "Drop to load into Layer B", D, juce::Justification::centred);
}

void EnvelopeView::drawSilentState (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const auto text = silentText();
    const float c = plot.getY() + plot.getHeight() / 2.0f;

    const auto mid = hue().mid;
    // Darkens the hue instead of making it transparent, so the grid behind does not show through:
    // a channel of 200 becomes 105.
    constexpr float dim = 0.5263158f;
    g.setColour (juce::Colour ((juce::uint8) (mid.getRed() * dim), (juce::uint8) (mid.getGreen() * dim),
                               (juce::uint8) (mid.getBlue() * dim), mid.getAlpha()));
    g.fillRect (juce::Rectangle<float> (plot.getX(), c - 0.5f, plot.getWidth(), 1.0f));

    g.setFont (Fonts::forRole (type::hint));
    g.setColour (type::hint.colour);
    // The word has to match silentText() exactly. The short word sits just under the line, and the
    // other text near the bottom of the plot.
    const float y = text == "silent" ? c + 6.0f : plot.getY() + plot.getHeight() - 22.0f;
    drawText (g, text, { plot.getX(), y, plot.getWidth(), 16.0f }, juce::Justification::centred);
}

EnvelopeView::PillText EnvelopeView::pillText (const Handle& handle) const
{
    auto* xp = parameter (handle.xParam);
    // The empty text tells placePills() to leave this handle without a pill.
    if (xp == nullptr)
        return {};

    PillText text;
    text.title = handle.label != nullptr ? juce::String (handle.label) : xp->getName (16);
    const auto x = koband::formatParts (*xp, xp->convertFrom0to1 (xp->getValue()));
    text.number = x.number;
    text.unit = x.unit;
    if (auto* yp = parameter (handle.yParam))
    {
        const auto y = koband::formatParts (*yp, yp->convertFrom0to1 (yp->getValue()));
        // The second value is appended to the unit, so it is measured and drawn in the unit's
        // font. A number of 120 with the unit ms and a second value of 60 % leaves a unit text of
        // "ms  ·  60 %".
        text.unit += juce::String::fromUTF8 ("  \xC2\xB7  ") + y.number + (y.unit.isNotEmpty() ? " " + y.unit : juce::String());
    }
    return text;
}

juce::String EnvelopeView::subtitle() const
{
    if (layer == layerA)
        return juce::String ("Hi-hat") + " voice";

    juce::String name;
    {
        // The block ends the lock as soon as the name is copied, before the text is chosen and
        // drawn.
        const juce::ScopedLock lock (processor.sampleMutex);
        name = processor.sampleStatus.name;
    }
    return name.isNotEmpty() ? name : juce::String ("drop a file anywhere");
}

juce::String EnvelopeView::silentText() const
{
    // Only the sample layer can be without a source. drawSilentState() compares this text to
    // choose its position, so a new wording must be changed there as well.
    return layer == layerB && currentSample() == nullptr ? "No sample loaded" : "silent";
}

float EnvelopeView::waveformAlpha() const
{
    float weight = 1.0f;
    if (values.layerMix.value != nullptr)
    {
        const float v = std::clamp (values.layerMix.get() / 100.0f, 0.0f, 1.0f);
        // Both layers have full weight at a mix of 50, and moving away from it fades just one of
        // them. At 25 the synth stays at 1 and the sample has 0.5, an opacity of 0.625.
        weight = layer == layerA ? std::min (2.0f * (1.0f - v), 1.0f) : std::min (2.0f * v, 1.0f);
    }
    // A layer mixed out completely stays visible at a quarter of the opacity, so its envelope can
    // still be edited against its waveform.
    return 0.25f + 0.75f * weight;
}
