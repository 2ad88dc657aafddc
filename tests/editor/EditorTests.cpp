/*
 * Tests the plugin editor with its processor: the fixed grid of knobs bound in parameter order,
 * their ranges and choice names, read-only value text, resets by double-click or Ctrl-click, drag
 * sensitivity, and how host and user changes cross between knob and parameter. Mouse input is
 * synthesised by building MouseEvents and setting ModifierKeys::currentModifiers directly, and the
 * editor's timer is driven by calling timerCallback, so host values reach the knobs only when a
 * test ticks. A second group paints the editor into software images and samples pixels along dial
 * radii to check pointer, ring, body and tick marks, saving PNGs for inspection. The look-and-feel
 * is also tested on its own with bare sliders, labels and buttons.
 */
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace
{
// Taken from the editor so every per-knob array here matches its knob count.
constexpr int NumKnobs = GorlanAudioProcessorEditor::NumKnobs;
// Indices of the two choice knobs, whose ranges stop at their last named position.
constexpr int WaveformKnob = 6;
constexpr int ChordKnob = 7;
constexpr double Pi = juce::MathConstants<double>::pi;

// Parameters are indexed in the processor's order, the same order the editor binds its knobs in.
juce::AudioParameterFloatVelmora& ParameterAt (GorlanAudioProcessor& processor, int index)
{
    return *dynamic_cast<juce::AudioParameterFloatVelmora*> (processor.getParameters()[index]);
}

// What a host does: set the value without echoing it back to itself.
void SetFromHost (juce::AudioProcessorParameter& parameter, float value)
{
    // setValue alone changes the value without setValueNotifyingHost, so no listener callback or
    // host notification comes from the change itself.
    parameter.setValue (value);
}

juce::MouseEvent MouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                               juce::Point<float> downPosition, int clicks)
{
    // Press time and event time are the same; clicks sets the click count, 2 for a double-click.
    const auto now = juce::Time::getCurrentTime();
    // The last argument marks the event as a drag whenever the position has moved from the press.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, clicks,
             position != downPosition };
}

// Presses, drags vertically and releases; modifiersDuringDrag lets a key change after the press.
void DragVertically (juce::Slider& knob, float pixelsUp, juce::ModifierKeys modifiersAtPress,
                     juce::ModifierKeys modifiersDuringDrag)
{
    // A point inside the 110 x 110 knob; only the vertical distance travelled matters.
    const juce::Point<float> start { 55.0f, 45.0f };
    // Screen y grows downward, so a positive pixelsUp puts end above start.
    const auto end = start - juce::Point<float> { 0.0f, pixelsUp };

    // The global modifier state is set alongside the event's, with the left button down, so code
    // reading either sees the same keys.
    juce::ModifierKeys::currentModifiers = modifiersAtPress.withFlags (juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (MouseEventAt (knob, start, juce::ModifierKeys::currentModifiers, start, 1));

    // Changing keys after mouseDown separates what is read at the press from what is read during
    // the drag.
    juce::ModifierKeys::currentModifiers = modifiersDuringDrag.withFlags (juce::ModifierKeys::leftButtonModifier);
    knob.mouseDrag (MouseEventAt (knob, end, juce::ModifierKeys::currentModifiers, start, 1));
    // The release carries no button flag, as a real button-up does.
    knob.mouseUp (MouseEventAt (knob, end, modifiersDuringDrag, start, 1));
    // Cleared so later events in the same process see no stale keys.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

void ClickWith (juce::Slider& knob, juce::ModifierKeys modifiers)
{
    const juce::Point<float> position { 55.0f, 45.0f };
    // Left button plus the given keys at the press; the release again carries no button flag.
    juce::ModifierKeys::currentModifiers = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (MouseEventAt (knob, position, juce::ModifierKeys::currentModifiers, position, 1));
    knob.mouseUp (MouseEventAt (knob, position, modifiers, position, 1));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

// The value box is the knob's only Label child other than Title; nullptr if the slider has created
// none.
juce::Label* ValueBoxOf (ParameterSlider& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label != &knob.Title)
            return label;

    return nullptr;
}

struct RecordingParameterListener : juce::AudioProcessorParameter::Listener
{
    // Every value change is recorded in order, so an empty list proves nothing was sent.
    void parameterValueChanged (int, float newValue) override { Values.push_back (newValue); }
    void parameterGestureChanged (int, bool) override {}

    std::vector<float> Values;
};

struct CountingSliderListener : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++Calls; }
    int Calls = 0;
};

// Stands in for the window's backing store so that repaint requests can be counted.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // A whole-window repaint reaches invalidateAll, so FullRepaints counts those; partial
    // invalidations are accepted and not counted.
    bool invalidateAll() override { ++FullRepaints; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    int FullRepaints = 0;
};

class EditorTest : public testing::Test
{
protected:
    GorlanAudioProcessor Processor;
    // Members are destroyed in reverse order, so the editor goes before the processor it refers
    // to.
    std::unique_ptr<GorlanAudioProcessorEditor> Editor = std::make_unique<GorlanAudioProcessorEditor> (Processor);

    ParameterSlider& Knob (int index) { return Editor->GetKnob (index); }
    juce::AudioParameterFloatVelmora& Parameter (int index) { return ParameterAt (Processor, index); }
};

//==============================================================================
TEST_F (EditorTest, HasFixedSizeAndKnobGridBoundToHostOrder)
{
    EXPECT_EQ (Editor->getWidth(), 358);
    EXPECT_EQ (Editor->getHeight(), 474);
    EXPECT_FALSE (Editor->isResizable());

    // Three rows of three 110-pixel knobs, 112 pixels apart across and 150 down, in parameter
    // order left to right, top to bottom.
    const std::array<juce::Rectangle<int>, NumKnobs> expected { {
        { 12, 52, 110, 110 },  { 124, 52, 110, 110 },  { 236, 52, 110, 110 },
        { 12, 202, 110, 110 }, { 124, 202, 110, 110 }, { 236, 202, 110, 110 },
        { 12, 352, 110, 110 }, { 124, 352, 110, 110 }, { 236, 352, 110, 110 } } };

    for (int index = 0; index < NumKnobs; ++index)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (Knob (index).getBounds(), expected[(size_t) index]);
        EXPECT_EQ (Knob (index).Parameter, &Parameter (index));
        EXPECT_TRUE (Knob (index).isVisible());
        EXPECT_EQ (Knob (index).getParentComponent(), Editor.get());
        EXPECT_EQ (Knob (index).getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (Knob (index).Title.getText(), Parameter (index).getName (40));
        // The title reaches 10 pixels left and 4 above the knob's own area; the drawing test
        // checks nothing shows outside the knob.
        EXPECT_EQ (Knob (index).Title.getBounds(), juce::Rectangle<int> (-10, -4, 130, 20));
        EXPECT_EQ (&Knob (index).getLookAndFeel(), &Editor->getLookAndFeel());
    }

    EXPECT_NE (dynamic_cast<VelmoraLookAndFeel*> (&Editor->getLookAndFeel()), nullptr);
    EXPECT_TRUE (Editor->isTimerRunning());
    // A 33 ms timer, about 30 ticks a second, carries host changes to the knobs.
    EXPECT_EQ (Editor->getTimerInterval(), 33);
}

TEST_F (EditorTest, KnobRangesCoverOnlyNamedChoicesOrTheWholeRange)
{
    struct Case { int Knob; double Maximum; double Interval; };
    // Continuous knobs span 0 to 1 without steps; the waveform knob stops at 5 of 9 steps and the
    // chord knob at 16 of 19.
    const Case cases[] = { { 0, 1.0, 0.0 }, { 1, 1.0, 0.0 }, { 2, 1.0, 0.0 }, { 3, 1.0, 0.0 }, { 4, 1.0, 0.0 },
                           { 5, 1.0, 0.0 }, { WaveformKnob, 5.0 / 9.0, 1.0 / 9.0 },
                           { ChordKnob, 16.0 / 19.0, 1.0 / 19.0 }, { 8, 1.0, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.Knob);
        EXPECT_EQ (Knob (c.Knob).getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (Knob (c.Knob).getMaximum(), c.Maximum);
        EXPECT_DOUBLE_EQ (Knob (c.Knob).getInterval(), c.Interval);
        EXPECT_DOUBLE_EQ (Knob (c.Knob).getSkewFactor(), 1.0);

        const auto rotary = Knob (c.Knob).getRotaryParameters();
        // The dial turns from 1.2 pi to 2.8 pi, 288 degrees, leaving its gap at the bottom.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, (float) (1.2 * Pi));
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, (float) (2.8 * Pi));
        EXPECT_TRUE (rotary.stopAtEnd);
    }
}

TEST_F (EditorTest, ChoiceKnobsShowEveryNamedPositionAndClampBeyondThem)
{
    const auto& waveformNames = Processor.GetWaveformNames();
    for (size_t position = 0; position < waveformNames.size(); ++position)
        EXPECT_EQ (Knob (WaveformKnob).getTextFromValue ((double) position / 9.0), juce::String (waveformNames[position]));

    const auto& chordNames = Processor.GetChordNames();
    for (size_t position = 0; position < chordNames.size(); ++position)
        EXPECT_EQ (Knob (ChordKnob).getTextFromValue ((double) position / 19.0), juce::String (chordNames[position]));

    // Host values past the named positions show the last name; the parameter keeps its value.
    SetFromHost (Parameter (WaveformKnob), 0.7f);
    // Waveform 0.7 lies past its last named position 5/9 (about 0.556), and chord 1.0 past 16/19.
    SetFromHost (Parameter (ChordKnob), 1.0f);
    // Host values are copied onto the knobs only when the timer ticks.
    Editor->timerCallback();

    // The knob clamps to its maximum and shows the last name, while the parameter keeps the host's
    // value, so the clamp is never written back.
    EXPECT_DOUBLE_EQ (Knob (WaveformKnob).getValue(), 5.0 / 9.0);
    EXPECT_EQ (ValueBoxOf (Knob (WaveformKnob))->getText(), "Sine2");
    EXPECT_FLOAT_EQ (Parameter (WaveformKnob).get(), 0.7f);
    EXPECT_DOUBLE_EQ (Knob (ChordKnob).getValue(), 16.0 / 19.0);
    EXPECT_EQ (ValueBoxOf (Knob (ChordKnob))->getText(), "VengBoyz");
    EXPECT_FLOAT_EQ (Parameter (ChordKnob).get(), 1.0f);
}

TEST_F (EditorTest, TextBoxShowsTheParametersOwnTextAndIsReadOnly)
{
    // Waveform 2/9 and chord 12/19 land exactly on named positions.
    const float hostValues[NumKnobs] = { 0.0f, 0.5f, 0.125f, 1.0f, 0.0f, 0.75f, 2.0f / 9.0f, 12.0f / 19.0f, 0.75f };
    for (int index = 0; index < NumKnobs; ++index)
        SetFromHost (Parameter (index), hostValues[index]);

    Editor->timerCallback();

    for (int index = 0; index < NumKnobs; ++index)
    {
        SCOPED_TRACE (index);
        auto* box = ValueBoxOf (Knob (index));
        ASSERT_NE (box, nullptr);
        // The box shows the parameter's own text, not a number formatted by the slider.
        EXPECT_EQ (box->getText(), Parameter (index).getCurrentValueAsText());
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (5, 90, 100, 20));
        EXPECT_FALSE (box->isEditableOnSingleClick() || box->isEditableOnDoubleClick());
        EXPECT_FALSE (Knob (index).isTextBoxEditable());
        EXPECT_EQ (Knob (index).getTextBoxPosition(), juce::Slider::TextBoxBelow);
    }

    // Knob 0 at 0 reads OFF, knob 1 at 0.5 reads 632 Hz and knob 8 at 0.75 reads +50 %.
    EXPECT_EQ (ValueBoxOf (Knob (0))->getText(), "OFF");
    EXPECT_EQ (ValueBoxOf (Knob (1))->getText(), "632 Hz");
    EXPECT_EQ (ValueBoxOf (Knob (8))->getText(), "+50 %");
}

TEST_F (EditorTest, DoubleClickAndCtrlClickReturnEveryKnobToItsDefault)
{
    // Each value differs from that knob's default, so a reset shows as a change.
    const float offDefault[NumKnobs] = { 0.9f, 0.9f, 0.9f, 0.9f, 0.1f, 0.9f, 4.0f / 9.0f, 10.0f / 19.0f, 0.9f };
    const auto centre = juce::Point<float> { 55.0f, 45.0f };

    for (int index = 0; index < NumKnobs; ++index)
    {
        SCOPED_TRACE (index);
        auto& knob = Knob (index);
        auto& parameter = Parameter (index);

        SetFromHost (parameter, offDefault[index]);
        // Ticking first puts the host value on the knob, so each click starts from it.
        Editor->timerCallback();
        knob.mouseDoubleClick (MouseEventAt (knob, centre, juce::ModifierKeys::leftButtonModifier, centre, 2));
        EXPECT_FLOAT_EQ (parameter.get(), parameter.GetDefaultValue());

        SetFromHost (parameter, offDefault[index]);
        Editor->timerCallback();
        // Alt-click and a plain click must both leave the value where it was.
        ClickWith (knob, juce::ModifierKeys::altModifier);
        ClickWith (knob, juce::ModifierKeys());
        EXPECT_FLOAT_EQ (parameter.get(), offDefault[index]) << "only Ctrl resets on a single click";

        ClickWith (knob, juce::ModifierKeys::ctrlModifier);
        EXPECT_FLOAT_EQ (parameter.get(), parameter.GetDefaultValue());
    }
}

TEST_F (EditorTest, AltAtTheStartOfADragMakesItTenTimesFiner)
{
    struct Case { const char* Name; juce::ModifierKeys AtPress, DuringDrag; int Sensitivity; };
    const juce::ModifierKeys none, alt { juce::ModifierKeys::altModifier };
    // Sensitivity 250 means 250 pixels of drag cover the whole 0 to 1 range, and Alt held at the
    // press makes it 2500; only the press decides, so Alt released or pressed mid-drag leaves the
    // press's setting.
    const Case cases[] = { { "plain", none, none, 250 },
                           { "alt", alt, alt, 2500 },
                           { "alt released after the press", alt, none, 2500 },
                           { "alt pressed after the press", none, alt, 250 } };

    auto& cutoff = Parameter (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.Name);
        SetFromHost (cutoff, 0.25f);
        Editor->timerCallback();

        DragVertically (Knob (1), 125.0f, c.AtPress, c.DuringDrag);

        EXPECT_EQ (Knob (1).getMouseDragSensitivity(), c.Sensitivity);
        // 125 pixels up from 0.25 gives 0.25 + 125/250 = 0.75 plain and 0.25 + 125/2500 = 0.30
        // with Alt.
        EXPECT_NEAR (cutoff.get(), 0.25f + 125.0f / (float) c.Sensitivity, 1.0e-5f);
    }

    // Dragging down lowers the value.
    SetFromHost (cutoff, 0.5f);
    Editor->timerCallback();
    // 50 pixels down at 250 pixels per unit lowers 0.5 by 0.2, to 0.3.
    DragVertically (Knob (1), -50.0f, none, none);
    EXPECT_NEAR (cutoff.get(), 0.3f, 1.0e-5f);
}

TEST_F (EditorTest, HostChangesReachTheKnobsAtTheNextTickWithoutEchoing)
{
    // An initial tick syncs knobs and parameters before any listener is attached.
    Editor->timerCallback();

    struct Case { int Knob; float HostValue; double KnobValue; };
    // The chord knob turns host 0.3 into 6/19, the step nearest 0.3 × 19 = 5.7; continuous knobs
    // take the host value unchanged.
    const Case cases[] = { { 0, 0.1f, 0.1f }, { 1, 0.9f, 0.9f }, { 2, 0.75f, 0.75f }, { 3, 0.6f, 0.6f },
                           { 4, 0.2f, 0.2f }, { 5, 0.35f, 0.35f }, { WaveformKnob, 3.0f / 9.0f, 3.0 / 9.0 },
                           { ChordKnob, 0.3f, 6.0 / 19.0 }, { 8, 0.05f, 0.05f } };

    std::array<CountingSliderListener, NumKnobs> sliderListeners;
    std::array<RecordingParameterListener, NumKnobs> parameterListeners;
    for (int index = 0; index < NumKnobs; ++index)
    {
        Knob (index).addListener (&sliderListeners[(size_t) index]);
        Parameter (index).addListener (&parameterListeners[(size_t) index]);
    }

    for (const auto& c : cases)
        SetFromHost (Parameter (c.Knob), c.HostValue);

    // Each host value differs from the knob's current one, so this proves nothing moved before the
    // tick.
    for (const auto& c : cases)
        EXPECT_NE (Knob (c.Knob).getValue(), c.KnobValue) << "knob " << c.Knob << " moved before the tick";

    Editor->timerCallback();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.Knob);
        EXPECT_DOUBLE_EQ (Knob (c.Knob).getValue(), c.KnobValue);
        // Copying host values onto knobs must fire no slider listener and send nothing back to the
        // parameter.
        EXPECT_EQ (sliderListeners[(size_t) c.Knob].Calls, 0);
        EXPECT_TRUE (parameterListeners[(size_t) c.Knob].Values.empty());
        EXPECT_FLOAT_EQ (Parameter (c.Knob).get(), c.HostValue);
    }

    // Listeners are removed before their arrays go out of scope.
    for (int index = 0; index < NumKnobs; ++index)
    {
        Knob (index).removeListener (&sliderListeners[(size_t) index]);
        Parameter (index).removeListener (&parameterListeners[(size_t) index]);
    }
}

// What a host sees of one knob's user action, in order: "begin", "value", "end".
struct GestureRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        Record (index, "value");
        // Keeps the latest value so the test can compare it with the parameter afterwards.
        LastValue = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { Record (index, "begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { Record (index, "end"); }

    // Events read as "1 begin", "1 value", "1 end" for parameter 1.
    void Record (int index, const char* what) { Events.push_back (juce::String (index) + " " + what); }

    std::vector<juce::String> Events;
    // -1 marks that no value has arrived.
    float LastValue = -1.0f;
};

// Values arrive only between a gesture's begin and end, so touch automation records them.
TEST_F (EditorTest, UserActionsReachTheHostInsideAGesture)
{
    struct Case
    {
        const char* Name;
        std::function<void (juce::Slider&)> Act;
        float Expected;
    };
    const juce::Point<float> centre { 55.0f, 45.0f };
    // The drag adds 40 / 250 = 0.16 to 0.6, giving 0.76; both resets land on knob 1's default,
    // 0.3333.
    const std::vector<Case> cases {
        { "drag", [] (juce::Slider& knob) { DragVertically (knob, 40.0f, {}, {}); }, 0.6f + 40.0f / 250.0f },
        { "double-click", [&] (juce::Slider& knob)
          { knob.mouseDoubleClick (MouseEventAt (knob, centre, juce::ModifierKeys::leftButtonModifier, centre, 2)); },
          0.3333f },
        { "ctrl-click", [] (juce::Slider& knob) { ClickWith (knob, juce::ModifierKeys::ctrlModifier); }, 0.3333f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.Name);
        // Set before the recorder is attached, so this change is not among the recorded events.
        Parameter (1).setValueNotifyingHost (0.6f);
        Editor->timerCallback();

        GestureRecorder host;
        // The recorder listens only around the user action.
        Processor.addListener (&host);
        c.Act (Knob (1));
        Processor.removeListener (&host);

        // At least a begin, one value and an end.
        ASSERT_GE (host.Events.size(), 3u);
        EXPECT_EQ (host.Events.front(), "1 begin");
        EXPECT_EQ (host.Events.back(), "1 end");
        // Every event between the first and last is a value for the same parameter.
        for (size_t i = 1; i + 1 < host.Events.size(); ++i)
            EXPECT_EQ (host.Events[i], "1 value");
        EXPECT_NEAR (host.LastValue, c.Expected, 1.0e-4f);
        // The value the host saw is the one the parameter now holds.
        EXPECT_EQ (Parameter (1).get(), host.LastValue);
    }
}

TEST_F (EditorTest, RepaintsWholeWindowAtFirstTickAndEvery2048Ticks)
{
    // Visible, so repaint requests reach the cached image.
    Editor->setVisible (true);
    auto* recorder = new RepaintRecorder();
    // The editor takes ownership of the recorder; setting nullptr at the end deletes it.
    Editor->setCachedComponentImage (recorder);
    // Any repaint caused by installing the recorder is counted out.
    const auto before = recorder->FullRepaints;

    Editor->timerCallback();
    // The first tick repaints the whole window and the tick count becomes 1.
    EXPECT_EQ (recorder->FullRepaints, before + 1);
    EXPECT_EQ (Editor->GetTickCount(), 1);

    // Ticks 2 through 2048 bring no full repaint, and the count wraps to 0 on tick 2048.
    for (int tick = 2; tick <= 2048; ++tick)
        Editor->timerCallback();
    EXPECT_EQ (recorder->FullRepaints, before + 1);
    EXPECT_EQ (Editor->GetTickCount(), 0);

    Editor->timerCallback();
    // Tick 2049 repaints again and the count restarts at 1.
    EXPECT_EQ (recorder->FullRepaints, before + 2);
    EXPECT_EQ (Editor->GetTickCount(), 1);

    Editor->setCachedComponentImage (nullptr);
}

TEST_F (EditorTest, IgnoresSliderCallbacksFromNothingOrUnboundKnobs)
{
    std::array<RecordingParameterListener, NumKnobs> listeners;
    for (int index = 0; index < NumKnobs; ++index)
        Parameter (index).addListener (&listeners[(size_t) index]);

    // A knob with no parameter bound, given a value without notification.
    ParameterSlider unbound;
    unbound.setValue (0.75, juce::dontSendNotification);
    Editor->sliderValueChanged (nullptr);
    // Neither a null slider nor an unbound knob may reach any parameter.
    Editor->sliderValueChanged (&unbound);

    for (int index = 0; index < NumKnobs; ++index)
    {
        EXPECT_TRUE (listeners[(size_t) index].Values.empty());
        Parameter (index).removeListener (&listeners[(size_t) index]);
    }
}

TEST (EditorLifetime, DestructionLeavesNoParameterListener)
{
    GorlanAudioProcessor processor;
    std::optional<GorlanAudioProcessorEditor> editor;
    editor.emplace (processor);

    // Addresses of each knob's value listener, kept for after the editor is gone.
    std::array<void*, NumKnobs> listenerStorage {};
    for (int index = 0; index < NumKnobs; ++index)
    {
        auto& listener = editor->GetKnob (index).ValueListener;
        listener.Changed = false;
        ParameterAt (processor, index).setValueNotifyingHost (0.25f);
        // Each listener must respond while bound, or the later check would prove nothing.
        EXPECT_TRUE (listener.Changed) << "knob " << index << " is not listening while bound";
        listenerStorage[(size_t) index] = &listener;
    }

    // Destroying the editor must unregister every knob's listener from its parameter.
    editor.reset();

    // New listeners where the knobs' listeners lived: a registration left behind would reach them.
    std::array<ValueChangeListener*, NumKnobs> standIns {};
    for (size_t index = 0; index < standIns.size(); ++index)
    {
        standIns[index] = new (listenerStorage[index]) ValueChangeListener();
        // Cleared so only a notification from the loop below can set it.
        standIns[index]->Changed = false;
    }

    for (int index = 0; index < NumKnobs; ++index)
        ParameterAt (processor, index).setValueNotifyingHost (0.75f);

    for (auto* standIn : standIns)
    {
        EXPECT_FALSE (standIn->Changed);
        standIn->~ValueChangeListener();
    }
}

TEST (ParameterSliderTest, UnboundKnobHasNoTitle)
{
    ParameterSlider knob;
    // Enabling the title on a knob with no parameter must neither add the title as a child nor
    // give it bounds.
    knob.EnableTitle();
    knob.setBounds (0, 0, 110, 110);

    EXPECT_EQ (knob.Parameter, nullptr);
    EXPECT_FALSE (knob.TitleEnabled);
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.Title), -1);
    EXPECT_TRUE (knob.Title.getBounds().isEmpty());
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
}

TEST (ParameterSliderTest, ChoiceParametersWithoutTwoNamesFallBackToAContinuousKnob)
{
    juce::AudioParameterFloatVelmora single ("one", "One", 0.0f, 1.0f, 0, { "Only" }, 4);
    juce::AudioParameterFloatVelmora unnamed ("none", "None", 0.0f, 1.0f, 0, {}, 4);
    juce::AudioParameterFloatVelmora moreNamesThanSteps ("many", "Many", 0.0f, 1.0f, 0, { "A", "B", "C", "D" }, 3);

    // With fewer than two names, the requested linear style is set aside and the knob stays a
    // continuous rotary from 0 to 1.
    for (auto* parameter : { &single, &unnamed })
    {
        ParameterSlider knob;
        knob.Assign (parameter, juce::Slider::LinearHorizontal);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getMaximum(), 1.0);
        EXPECT_EQ (knob.getInterval(), 0.0);
    }

    ParameterSlider knob;
    knob.Assign (&moreNamesThanSteps, juce::Slider::RotaryVerticalDrag);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 1.0);
    // With four names and 3 as the last constructor argument, the knob keeps the whole range with
    // three positions: 0, 0.5 and 1.
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.5);
}

//==============================================================================
// Drawing: everything below paints into software images and needs no display.

float Brightness (juce::Colour colour)
{
    // The largest of the three channels, from 0 to 255.
    return (float) std::max ({ colour.getRed(), colour.getGreen(), colour.getBlue() });
}

juce::Colour PixelAt (const juce::Image& image, double x, double y)
{
    // Floors so a fractional point falls in the pixel that contains it.
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

// Angles clockwise from 12 o'clock, as the knobs use them.
juce::Point<double> OnDial (juce::Point<double> centre, double radius, double angle)
{
    // Angle 0 points up and pi/2 right; y is subtracted because screen y grows downward.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Walks once round the dial through the tick band and counts the dark marks.
int CountTicks (const juce::Image& image, juce::Point<double> centre)
{
    int ticks = 0;
    bool inTick = false;

    // One full turn from 180 to 540 degrees, starting at the bottom inside the dial's gap, so no
    // tick is split at the start.
    for (double degrees = 180.0; degrees <= 540.0; degrees += 0.25)
    {
        float darkest = 255.0f;
        // Radii 31.5 to 34 cross the tick band; the darkest sample across it decides.
        for (double radius = 31.5; radius <= 34.0; radius += 0.25)
        {
            const auto point = OnDial (centre, radius, degrees * Pi / 180.0);
            darkest = std::min (darkest, Brightness (PixelAt (image, point.x, point.y)));
        }

        // Brightness under 30 is a mark, counted only at each light-to-dark edge, so a wide mark
        // counts once.
        const bool dark = darkest < 30.0f;
        ticks += (dark && ! inTick) ? 1 : 0;
        inTick = dark;
    }

    return ticks;
}

int CountPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> matches)
{
    int count = 0;
    // The area's right and bottom edges are exclusive.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

bool IsWhite (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }

bool IsGreyText (juce::Colour c)
{
    // Bright enough, with red and blue within 12 of each other, which excludes strongly tinted
    // pixels.
    return Brightness (c) > 90.0f && std::abs ((int) c.getRed() - (int) c.getBlue()) < 12;
}

void SaveArtefact (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (GORLAN_TEST_ARTEFACTS);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    // Deleted first because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

class EditorDrawingTest : public EditorTest
{
protected:
    juce::Image Paint()
    {
        // A tick first copies parameter values to the knobs, so the snapshot shows them.
        Editor->timerCallback();
        return Editor->createComponentSnapshot (Editor->getLocalBounds(), true, 1.0f);
    }

    juce::Point<double> DialCentre (int index) const
    {
        const auto bounds = Editor->GetKnob (index).getBounds();
        // Each dial's centre sits 55 pixels across and 51 down in its knob.
        return { bounds.getX() + 55.0, bounds.getY() + 51.0 };
    }

    void SetAllFromHost (float value)
    {
        for (int index = 0; index < NumKnobs; ++index)
            SetFromHost (Parameter (index), value);
    }
};

TEST_F (EditorDrawingTest, PaintsHeaderBackgroundAndKnobTexts)
{
    const auto image = Paint();
    SaveArtefact (image, "editor.png");

    ASSERT_EQ (image.getWidth(), 358);
    ASSERT_EQ (image.getHeight(), 474);

    const auto background = juce::LookAndFeel_V4().findColour (juce::ResizableWindow::backgroundColourId);
    // Points around and between the knobs must show only the background.
    for (auto point : { juce::Point<int> { 2, 2 }, { 5, 300 }, { 355, 470 }, { 179, 185 } })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), background) << point.toString();

    // White title text on the left of the header, none on the right, with grey version and credit
    // lines on the right.
    EXPECT_GT (CountPixels (image, { 20, 0, 120, 40 }, IsWhite), 40) << "title";
    EXPECT_EQ (CountPixels (image, { 180, 0, 178, 40 }, IsWhite), 0);
    EXPECT_GT (CountPixels (image, { 200, 7, 138, 12 }, IsGreyText), 15) << "version line";
    EXPECT_GT (CountPixels (image, { 150, 21, 188, 12 }, IsGreyText), 15) << "credit line";

    for (int index = 0; index < NumKnobs; ++index)
    {
        SCOPED_TRACE (index);
        const auto knob = Editor->GetKnob (index).getBounds();
        EXPECT_GT (CountPixels (image, { knob.getX() + 20, knob.getY(), 70, 16 }, IsWhite), 10) << "title";
        // The 4-pixel strip above the knob lies inside the title's bounds yet outside the knob.
        EXPECT_EQ (CountPixels (image, { knob.getX() - 10, knob.getY() - 4, 130, 4 }, IsWhite), 0)
            << "the title is clipped to the knob";

        const auto valueBox = juce::Rectangle<int> (knob.getX() + 5, knob.getY() + 90, 100, 20);
        float brightest = 0.0f;
        for (int y = valueBox.getY(); y < valueBox.getBottom(); ++y)
            for (int x = valueBox.getX(); x < valueBox.getRight(); ++x)
                brightest = std::max (brightest, Brightness (image.getPixelAt (x, y)));
        EXPECT_GT (brightest, 120.0f) << "value text";
        EXPECT_LE (brightest, 146.0f) << "value text no brighter than 0xff909090";
    }
}

TEST_F (EditorDrawingTest, PointerFollowsTheValueFromStartToEndAngle)
{
    const auto startAngle = 1.2 * Pi, endAngle = 2.8 * Pi;
    // The pointer is sampled halfway along its length, at radius 18.72 between 11.52 and 25.92.
    const auto pointerMiddle = (25.92 + 11.52) / 2.0;

    for (const float value : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (value);
        SetAllFromHost (value);
        const auto image = Paint();
        SaveArtefact (image, value == 0.0f ? "editor-all-0.png" : "editor-all-1.png");

        // At 0 the pointer lies at the start angle and at 1 at the end angle; the other angle must
        // stay dark.
        const auto pointed = value == 0.0f ? startAngle : endAngle;
        const auto other = value == 0.0f ? endAngle : startAngle;

        for (int index = 0; index < NumKnobs; ++index)
        {
            SCOPED_TRACE (index);
            const auto centre = DialCentre (index);
            const auto tip = OnDial (centre, pointerMiddle, pointed);
            const auto away = OnDial (centre, pointerMiddle, other);
            EXPECT_GT (Brightness (PixelAt (image, tip.x, tip.y)), 225.0f);
            EXPECT_LT (Brightness (PixelAt (image, away.x, away.y)), 170.0f);
        }
    }
}

TEST_F (EditorDrawingTest, RingAndBodySitSixPixelsBelowTheMiddleOfTheDial)
{
    const auto image = Paint();
    const auto background = Brightness (juce::LookAndFeel_V4().findColour (juce::ResizableWindow::backgroundColourId));

    for (int index = 0; index < NumKnobs; ++index)
    {
        SCOPED_TRACE (index);
        // The centre is 6 pixels below 45, the middle of a 90-pixel dial area, so sampling round
        // it checks ring and body are centred there.
        const auto centre = DialCentre (index);

        // Right, lower right, lower left and left, away from the pointer's top positions.
        for (const double angle : { 0.5 * Pi, 0.75 * Pi, 1.25 * Pi, 1.5 * Pi })
        {
            SCOPED_TRACE (angle);
            float ringDarkest = 255.0f;
            // Radii 36.3 to 37.15 in 0.05 steps cross the ring's dark line.
            for (double radius = 36.3; radius <= 37.15; radius += 0.05)
            {
                const auto ring = OnDial (centre, radius, angle);
                ringDarkest = std::min (ringDarkest, Brightness (PixelAt (image, ring.x, ring.y)));
            }

            // At radius 40.5, just outside the ring, only background shows, within 3.
            const auto outside = OnDial (centre, 40.5, angle);
            EXPECT_LT (ringDarkest, background - 12.0f);
            EXPECT_NEAR (Brightness (PixelAt (image, outside.x, outside.y)), background, 3.0f);
        }

        // The body: lighter towards the top, a light bevel edge at its top and a dark one at its bottom.
        const auto upper = Brightness (PixelAt (image, centre.x + 8.0, centre.y - 20.0));
        const auto lower = Brightness (PixelAt (image, centre.x + 8.0, centre.y + 20.0));
        EXPECT_GT (upper, lower);
        // 29.3 pixels above and below the centre lie on the body's bevel edges.
        EXPECT_GT (Brightness (PixelAt (image, centre.x, centre.y - 29.3)), 150.0f);
        EXPECT_LT (Brightness (PixelAt (image, centre.x, centre.y + 29.3)), 40.0f);
    }
}

TEST_F (EditorDrawingTest, TickCountFollowsTheKnobsSteps)
{
    const auto image = Paint();

    for (int index = 0; index < NumKnobs; ++index)
    {
        SCOPED_TRACE (index);
        // Continuous knobs show 11 ticks, the waveform knob 6 positions and the chord knob 17.
        const int expected = index == WaveformKnob ? 6 : (index == ChordKnob ? 17 : 11);
        EXPECT_EQ (CountTicks (image, DialCentre (index)), expected);
    }
}

//==============================================================================
juce::Image DrawDial (VelmoraLookAndFeel& style, juce::Slider& slider, float position)
{
    // The dial's 110 x 90 area, filled with a dark background before drawing.
    juce::Image image (juce::Image::ARGB, 110, 90, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff323e44));
    style.drawRotarySlider (g, 0, 0, 110, 90, position, (float) (1.2 * Pi), (float) (2.8 * Pi), slider);
    return image;
}

TEST (VelmoraLookAndFeelTest, TicksFollowTheIntervalUnlessTooCoarseOrTooFine)
{
    struct Case { double Maximum, Interval; int Ticks; };
    // Counts follow maximum / interval + 1 where the cases give them: 1.0 / 0.25 gives 5, 10 / 2.5
    // gives 5, 1.0 / 0.75 gives 2; no interval, 0.8 and 0.018 give 11.
    const Case cases[] = { { 1.0, 0.0, 11 },           { 5.0 / 9.0, 1.0 / 9.0, 6 }, { 16.0 / 19.0, 1.0 / 19.0, 17 },
                           { 1.0, 0.25, 5 },           { 1.0, 0.5, 3 },            { 1.0, 0.8, 11 },
                           { 1.0, 0.75, 2 },           { 1.0, 0.018, 11 },         { 1.0, 0.05, 21 },
                           { 10.0, 2.5, 5 } };

    VelmoraLookAndFeel style;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.Maximum << " / " << c.Interval);
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (0.0, c.Maximum, c.Interval);
        EXPECT_EQ (CountTicks (DrawDial (style, slider, 0.5f), { 55.0, 51.0 }), c.Ticks);
    }
}

TEST (VelmoraLookAndFeelTest, LabelsAreDrawnAtFourFifthsOfTheBaseSize)
{
    VelmoraLookAndFeel style;
    juce::Label label;

    for (const float height : { 16.0f, 40.0f, 9.0f })
    {
        label.setFont (juce::Font (juce::FontOptions (height)));
        // 12.8 is four fifths of 16, whatever height the label's own font has.
        EXPECT_FLOAT_EQ (style.getLabelFont (label).getHeight(), 12.8f);
    }

    juce::TextButton button ("Press");
    // Button text is 16 high whatever button height is passed.
    EXPECT_FLOAT_EQ (style.getTextButtonFont (button, 80).getHeight(), 16.0f);
    EXPECT_EQ (style.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffa0a0a0));
}

TEST (VelmoraLookAndFeelTest, DefaultFontTextStaysVisibleWhereHelveticaNeueIsMissing)
{
    VelmoraLookAndFeel style;

    juce::Image image (juce::Image::ARGB, 120, 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::FontOptions (25.0f)));
        g.drawText ("Gorlan", image.getBounds(), juce::Justification::centredLeft);
    }

    // The default font must still produce visible text while this look-and-feel exists.
    EXPECT_GT (CountPixels (image, image.getBounds(), IsWhite), 40);
}

juce::Image DrawButton (VelmoraLookAndFeel& style, juce::TextButton& button, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    // Red shows wherever the button paints nothing.
    g.fillAll (juce::Colours::red);
    style.drawButtonBackground (g, button, juce::Colours::green, false, down);
    style.drawButtonText (g, button, false, down);
    return image;
}

juce::Rectangle<int> BoundsOfColour (const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

TEST (VelmoraLookAndFeelTest, PressedButtonShiftsTowardsItsShadow)
{
    VelmoraLookAndFeel style;
    juce::TextButton button ("Go");
    button.setSize (80, 30);

    const auto up = DrawButton (style, button, false);
    const auto down = DrawButton (style, button, true);

    // Not pressed, the face starts at the top-left and a black shadow fills the bottom-right,
    // leaving the top-right corner unpainted; pressed, the face starts at (1, 1).
    EXPECT_EQ (up.getPixelAt (0, 0), juce::Colour (0xff505050));
    EXPECT_EQ (up.getPixelAt (79, 29), juce::Colours::black);
    EXPECT_EQ (up.getPixelAt (79, 0), juce::Colours::red);
    EXPECT_EQ (down.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (down.getPixelAt (1, 1), juce::Colour (0xff505050));
    EXPECT_EQ (down.getPixelAt (79, 29), juce::Colours::black);

    const auto upCaption = BoundsOfColour (up, juce::Colour (0xffa0a0a0));
    const auto downCaption = BoundsOfColour (down, juce::Colour (0xffa0a0a0));
    ASSERT_FALSE (upCaption.isEmpty());
    // Pressing moves the caption 2 pixels right and 2 down.
    EXPECT_EQ (downCaption.getPosition(), upCaption.getPosition() + juce::Point<int> (2, 2));

    button.setEnabled (false);
    // Disabled, the caption draws some pixels in pure white.
    EXPECT_FALSE (BoundsOfColour (DrawButton (style, button, false), juce::Colours::white).isEmpty());
}
} // namespace
