/*
 * Declares a LookAndFeel_V4 subclass that redraws text buttons and rotary sliders and sizes button
 * and label fonts from FontSize. FontSize is public and is read on every call, so a change shows
 * at the next paint.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Velmora's drawing style: bevelled grey knobs with ticks, flat grey buttons.
class VelmoraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmoraLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Draws one pass of a knob's ticks. drawRotarySlider calls it with shadowPass true first and
    // then with false.
    void AddSteps (juce::Graphics&, juce::Slider&, float startAngle, float endAngle, double radius, double lineWidth,
                   double centreX, double centreY, double tickLength, bool shadowPass);

    float FontSize = 16.0f;
    static constexpr const char* PreferredSansSerif = "Helvetica Neue";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraLookAndFeel)
};
