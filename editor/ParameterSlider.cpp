/*
 * Makes a rotary knob for one parameter. Assign derives the range from the parameter's steps and
 * choices, shows its text, sets a reset to its default and sets up drag handling. It also
 * registers ValueListener, which the destructor removes. The listener only raises an atomic flag,
 * so it can be called from any thread. EnableTitle adds a name label, which resized places.
 */
#include "ParameterSlider.h"

#include <algorithm>

void ValueChangeListener::parameterValueChanged (int, float)
{
    // Relaxed ordering is enough because the flag guards no other data.
    Changed.store (true, std::memory_order_relaxed);
}

void ValueChangeListener::parameterGestureChanged (int, bool) {}

ParameterSlider::ParameterSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
}

ParameterSlider::~ParameterSlider()
{
    // Parameter stays null when Assign was never called.
    if (Parameter != nullptr)
        Parameter->removeListener (&ValueListener);
}

void ParameterSlider::Assign (juce::AudioParameterFloatVelmora* parameter, juce::Slider::SliderStyle)
{
    Parameter = parameter;
    setSliderStyle (juce::Slider::RotaryVerticalDrag);

    // The lambda reads Parameter on each call and formats the knob's normalised value through the
    // parameter's own text conversion.
    textFromValueFunction = [this] (double value)
    {
        return juce::String::fromUTF8 (Parameter->GetValueAsText (static_cast<float> (value)).c_str());
    };

    SetRangeForParameter();
    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 20);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff909090));
    SetDragBehaviour();
    // Double-click, or a click with Ctrl held, returns the knob to the parameter's default.
    setDoubleClickReturnValue (true, static_cast<double> (Parameter->GetDefaultValue()), juce::ModifierKeys::ctrlModifier);
    // Changed starts true, so the first poll sees a change even before the parameter moves.
    Parameter->addListener (&ValueListener);
}

// Choice knobs stop at the last named position even when the parameter has more steps.
void ParameterSlider::SetRangeForParameter()
{
    const auto steps = Parameter->GetSteps();
    const auto choices = static_cast<int> (Parameter->GetChoices().size());

    if (Parameter->GetTranslation() == juce::ValueTranslation::Choice && steps >= 2 && choices >= 2)
    {
        // With 10 steps and 6 choices, last is 5 and the interval 1/9, so the range ends at 5/9;
        // with 12 choices it ends at 1.0.
        const auto last = static_cast<double> (std::min (choices, steps) - 1);
        const auto interval = 1.0 / static_cast<double> (steps - 1);
        setRange (0.0, last * interval, interval);
    }
    else if (Parameter->GetTranslation() != juce::ValueTranslation::Choice && steps >= 2)
    {
        // Five steps give an interval of 0.25.
        setRange (0.0, 1.0, 1.0 / static_cast<double> (steps - 1));
    }
    else
    {
        // An interval of zero leaves the knob continuous; choice parameters with fewer than two
        // steps or choices also land here.
        setRange (0.0, 1.0, 0.0);
    }
}

// Drags are always absolute; Alt at the start of a drag makes it ten times finer.
void ParameterSlider::SetDragBehaviour()
{
    setVelocityModeParameters (0.05, 1, 0.1, false, juce::ModifierKeys::ctrlAltCommandModifiers);
    setVelocityBasedMode (false);

    onDragStart = [this]
    {
        const auto fine = juce::ModifierKeys::currentModifiers.isAltDown();
        // Sensitivity is the drag distance in pixels for the full range: 250 normally, 2500 with
        // Alt. It is read once per drag, so pressing Alt mid-drag changes nothing.
        setMouseDragSensitivity (fine ? 2500 : 250);
    };
}

void ParameterSlider::EnableTitle()
{
    // Does nothing until Assign has set a parameter.
    if (Parameter == nullptr)
        return;

    TitleEnabled = true;
    Title.setText (Parameter->getName (40), juce::dontSendNotification);
    Title.setFont (juce::Font (juce::FontOptions (16.0f)));
    Title.setColour (juce::Label::textColourId, juce::Colours::white);
    Title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (Title);
}

void ParameterSlider::resized()
{
    juce::Slider::resized();

    // The title is 20 pixels high, starts 4 pixels above the knob's top and reaches 10 pixels past
    // each side.
    if (TitleEnabled)
        Title.setBounds (-10, -4, getWidth() + 20, 20);
}
