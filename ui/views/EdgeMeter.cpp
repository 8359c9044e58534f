/*
 * Shows a stereo level as two bars, a held peak readout and a clip lamp. refresh() copies the
 * levels out of the shared LevelMeter, updates the lamp and the held peak, and asks for a repaint
 * if something moved. paint() then draws from those copies alone, so a frame does not change while
 * it is being drawn. A mouse press resets the lamp and the hold, and the next refresh() takes up
 * the current level again.
 */
#include "ui/views/EdgeMeter.h"

#include <algorithm>
#include <cmath>

#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"

EdgeMeter::EdgeMeter (const LevelMeter& m, const juce::String& caption)
    : meter (m), name (caption)
{
    setTooltip (tooltipFor (name));
}

EdgeMeter::~EdgeMeter() = default;

juce::String EdgeMeter::tooltipFor (const juce::String& caption)
{
    return caption + " peak level in dBFS (held 1.5 s) - 0.0 in red on OUT means the guard is clipping. Click to clear.";
}

float EdgeMeter::levelFraction (float x) noexcept
{
    // Written as a negated test so that NaN also gives 0, along with zero and negative levels,
    // which have no logarithm.
    if (! (x > 0.0f))
        return 0.0f;
    // A level of 0.5 is about -6.02 dB, so (-6.02 + 60) / 60 gives about 0.9 of the bar.
    return std::clamp ((std::max (20.0f * std::log10 (x), -60.0f) + 60.0f) / 60.0f, 0.0f, 1.0f);
}

EdgeMeter::Readout EdgeMeter::readoutFor (float db)
{
    // Held levels are floored at -60, so the lowest half decibel of the scale reads as silence.
    if (db <= -59.5f)
        return { "-inf", Theme::ink3 };

    const auto colour = db >= -0.05f ? Theme::meterHot : (db > -6.0f ? Theme::meterWarn : Theme::ink2);
    // The hyphen becomes a true minus sign (U+2212). A plus is added only above 0.05, so a level
    // that rounds to 0.0 carries no sign.
    auto text = juce::String (db, 1).replace ("-", juce::String::fromUTF8 ("\xE2\x88\x92"));
    if (db > 0.05f)
        text = "+" + text;
    return { text, colour };
}

bool EdgeMeter::refresh()
{
    bool changed = false;
    auto moved = [] (float a, float b) { return std::abs (a - b) > 1.0e-4f; };

    // Relaxed loads are enough: each value is shown by itself, and nothing else is read on the
    // strength of it.
    const float pl = meter.peakL.load (std::memory_order_relaxed);
    const float rl = meter.rmsL.load (std::memory_order_relaxed);
    changed = moved (pl, peakL) || moved (rl, rmsL);
    peakL = pl;
    rmsL = rl;
    // The latch changes state once, so a level that stays above full scale forces no repaint by
    // itself. Only mouseDown clears it.
    if (peakL > 1.0f && ! clipLatched)
        changed = clipLatched = true;

    const float pr = meter.peakR.load (std::memory_order_relaxed);
    const float rr = meter.rmsR.load (std::memory_order_relaxed);
    // The right channel is compared only if the left has not already called for a repaint. Its new
    // values are stored either way.
    if (! changed)
        changed = moved (pr, peakR) || moved (rr, rmsR);
    peakR = pr;
    rmsR = rr;
    if (peakR > 1.0f && ! clipLatched)
        changed = clipLatched = true;

    const auto now = clock();
    const float peak = std::max (peakL, peakR);
    const float db = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -60.0f) : -60.0f;

    // An equal level also renews the hold. After a click the held level is -60, which db cannot be
    // below, so the next refresh lands here and takes the current level at once.
    if (db >= heldDb)
    {
        heldAtMs = now;
        // Changes under 0.05 dB, half a step of the one-decimal readout, do not trigger a repaint.
        changed = changed || std::abs (db - heldDb) >= 0.05f;
        heldDb = db;
    }
    else if (now - heldAtMs >= holdMs + 1)
    {
        // The hold ran out: the readout follows the falling level until a louder one renews the hold.
        changed = changed || std::abs (db - heldDb) >= 0.05f;
        heldDb = db;
    }

    if (changed)
        repaint();
    return changed;
}

void EdgeMeter::mouseDown (const juce::MouseEvent&)
{
    clipLatched = false;
    heldDb = -60.0f;
    heldAtMs = 0;
    repaint();
}

void EdgeMeter::paint (juce::Graphics& g)
{
    namespace type = pelto::tokens::type;
    const float W = (float) getWidth(), H = (float) getHeight();

    // The height is shared out from the bottom. At 200 px the text strip takes 34 px, 17 of them
    // for the readout, and the well gets the upper 166. A very low component loses the well first.
    const float a = std::min (H, 34.0f);
    const float b = std::min (a, 17.0f);
    const float c = H - a;

    const auto readout = readoutFor (heldDb);
    g.setFont (Fonts::forRole (type::axis, 0.0f));
    g.setColour (readout.colour);
    g.drawText (readout.text, juce::Rectangle<float> (0.0f, c + 3.0f, W, std::max (0.0f, b - 3.0f)), juce::Justification::centred, false);

    g.setFont (Fonts::forRole (type::section, 10.0f));
    g.setColour (Theme::ink3);
    g.drawText (name.toUpperCase(), juce::Rectangle<float> (0.0f, c + b, W, std::min (a - b, 13.0f)), juce::Justification::centred, false);

    const juce::Rectangle<float> well ((W - 24.0f) / 2.0f, 0.0f, 24.0f, c);
    g.setColour (Theme::well);
    g.fillRoundedRectangle (well, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 178), 0.0f, well.getY(),
                                             juce::Colours::black.withAlpha ((juce::uint8) 0), 0.0f, well.getY() + 5.0f, false));
    g.fillRoundedRectangle (well, 6.0f);

    const float x0 = well.getX() + 3.0f, y0 = 3.0f;
    const float ih = std::max (0.0f, c - 6.0f);
    const float lh = std::min (ih, 4.0f);

    if (clipLatched)
    {
        g.setColour (Theme::meterHot);
        g.fillRoundedRectangle (x0, y0, 18.0f, lh, 2.0f);
    }
    else
    {
        g.setColour (Theme::ink4);
        g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, 17.0f, std::max (0.0f, lh - 1.0f), 2.0f, 1.0f);
    }

    const float gap = std::min (ih - lh, 3.0f);
    const float y1 = y0 + lh + gap;
    const float bh = ih - lh - gap;
    drawBar (g, { x0, y1, 8.0f, bh }, peakL, rmsL);
    drawBar (g, { x0 + 10.0f, y1, 8.0f, bh }, peakR, rmsR);
}

void EdgeMeter::drawBar (juce::Graphics& g, juce::Rectangle<float> bar, float peak, float rms)
{
    const float x = bar.getX(), y = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
    const float bottom = y + h;
    if (w < 2.0f || h < 8.0f)
        return;

    // Ticks at -6, -12, -24, -36 and -48 dBFS.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    // Each fraction is (dB + 60) / 60, so -6 dB sits at 0.9 and -48 dB at 0.2.
    for (float f : { 0.9f, 0.8f, 0.6f, 0.4f, 0.2f })
        g.fillRect (juce::Rectangle<float> (x, bottom - f * h, w, 1.0f));

    const float r = levelFraction (rms) * h;
    if (r > 1.0f)
    {
        // The gradient spans the whole bar, not the filled part, so a given height has the same
        // colour at any level.
        juce::ColourGradient fill (Theme::meterCalm, 0.0f, bottom, Theme::meterHot, 0.0f, y, false);
        fill.addColour (0.7, Theme::meterCalm);
        fill.addColour (0.88, Theme::meterWarn);
        g.setGradientFill (fill);
        g.setOpacity (0.9f);
        g.fillRoundedRectangle (x, bottom - r, w, r, 2.0f);
        g.setOpacity (1.0f);
    }

    const float p = levelFraction (peak) * h;
    if (p > 1.0f)
    {
        g.setColour (peak > 1.0f ? Theme::meterHot : Theme::bright);
        // The limit of h - 1.5 keeps the line inside the bar at full scale.
        g.fillRect (juce::Rectangle<float> (x, bottom - std::min (h - 1.5f, p), w, 1.5f));
    }

    // The cap follows the current peak, unlike the lamp, which stays lit.
    if (peak > 1.0f)
    {
        g.setColour (Theme::meterHot);
        g.fillRect (juce::Rectangle<float> (x, y, w, 3.0f));
    }
}
