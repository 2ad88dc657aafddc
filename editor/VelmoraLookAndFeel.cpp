/*
 * Paints rotary knobs in layers, back to front: two passes of tick marks, a black ring with a
 * shadow, a shaded body disc, then a pointer turned to the slider's value. Buttons get a grey face
 * offset over a black shadow, and pressing one moves the face one pixel toward the shadow. Button
 * and label fonts follow FontSize. The constructor sets the default sans-serif name only when the
 * system can make that typeface.
 */
#include "VelmoraLookAndFeel.h"

#include <cmath>

namespace
{
// Casts toward zero, so a shadow offset below one pixel, such as 0.88, becomes 0.
int Truncated (double v) noexcept { return static_cast<int> (v); }

// Keeps blur radii at least 1: for a 110-pixel knob, t = 1.76 and BlurRadius (0.5 * t) =
// BlurRadius (0.88) = 1.
int BlurRadius (double v) noexcept { return std::max (1, Truncated (v)); }

juce::Path CircleAround (double centreX, double centreY, double radius)
{
    juce::Path path;
    path.addEllipse (static_cast<float> (centreX - radius), static_cast<float> (centreY - radius),
                     static_cast<float> (2.0 * radius), static_cast<float> (2.0 * radius));
    return path;
}

// Rotates about the origin first and then translates, so any path passed in must be built around
// (0, 0), as the ticks and the pointer are.
juce::AffineTransform RotatedAbout (float angle, double centreX, double centreY) noexcept
{
    return juce::AffineTransform::rotation (angle).translated (static_cast<float> (centreX), static_cast<float> (centreY));
}

void FillEllipse (juce::Graphics& g, juce::Colour colour, double x, double y, double size)
{
    g.setColour (colour);
    g.fillEllipse (static_cast<float> (x), static_cast<float> (y), static_cast<float> (size), static_cast<float> (size));
}

void DrawRing (juce::Graphics& g, double r, double t, double centreX, double centreY)
{
    const auto ring = CircleAround (centreX, centreY, 1.02 * r);
    g.setColour (juce::Colour (0xff000000));
    g.strokePath (ring, juce::PathStrokeType (static_cast<float> (0.5 * t), juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));
    // The negative y offset casts this shadow upward, above the ring.
    juce::DropShadow (juce::Colour (0x50000000), BlurRadius (0.5 * t), { 0, -Truncated (t) }).drawForPath (g, ring);
}

void DrawBody (juce::Graphics& g, double r, double t, double centreX, double centreY)
{
    const auto bodyRadius = 0.8 * r;
    juce::DropShadow (juce::Colours::black, BlurRadius (t), { 0, Truncated (t) })
        .drawForPath (g, CircleAround (centreX, centreY, bodyRadius));

    // Draws a white disc one pixel up and a black disc one pixel down, then covers both with the
    // gradient body, which leaves a light top rim and a dark bottom rim.
    const auto left = centreX - bodyRadius, top = centreY - bodyRadius, size = 2.0 * bodyRadius;
    FillEllipse (g, juce::Colour (0xffffffff), left, top - 1.0, size);
    FillEllipse (g, juce::Colour (0xff000000), left, top + 1.0, size);

    // A radial gradient centred 0.6r above the knob centre that reaches to r + 0.1 below it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffa0a0a0), static_cast<float> (centreX),
                                             static_cast<float> (centreY - 0.6 * r), juce::Colour (0xff707070),
                                             static_cast<float> (centreX), static_cast<float> (centreY + r + 0.1), true));
    g.fillEllipse (static_cast<float> (left), static_cast<float> (top), static_cast<float> (size), static_cast<float> (size));
}

void DrawPointer (juce::Graphics& g, float angle, double r, double t, double centreX, double centreY)
{
    juce::Path pointer;
    // A bar 3t wide and centred on x = 0. With r = 44 and t = 1.76 it runs from y = −31.68 to
    // −14.08, which is above the centre before rotation.
    pointer.addRectangle (static_cast<float> (-1.5 * t), static_cast<float> (2.0 * t - 0.8 * r),
                          static_cast<float> (3.0 * t), static_cast<float> (0.4 * r));
    pointer.applyTransform (RotatedAbout (angle, centreX, centreY));

    juce::DropShadow (juce::Colours::black, BlurRadius (0.5 * t), { 0, Truncated (t) }).drawForPath (g, pointer);
    g.setColour (juce::Colour (0xfff0f0f0));
    g.fillPath (pointer);
}

// Steps that are too coarse or too fine to read get ticks at every tenth instead.
float TickSpacing (const juce::Slider& slider) noexcept
{
    // The share of the range taken by one step. For 0..1 with interval 0.25 this gives 0.25 and
    // ticks at 0, 0.25, …, 1. An interval of 0.01, of 0, or equal to the whole range falls back to
    // 0.1, as does a zero range, which gives NaN. A spacing of 0 would never advance AddSteps'
    // loop.
    const auto fraction = static_cast<float> (slider.getInterval() / (slider.getMaximum() - slider.getMinimum()));
    return (std::isnan (fraction) || fraction > 0.79f || fraction < 0.019f) ? 0.1f : fraction;
}

bool HasSystemTypeface (const juce::String& name)
{
    return juce::Typeface::createSystemTypefaceFor (juce::Font (juce::FontOptions (name, 12.0f, juce::Font::plain))) != nullptr;
}
} // namespace

VelmoraLookAndFeel::VelmoraLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffa0a0a0));

    // Naming a typeface the system lacks would leave every default-font text blank on Linux.
    if (HasSystemTypeface (PreferredSansSerif))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (PreferredSansSerif);
}

void VelmoraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool, bool isButtonDown)
{
    const auto width = button.getWidth(), height = button.getHeight();
    // Caps the shadow inset at 2 pixels so that very small buttons still get a face.
    const auto m = std::min (width, 2), n = std::min (height, 2);
    g.setColour (juce::Colours::black);
    g.fillRect (m, n, width - m, height - n);

    // For an 80 × 30 button the shadow fills (2, 2, 78, 28) and the face fills (0, 0, 78, 28), or
    // (1, 1, 78, 28) while held down.
    const auto shift = isButtonDown ? 1 : 2;
    g.setColour (juce::Colour (0xff505050));
    g.fillRect (m - shift, n - shift, width - m, height - n);
}

// Ignores the button height and always returns FontSize.
juce::Font VelmoraLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (juce::FontOptions (FontSize));
}

void VelmoraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.isEnabled() ? juce::Colour (0xffa0a0a0) : juce::Colours::white);

    const auto width = button.getWidth(), height = button.getHeight();
    const auto cornerSize = std::min (width, height) / 2;
    // For a 16-point font, fontHeight = 10, since 9.6 rounds up. On an 80 × 30 button, cornerSize
    // = 15, both indents are min (10, 2 + 7) = 9, and the text is 62 wide.
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // A button too narrow for any text draws no text.
    if (textWidth <= 0)
        return;

    // The text also moves down and right: by 1 pixel at rest and by 3 when pressed.
    const auto yIndent = std::min (4, juce::roundToInt (height * 0.3));
    const auto offset = isButtonDown ? 3 : 1;
    g.drawFittedText (button.getButtonText(), leftIndent + offset, yIndent + offset, textWidth,
                      height - 2 * yIndent - 4, juce::Justification::centred, 2);
}

juce::Font VelmoraLookAndFeel::getLabelFont (juce::Label& label)
{
    // With the default FontSize this gives 12.8.
    return label.getFont().withHeight (0.8f * FontSize);
}

void VelmoraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider& slider)
{
    // For a 110 × 110 area, r = 44, t = 1.76 and the tick length is 4.4. The centre sits 6 pixels
    // below the middle of the area.
    const auto r = 0.4 * std::min (width, height);
    const auto t = 0.04 * r;
    const auto centreX = x + 0.5 * width;
    const auto centreY = y + 0.5 * height + 6.0;
    const auto tickLength = static_cast<double> (static_cast<float> (0.1 * r));
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // The shadow pass goes first so that the translucent second pass lands over it.
    AddSteps (g, slider, rotaryStartAngle, rotaryEndAngle, r, t, centreX, centreY, tickLength, true);
    AddSteps (g, slider, rotaryStartAngle, rotaryEndAngle, r, t, centreX, centreY, tickLength, false);
    // Ring, then body, then pointer: each layer covers part of the one before.
    DrawRing (g, r, t, centreX, centreY);
    DrawBody (g, r, t, centreX, centreY);
    DrawPointer (g, angle, r, t, centreX, centreY);
}

void VelmoraLookAndFeel::AddSteps (juce::Graphics& g, juce::Slider& slider, float startAngle, float endAngle,
                                   double radius, double lineWidth, double centreX, double centreY,
                                   double tickLength, bool shadowPass)
{
    const auto spacing = TickSpacing (slider);
    const auto tickWidth = (shadowPass ? 0.707f : 0.4f) * lineWidth;
    // A faint white glow whose offset truncates to 0 for any lineWidth below 4.
    const juce::DropShadow glow (juce::Colour (0x40ffffff), BlurRadius (0.1 * lineWidth), { 0, Truncated (0.25 * lineWidth) });

    // The 1.01 bound keeps the last tick, because adding 0.1 ten times in float can end slightly
    // above 1.0.
    for (float position = 0.0f; position <= 1.01f; position += spacing)
    {
        juce::Path tick;
        // Each tick is tickWidth wide and runs from x = −tickWidth to 0, reaching inward from
        // radius − lineWidth. With r = 44 and t = 1.76 that is y = −42.24 to −37.84 before
        // rotation.
        tick.addRectangle (static_cast<float> (-tickWidth), static_cast<float> (-(radius - lineWidth)),
                           static_cast<float> (tickWidth), static_cast<float> (tickLength));
        tick.applyTransform (RotatedAbout (startAngle + position * (endAngle - startAngle), centreX, centreY));

        if (shadowPass)
        {
            glow.drawForPath (g, tick);
            g.setColour (juce::Colour (0xff000000));
        }
        else
        {
            g.setColour (juce::Colour (0x50000000));
        }

        g.fillPath (tick);
    }
}
