/*
 * Shows an editor of nine knobs, each bound by index to one processor parameter. A 33 ms timer
 * copies every parameter into its knob without notification. Knob moves go back to the parameters
 * through the slider listener callbacks, wrapped in change gestures while dragging. Knobs are laid
 * out in a grid of Columns by Rows below a header.
 */
#include "PluginEditor.h"

GorlanAudioProcessorEditor::GorlanAudioProcessorEditor (GorlanAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      Processor (&owner)
{
    // The chord knob is bound before the waveform knob.
    for (const auto index : { 0, 1, 2, 3, 4, 5, 7, 6, 8 })
        BindKnob (index);

    // The destructor clears the look and feel again.
    setLookAndFeel (&EditorLookAndFeel);
    // Width is Columns knobs plus a margin on each side and a gap between neighbouring columns;
    // height does the same for rows and adds the header.
    setSize (Columns * KnobSize + 2 * MarginX + GapX * (Columns - 1),
             Rows * KnobSize + 2 * MarginY + GapY * (Rows - 1) + HeaderHeight);
    // About thirty updates a second.
    startTimer (33);
}

GorlanAudioProcessorEditor::~GorlanAudioProcessorEditor()
{
    // The timer stops first so no callback runs while the editor is torn down.
    stopTimer();
    setLookAndFeel (nullptr);
}

std::array<juce::AudioParameterFloatVelmora*, GorlanAudioProcessorEditor::NumKnobs>
GorlanAudioProcessorEditor::GetParameters() const
{
    // The order fixes knob indices: waveform is 6, chord 7, tuning 8.
    return { Processor->VolumeParameter, Processor->CutoffParameter,     Processor->ResonanceParameter,
             Processor->DecayParameter,  Processor->LengthParameter,     Processor->PulseWidthParameter,
             Processor->WaveformParameter, Processor->ChordParameter,    Processor->TuningParameter };
}

void GorlanAudioProcessorEditor::BindKnob (int index)
{
    auto& knob = GetKnob (index);
    knob.Assign (GetParameters()[static_cast<size_t> (index)], juce::Slider::RotaryVerticalDrag);
    // The editor listens to each knob, which routes value changes and drags into the callbacks
    // below.
    knob.addListener (this);
    // EnableTitle comes after Assign because it reads the parameter's name.
    knob.EnableTitle();
    addAndMakeVisible (knob);
}

void GorlanAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::FontOptions (25.0f, juce::Font::plain)));
    g.drawFittedText ("Gorlan", 20, 0, width - 40, HeaderHeight, juce::Justification::centredLeft, 1);

    g.setColour (juce::Colours::grey);
    g.setFont (juce::Font (juce::FontOptions (10.5f, juce::Font::plain)));
    // Both grey lines share the header band inset 7 pixels top and bottom, one at its top right
    // and one at its bottom right.
    g.drawFittedText ("v61.284 by Velmora", 20, 7, width - 40, HeaderHeight - 14, juce::Justification::topRight, 1);
    g.drawFittedText ("Based on Dessel KR2002 for Halvo", 20, 7, width - 40, HeaderHeight - 14,
                      juce::Justification::bottomRight, 1);
}

void GorlanAudioProcessorEditor::resized()
{
    for (int index = 0; index < NumKnobs; ++index)
    {
        // Knobs fill rows left to right in parameter order.
        const auto column = index % Columns, row = index / Columns;
        GetKnob (index).setBounds (MarginX + (GapX + KnobSize) * column,
                                   MarginY + HeaderHeight + (GapY + KnobSize) * row,
                                   KnobSize, KnobSize);
    }
}

void GorlanAudioProcessorEditor::timerCallback()
{
    updateAllParameters();
    // TickCount cycles through 0 to 2047 and repaints only at 1, so once every 2048 ticks, about
    // every 67.6 s at 33 ms.
    TickCount = (TickCount + 1) % 2048;

    if (TickCount == 1)
        repaint();
}

void GorlanAudioProcessorEditor::updateAllParameters()
{
    const auto parameters = GetParameters();

    for (int index = 0; index < NumKnobs; ++index)
        GetKnob (index).setValue (parameters[static_cast<size_t> (index)]->get(), juce::dontSendNotification);
}

juce::AudioParameterFloatVelmora* GorlanAudioProcessorEditor::BoundParameter (juce::Slider* slider)
{
    // Sliders that are not ParameterSlider, or knobs without a parameter, give null, and the
    // callbacks then do nothing.
    auto* knob = dynamic_cast<ParameterSlider*> (slider);
    return knob != nullptr ? knob->Parameter : nullptr;
}

void GorlanAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (auto* parameter = BoundParameter (slider))
        parameter->setValueNotifyingHost (static_cast<float> (slider->getValue()));
}

// Hosts record touch and latch automation, and group undo steps, only inside a gesture.
// The slider reports drags, double-click and Ctrl-click resets and wheel moves as drags.
void GorlanAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = BoundParameter (slider))
        parameter->beginChangeGesture();
}

void GorlanAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    // Pairs with the beginChangeGesture in sliderDragStarted.
    if (auto* parameter = BoundParameter (slider))
        parameter->endChangeGesture();
}
