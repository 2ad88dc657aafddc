/*
 * Tests the synthesiser processor through the same calls a host makes. Each test constructs a
 * processor, seeds its voices, optionally sets a bus layout, prepares it with PrepareAsHost, and
 * then runs blocks through processBlock. The helpers in the anonymous namespace build MIDI buffers
 * from (message, sample position) pairs and render blocks into cleared buffers. Tests read back
 * the MIDI left in the buffer, the active and held voices, the filter and parameter state, and the
 * audio itself. Several tests render the same input on two identically seeded processors and
 * require bit-exact equality, so any nondeterminism between instances breaks them.
 */
#include "AudioChecks.h"
#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;
using Events = std::vector<std::pair<juce::MidiMessage, int>>;

// Default host rate and block length, used wherever a test does not pick its own.
constexpr double HostRate = 48000.0;
constexpr int BlockSize = 512;
// Number of choices on the waveform and chord parameters, which SetChoice needs to turn an index
// into a normalised value.
constexpr int WaveformSteps = 10;
constexpr int ChordSteps = 20;
// Chord choice indices as the chord parameter orders them; the tests use index 19 as the last of
// the 20 choices.
constexpr int MonoChord = 0;
constexpr int PolyChord = 1;
constexpr int Major4711Chord = 9;

// Two processors built with the same seed render identically. Tests that compare instances rely on
// this, for example the modulation wheel test, which uses seed 3 for both the reference and the
// listener.
std::unique_ptr<GorlanAudioProcessor> MakeProcessor (juce::int64 seed = 7)
{
    auto processor = std::make_unique<GorlanAudioProcessor>();
    processor->SeedVoices (seed);
    return processor;
}

// A host passes one buffer wide enough for both inputs and outputs. For example, four inputs with
// a stereo output gives 4 channels.
int BufferChannels (const GorlanAudioProcessor& processor)
{
    return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

juce::MidiBuffer MakeMidi (const Events& events)
{
    // Positions are block-relative sample offsets and must lie inside the block that receives the
    // buffer.
    juce::MidiBuffer midi;

    for (const auto& [message, position] : events)
        midi.addEvent (message, position);

    return midi;
}

// Takes the MIDI buffer by reference so the caller can inspect what processBlock left in it. The
// buffer starts cleared, so any output comes from the processor and not from leftover data.
juce::AudioBuffer<float> Process (GorlanAudioProcessor& processor, juce::MidiBuffer& midi, int numSamples = BlockSize)
{
    juce::AudioBuffer<float> buffer (BufferChannels (processor), numSamples);
    buffer.clear();
    processor.processBlock (buffer, midi);
    return buffer;
}

// The MIDI buffer here is local, so whatever processBlock does to the events is discarded; tests
// that check filtered MIDI use the other overload.
juce::AudioBuffer<float> Process (GorlanAudioProcessor& processor, const Events& events = {}, int numSamples = BlockSize)
{
    auto midi = MakeMidi (events);
    return Process (processor, midi, numSamples);
}

// Maps a choice index to index / (steps - 1). For example, waveform 4 of 10 gives 4/9 ≈ 0.444, and
// chord 9 of 20 gives 9/19 ≈ 0.474. Needs steps of at least 2.
void SetChoice (juce::AudioParameterFloatVelmora& parameter, int index, int steps)
{
    parameter.setValueNotifyingHost ((float) index / (float) (steps - 1));
}

// A velocity of 0 is passed through as is; the velocity-zero test relies on this to build a
// note-on that acts as a note-off.
juce::MidiMessage NoteOn (int note, int channel = 1, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage NoteOff (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

// Counts every active voice, including ones still in their release after the key went up. Sorting
// makes the result independent of which voice slot took a note.
std::vector<int> SoundingNotes (const GorlanAudioProcessor& processor)
{
    std::vector<int> notes;
    const auto& synth = processor.GetSynthesiser();

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            notes.push_back (synth.getVoice (i)->getCurrentlyPlayingNote());

    std::sort (notes.begin(), notes.end());
    return notes;
}

// Unlike SoundingNotes, leaves out voices whose key is released but which are still ringing.
std::vector<int> HeldNotes (const GorlanAudioProcessor& processor)
{
    std::vector<int> notes;
    const auto& synth = processor.GetSynthesiser();

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isKeyDown())
            notes.push_back (synth.getVoice (i)->getCurrentlyPlayingNote());

    std::sort (notes.begin(), notes.end());
    return notes;
}

// A MIDI event reduced to its position and raw bytes, compared by value. This lets a buffer's
// contents and the expected messages be compared directly with EXPECT_EQ.
struct TimedEvent
{
    int Position;
    std::vector<juce::uint8> Bytes;
    bool operator== (const TimedEvent& other) const { return Position == other.Position && Bytes == other.Bytes; }
};

// Copies each event's bytes into its own vector, so the list stays valid after processBlock
// rewrites the buffer.
std::vector<TimedEvent> ListEvents (const juce::MidiBuffer& midi)
{
    std::vector<TimedEvent> events;

    for (const auto event : midi)
        events.push_back ({ event.samplePosition, { event.data, event.data + event.numBytes } });

    return events;
}

// Builds the expected form of a message at a given position, matching what ListEvents produces.
TimedEvent At (int position, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return { position, { data, data + message.getRawDataSize() } };
}

// Requires exact sample equality. The offset compares a shorter actual buffer against the slice of
// expected that starts there, so expected needs at least offset + actual length samples. The
// ASSERT inside stops at the first mismatch.
void ExpectSameAudio (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual, int offset = 0)
{
    ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels());

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_EQ (expected.getSample (channel, offset + i), actual.getSample (channel, i))
                << "channel " << channel << ", sample " << offset + i;
}

// The filter is taken by value, so resetting and running the copy leaves the processor's own
// filter untouched. It runs a unit step on channel 0 for 4800 samples, which is 0.1 s at 48 kHz.
std::vector<double> StepResponse (juce::dsp::LinkwitzRileyFilter<double> filter)
{
    filter.reset();
    std::vector<double> response;

    for (int i = 0; i < 4800; ++i)
        response.push_back (filter.processSample (0, 1.0));

    return response;
}

// A fresh 20 Hz Linkwitz-Riley high-pass prepared for two channels at the given rate, the
// reference the processor's DC filter must match exactly.
juce::dsp::LinkwitzRileyFilter<double> ReferenceHighPass (double rate)
{
    juce::dsp::LinkwitzRileyFilter<double> filter;
    filter.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    filter.prepare ({ rate, BlockSize, 2 });
    filter.setCutoffFrequency (20.0);
    return filter;
}

// Frames of stereo single-frame blocks until the output volume reaches its target.
int FramesUntilVolumeSettles (GorlanAudioProcessor& processor)
{
    // Starts at 1, so a volume already at its target still costs one block. Returns -1 if the
    // target is not reached within 100000 frames.
    for (int frames = 1; frames < 100000; ++frames)
    {
        Process (processor, {}, 1);
        const auto& volume = processor.GetVoiceParameters().Volume;

        // Exact float equality: this only ends if the slew lands on the target exactly rather than
        // crossing it.
        if (volume.Current == volume.Target)
            return frames;
    }

    return -1;
}
} // namespace

//==============================================================================
TEST (GorlanProcessor, AnswersTheHostAsAnInstrumentThatTakesMidiOnly)
{
    // A default-constructed processor answers these queries without any preparation.
    GorlanAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Gorlan");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    const auto& synth = processor.GetSynthesiser();
    // Eight voices with stealing disabled: this pairs with the eight-key limit tested below, where
    // a ninth key is dropped rather than taking a voice.
    EXPECT_EQ (synth.getNumVoices(), 8);
    EXPECT_EQ (synth.getNumSounds(), 1);
    EXPECT_FALSE (synth.isNoteStealingEnabled());
}

TEST (GorlanProcessor, AcceptsAnyLayoutWithAMonoOrStereoMainOutput)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto quad = juce::AudioChannelSet::quadraphonic();
    const auto none = juce::AudioChannelSet::disabled();

    // Each case is a layout, whether it must be accepted, and a label for the failure message. The
    // rule under test is that the main output must be mono or stereo, while the input may be
    // anything, including disabled.
    struct Case { Layout layout; bool accepted; const char* what; };
    // Built by hand because this layout has an input bus and no output bus at all, which a layout
    // made from one input set and one output set cannot express.
    Layout withoutOutputBus;
    withoutOutputBus.inputBuses.add (stereo);

    const Case cases[] = {
        { MakeLayout (stereo, stereo), true, "stereo in, stereo out" },
        { MakeLayout (none, stereo), true, "no input, stereo out" },
        { MakeLayout (quad, stereo), true, "four inputs, stereo out" },
        { MakeLayout (stereo, mono), true, "stereo in, mono out" },
        { MakeLayout (mono, mono), true, "mono in, mono out" },
        { MakeLayout (stereo, quad), false, "four outputs" },
        { MakeLayout (stereo, none), false, "disabled output" },
        { withoutOutputBus, false, "no output bus" },
    };

    GorlanAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (GorlanProcessor, DeclaresAnInactiveStereoInputAndAnActiveStereoOutput)
{
    // The input bus is disabled by default, which is why a fresh processor reports no input
    // channels and two output channels.
    GorlanAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    const auto* input = processor.getBus (true, 0);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (input->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (input->isEnabledByDefault());
    EXPECT_FALSE (input->isEnabled());

    const auto* output = processor.getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabledByDefault());

    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (GorlanProcessor, RegistersNineParametersInHostOrder)
{
    // The host list, the parameter IDs and the processor's public member pointers must agree
    // position by position. Pointer equality shows the members and the host's parameters are the
    // same objects.
    GorlanAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const juce::StringArray ids { "volume", "cutoff", "reso", "decay", "length", "pwidth", "waveform", "chord", "tuning" };
    const juce::AudioParameterFloatVelmora* members[] = {
        processor.VolumeParameter, processor.CutoffParameter, processor.ResonanceParameter,
        processor.DecayParameter, processor.LengthParameter, processor.PulseWidthParameter,
        processor.WaveformParameter, processor.ChordParameter, processor.TuningParameter,
    };

    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        // Reads the ID through the base type. The ASSERT stops the loop if any parameter carries
        // no ID.
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterIndex(), i);
        EXPECT_EQ (withId->getParameterID(), ids[i]);
        EXPECT_EQ (parameters[i], members[i]) << ids[i];
    }

    // The choice lists on the two choice parameters must be the same lists the processor exposes
    // as names.
    EXPECT_EQ (processor.WaveformParameter->GetChoices(), processor.GetWaveformNames());
    EXPECT_EQ (processor.ChordParameter->GetChoices(), processor.GetChordNames());
}

//==============================================================================
TEST (GorlanProcessor, BeforeTheFirstPreparationBlocksPassThroughUntouched)
{
    // Before the first preparation, audio and MIDI must pass through unchanged: no voice starts,
    // no oversampler exists and no latency is reported.
    auto processor = MakeProcessor();
    ASSERT_TRUE (processor->setBusesLayout (MakeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));

    // A ramp offset by channel makes any change or channel swap visible; for example, channel 1
    // starts at -0.1.
    juce::AudioBuffer<float> buffer (2, BlockSize);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < BlockSize; ++i)
            buffer.setSample (channel, i, 0.001f * (float) (i - 100 * channel));

    const juce::AudioBuffer<float> original (buffer);
    auto midi = MakeMidi ({ { NoteOn (60), 100 }, { NoteOn (64), 300 } });
    const auto originalEvents = ListEvents (midi);

    processor->processBlock (buffer, midi);

    ExpectSameAudio (original, buffer);
    EXPECT_EQ (ListEvents (midi), originalEvents);
    EXPECT_TRUE (SoundingNotes (*processor).empty());
    EXPECT_EQ (processor->GetOversampler(), nullptr);
    EXPECT_EQ (processor->getLatencySamples(), 0);
}

TEST (GorlanProcessor, BeforeTheFirstPreparationOutputsWithoutInputsAreCleared)
{
    // The default layout has a disabled input, so channel 0 here is an output with no input behind
    // it and must come back silent even before preparation.
    auto processor = MakeProcessor();
    juce::AudioBuffer<float> buffer (2, BlockSize);
    buffer.clear();
    for (int i = 0; i < BlockSize; ++i)
        buffer.setSample (0, i, 0.5f);

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_EQ (PeakLevel (buffer, 0, 0, BlockSize), 0.0f);
}

TEST (GorlanProcessor, EmptyBlockLeavesMidiAndVoicesAlone)
{
    // A zero-length block after preparation must neither consume the MIDI nor start any note.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);

    auto midi = MakeMidi ({ { NoteOn (60), 5 }, { NoteOn (62), 9 } });
    const auto originalEvents = ListEvents (midi);
    juce::AudioBuffer<float> buffer (2, 0);
    processor->processBlock (buffer, midi);

    EXPECT_EQ (ListEvents (midi), originalEvents);
    EXPECT_TRUE (SoundingNotes (*processor).empty());
}

TEST (GorlanProcessor, OversamplerAndLatencyAreReadyWhenPreparationReturns)
{
    // The oversampler must exist and report its latency as soon as preparation returns.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);

    auto* oversampler = processor->GetOversampler();
    ASSERT_NE (oversampler, nullptr);
    EXPECT_EQ (oversampler->getOversamplingFactor(), 8u);
    EXPECT_EQ (processor->GetOversamplerChannels(), 2);

    // Reference oversampler: 2 channels and 3 stages (2^3 = 8×), half-band equiripple FIR, maximum
    // quality, no integer latency. Its latency is what the processor must report.
    juce::dsp::Oversampling<float> reference (2, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    const int expectedLatency = (int) reference.getLatencyInSamples();
    EXPECT_GT (expectedLatency, 0);
    EXPECT_EQ (processor->getLatencySamples(), expectedLatency);

    // After processing, the same oversampler object and latency remain, so processBlock does not
    // rebuild them.
    Process (*processor, { { NoteOn (60), 0 } });
    Process (*processor);

    EXPECT_EQ (processor->GetOversampler(), oversampler);
    EXPECT_EQ (processor->getLatencySamples(), expectedLatency);
}

TEST (GorlanProcessor, DcFilterAndOversamplerCoverEveryChannelOfTheLayout)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto quad = juce::AudioChannelSet::quadraphonic();
    const auto none = juce::AudioChannelSet::disabled();

    // The expected channel count is at least 2: a mono output with no input still gets two. With
    // four inputs the buffer has four channels, so both the filter and the oversampler cover four.
    struct Case { Layout layout; int channels; const char* what; };
    const Case cases[] = {
        { MakeLayout (none, mono), 2, "no input, mono out" },
        { MakeLayout (mono, stereo), 2, "mono in, stereo out" },
        { MakeLayout (quad, stereo), 4, "four inputs, stereo out" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = MakeProcessor();
        ASSERT_TRUE (processor->setBusesLayout (c.layout));
        PrepareAsHost (*processor);

        EXPECT_EQ (processor->GetDcFilterChannels(), c.channels);
        EXPECT_EQ (processor->GetOversamplerChannels(), c.channels);

        // A first silent block comes before the note; the note is then rendered over 2048 samples.
        Process (*processor, {}, BlockSize);
        const auto sound = Process (*processor, { { NoteOn (57), 0 } }, 4 * BlockSize);
        EXPECT_TRUE (AllFinite (sound));
        EXPECT_GT (PeakLevel (sound, 0, 0, sound.getNumSamples()), 0.01f);
    }
}

TEST (GorlanProcessor, ChannelsAddedAfterTheFirstPreparationAreRenderedWithoutTheHighPass)
{
    // Prepares as stereo, releases, then re-prepares with four inputs. The DC filter stays at two
    // channels while the oversampler covers at least four.
    auto processor = MakeProcessor();
    ASSERT_TRUE (processor->setBusesLayout (MakeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    PrepareAsHost (*processor);
    processor->releaseResources();

    ASSERT_TRUE (processor->setBusesLayout (MakeLayout (juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::stereo())));
    PrepareAsHost (*processor);

    EXPECT_EQ (processor->GetDcFilterChannels(), 2);
    EXPECT_GE (processor->GetOversamplerChannels(), 4);

    // Sine1 takes no boost, and the first block settles the volume: from then on each channel is
    // the same rendered voices times one gain, high-passed on the first two channels only.
    SetChoice (*processor->WaveformParameter, 4, WaveformSteps);
    // A 512-sample block covers the roughly 423-frame fade-in from zero, so the note block runs at
    // a steady gain.
    Process (*processor);
    const auto sound = Process (*processor, { { NoteOn (57), 0 } }, 4 * BlockSize);
    ASSERT_EQ (sound.getNumChannels(), 4);
    EXPECT_TRUE (AllFinite (sound));

    for (int added = 2; added < 4; ++added)
    {
        SCOPED_TRACE (added);
        // Pairs channel 2 with channel 0 and channel 3 with channel 1. The test checks three
        // things: the added channel, high-passed at 20 Hz here, matches the prepared one within
        // 1e-5; it still carries sound; and it differs from the prepared one.
        const int prepared = added - 2;
        const auto highPassed = HighPassedAt20Hz (sound, added, HostRate);
        double largestError = 0;

        for (int i = 0; i < sound.getNumSamples(); ++i)
            largestError = std::max (largestError, std::abs (sound.getSample (prepared, i) - highPassed[(size_t) i]));

        EXPECT_GT (PeakLevel (sound, added, 0, sound.getNumSamples()), 0.01f);
        EXPECT_LT (largestError, 1e-5);
        EXPECT_GT (LargestDifference (sound, prepared, added), 0.01f);
    }
}

//==============================================================================
TEST (GorlanProcessor, AcceptsOnlyRatesBetween999And10000000001Hz)
{
    // Rates are applied in order. A rate outside the range on the first preparation leaves the
    // processor at 96000, and one on a later preparation keeps the previous rate, as in 48000
    // followed by 500. 1000 is accepted and 999 is not.
    struct Case { std::vector<double> rates; double expectedRate; };
    const Case cases[] = {
        { { 500.0 }, 96000.0 },
        { { 999.0 }, 96000.0 },
        { { 1000.0 }, 1000.0 },
        { { 10000000001.0 }, 96000.0 },
        { { 48000.0, 500.0 }, 48000.0 },
        { { 48000.0, 0.0 }, 48000.0 },
        { { 48000.0, 44100.0 }, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rates.back());
        GorlanAudioProcessor processor;

        for (const auto rate : c.rates)
            PrepareAsHost (processor, rate);

        // The synthesiser runs at 8× the host rate, and each slew step is a fixed amount per
        // second over that rate. For example, at 48 kHz the volume step is 80 / 384000 ≈ 2.08e-4.
        const auto oversampledRate = (float) (c.expectedRate * 8.0);
        const auto& parameters = processor.GetVoiceParameters();
        EXPECT_EQ (processor.GetSynthesiser().getSampleRate(), c.expectedRate * 8.0);
        EXPECT_FLOAT_EQ (parameters.Volume.Step, 80.0f / oversampledRate);
        EXPECT_FLOAT_EQ (parameters.PulseWidth.Step, 4.0f / oversampledRate);
        EXPECT_FLOAT_EQ (parameters.SawShape.Step, 40.0f / oversampledRate);
    }
}

TEST (GorlanProcessor, RatesTooLowForTheOutputFiltersStillGiveFiniteSound)
{
    // Each rate gets a fresh processor. A silent block is followed by a note, and the result must
    // be finite and audible.
    for (const double rate : { 0.0, 100.0, 500.0 })
    {
        SCOPED_TRACE (rate);
        auto processor = MakeProcessor();
        PrepareAsHost (*processor, rate);

        Process (*processor, {}, 4 * BlockSize);
        const auto sound = Process (*processor, { { NoteOn (45), 0 } }, 4 * BlockSize);
        EXPECT_TRUE (AllFinite (sound));
        EXPECT_GT (PeakLevel (sound, 0, 0, sound.getNumSamples()), 0.01f);
    }
}

TEST (GorlanProcessor, EveryFilterFollowsANewRate)
{
    // Re-preparing with a new rate and block size must refresh every filter, not just the
    // synthesiser.
    GorlanAudioProcessor processor;
    PrepareAsHost (processor, 48000.0, 512);
    PrepareAsHost (processor, 44100.0, 256);

    // The DC filter must match a fresh 20 Hz reference at 44.1 kHz sample for sample, which fails
    // if any coefficient or state is left from 48 kHz.
    EXPECT_EQ (StepResponse (processor.GetDcFilter()), StepResponse (ReferenceHighPass (44100.0)));
    EXPECT_EQ (processor.GetDcFilterChannels(), 2);

    // 8 × 44100 = 352800.
    EXPECT_EQ (processor.GetSynthesiser().getSampleRate(), 352800.0);
    EXPECT_EQ (processor.GetSpec().sampleRate, 44100.0);
    EXPECT_EQ (processor.GetSpec().maximumBlockSize, 256u);
    EXPECT_EQ (processor.GetSpec().numChannels, 2u);

    // Both peak filters must carry the coefficients of a 70 Hz peak, Q 0.3 and gain factor 10,
    // computed for the new rate.
    const auto expected = juce::dsp::IIR::Coefficients<float>::makePeakFilter (44100.0, 70.0f, 0.3f, 10.0f);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& coefficients = processor.GetPeakFilter (i).coefficients->coefficients;
        EXPECT_TRUE (std::equal (coefficients.begin(), coefficients.end(),
                                 expected->coefficients.begin(), expected->coefficients.end()));
    }
}

// A held E1 (41 Hz) sits just above the 20 Hz high-pass: a corner left at the old rate's
// setting would take several dB off it.
TEST (GorlanProcessor, LowNoteAfterARateChangeIsAsLoudAsOnAFreshInstance)
{
    constexpr int E1 = 28;
    constexpr int Sine1 = 4;

    // Sets a sine waveform with cutoff and length at their top, prepares at the given rate and
    // plays the note. It then returns the mean square of channel 0 in dB, measured between 0.2 s
    // and 0.5 s. At 48 kHz this runs blocks 1 to 45 (24000 / 512 = 46), skips blocks 1 to 18 (18 ×
    // 512 = 9216 < 9600), and measures the 27 blocks from 19 to 45.
    const auto levelOfHeldNote = [] (GorlanAudioProcessor& processor, double rate)
    {
        SetChoice (*processor.WaveformParameter, Sine1, WaveformSteps);
        processor.CutoffParameter->setValueNotifyingHost (1.0f);
        processor.LengthParameter->setValueNotifyingHost (1.0f);
        PrepareAsHost (processor, rate);
        Process (processor, { { NoteOn (E1), 0 } });

        double sumOfSquares = 0;
        int count = 0;
        for (int block = 1; block < (int) (0.5 * rate) / BlockSize; ++block)
        {
            const auto output = Process (processor);
            if (block * BlockSize < (int) (0.2 * rate))
                continue;
            for (int i = 0; i < BlockSize; ++i, ++count)
                sumOfSquares += juce::square ((double) output.getSample (0, i));
        }
        return 10.0 * std::log10 (sumOfSquares / count);
    };

    // The moved processor is prepared at the first rate and runs one block before being
    // re-prepared at the second. Its level must then match a fresh one within 0.3 dB.
    for (const auto& [first, second] : { std::pair { 44100.0, 96000.0 }, { 48000.0, 88200.0 }, { 96000.0, 44100.0 } })
    {
        SCOPED_TRACE (juce::String (first) + " Hz then " + juce::String (second) + " Hz");
        auto fresh = MakeProcessor();
        auto moved = MakeProcessor();
        PrepareAsHost (*moved, first);
        Process (*moved);

        EXPECT_NEAR (levelOfHeldNote (*moved, second), levelOfHeldNote (*fresh, second), 0.3);
    }
}

// A DAW runs all its instances in one process: one track's wheel must not bend another's notes.
TEST (GorlanProcessor, ModulationWheelReachesOnlyItsOwnInstance)
{
    // The reference uses seed 3 alone. Then a processor with seed 5 receives the note plus a full
    // modulation wheel (controller 1, value 127), while a second seed-3 processor receives only
    // the note. The listener must reproduce the reference block for block.
    constexpr int Blocks = 40;
    const Events note { { NoteOn (69), 0 } };
    const Events noteAndWheel { { NoteOn (69), 0 }, { juce::MidiMessage::controllerEvent (1, 1, 127), 1 } };

    auto alone = MakeProcessor (3);
    PrepareAsHost (*alone);
    std::vector<juce::AudioBuffer<float>> expected;
    for (int block = 0; block < Blocks; ++block)
        expected.push_back (Process (*alone, block == 0 ? note : Events {}));

    auto wheeled = MakeProcessor (5);
    auto listener = MakeProcessor (3);
    PrepareAsHost (*wheeled);
    PrepareAsHost (*listener);
    for (int block = 0; block < Blocks; ++block)
    {
        Process (*wheeled, block == 0 ? noteAndWheel : Events {});
        ExpectSameAudio (expected[(size_t) block], Process (*listener, block == 0 ? note : Events {}));
    }

    // A wheel value of 127 leaves a factor of 0.4 on the wheeled instance, while the listener's
    // stays at zero.
    EXPECT_DOUBLE_EQ (wheeled->GetModwheel().ModwheelFactor, 0.4);
    EXPECT_EQ (listener->GetModwheel().ModwheelFactor, 0.0);
}

//==============================================================================
TEST (GorlanProcessor, VolumeFadesInFromSilenceAndSlewsTwoStepsPerStereoFrame)
{
    // After preparation the volume starts at zero, and each single-frame block moves it two steps.
    // With a step of 80 / 384000 ≈ 2.08e-4, reaching 0.17625 takes 846 steps, which is 423 frames.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);
    EXPECT_EQ (processor->GetVoiceParameters().Volume.Current, 0.0f);

    EXPECT_NEAR (FramesUntilVolumeSettles (*processor), 423, 2);
    EXPECT_NEAR (processor->GetVoiceParameters().Volume.Target, 0.17625f, 1e-6f);

    processor->VolumeParameter->setValueNotifyingHost (1.0f);
    // Raising the volume to full moves the target to 1.41. Covering 1.41 − 0.17625 = 1.23375 takes
    // about 5922 steps, which is 2961 frames.
    EXPECT_NEAR (FramesUntilVolumeSettles (*processor), 2961, 2);
    EXPECT_NEAR (processor->GetVoiceParameters().Volume.Current, 1.41f, 1e-6f);
}

TEST (GorlanProcessor, NewPreparationStartsAtThePresentVolume)
{
    // Preparing again jumps Current to Target instead of fading in from zero again. The value sits
    // above the default because the volume was raised before.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);
    Process (*processor);
    processor->VolumeParameter->setValueNotifyingHost (1.0f);
    Process (*processor);

    PrepareAsHost (*processor);
    const auto& volume = processor->GetVoiceParameters().Volume;
    EXPECT_EQ (volume.Current, volume.Target);
    EXPECT_GT (volume.Current, 0.17625f);
}

//==============================================================================
TEST (GorlanProcessor, MonoAdmitsANewNoteOnlyWhileNoKeyIsHeld)
{
    // In mono, a note-on passes only while no key is held. Dropped events are removed from the
    // MIDI buffer itself.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);
    SetChoice (*processor->ChordParameter, MonoChord, ChordSteps);

    auto first = MakeMidi ({ { NoteOn (60), 10 }, { NoteOn (64), 20 } });
    // Note 64 arrives while 60 is down, so only 60 stays in the buffer.
    Process (*processor, first);
    EXPECT_EQ (ListEvents (first), std::vector<TimedEvent> { At (10, NoteOn (60)) });
    EXPECT_EQ (SoundingNotes (*processor), std::vector<int> { 60 });

    auto whileHeld = MakeMidi ({ { NoteOn (62), 0 } });
    Process (*processor, whileHeld);
    // Every event in this block was dropped, so the buffer comes back empty.
    EXPECT_TRUE (whileHeld.isEmpty());

    // The dropped note's note-off still counts, so the next note-on in that block passes.
    auto offThenOn = MakeMidi ({ { NoteOff (62), 3 }, { NoteOn (67), 8 } });
    Process (*processor, offThenOn);
    EXPECT_EQ (ListEvents (offThenOn), (std::vector<TimedEvent> { At (3, NoteOff (62)), At (8, NoteOn (67)) }));
    // Note 60 was never released, yet 67 was admitted, so both sound and both count as held.
    EXPECT_EQ (SoundingNotes (*processor), (std::vector<int> { 60, 67 }));
    EXPECT_EQ (HeldNotes (*processor), (std::vector<int> { 60, 67 }));
}

TEST (GorlanProcessor, VelocityZeroNoteOnCountsAsNoteOff)
{
    // A note-on with velocity zero releases key 60 within the block, so note 64 at sample 9 is
    // admitted in mono. The zero-velocity event itself stays in the buffer unchanged.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);
    SetChoice (*processor->ChordParameter, MonoChord, ChordSteps);

    Process (*processor, { { NoteOn (60), 0 } });

    auto midi = MakeMidi ({ { NoteOn (60, 1, 0), 5 }, { NoteOn (64), 9 } });
    Process (*processor, midi);

    EXPECT_EQ (ListEvents (midi), (std::vector<TimedEvent> { At (5, NoteOn (60, 1, 0)), At (9, NoteOn (64)) }));
    EXPECT_EQ (HeldNotes (*processor), std::vector<int> { 64 });
}

TEST (GorlanProcessor, OtherChordsAdmitEightHeldKeysAndNeverStealAVoice)
{
    // Covers the poly chord, a fixed chord and the last choice.
    for (const int chord : { PolyChord, Major4711Chord, 19 })
    {
        SCOPED_TRACE (chord);
        auto processor = MakeProcessor();
        PrepareAsHost (*processor);
        SetChoice (*processor->ChordParameter, chord, ChordSteps);

        // Channel bits do not matter: each key arrives on a channel of its own.
        Events nine;
        // Nine keys from 60, ten samples apart, each on a channel of its own. Key 68, the ninth,
        // is the one that must be dropped.
        for (int key = 0; key < 9; ++key)
            nine.push_back ({ NoteOn (60 + key, 1 + key), 10 * key });

        auto first = MakeMidi (nine);
        Process (*processor, first);
        EXPECT_EQ (first.getNumEvents(), 8);
        EXPECT_EQ (SoundingNotes (*processor), (std::vector<int> { 60, 61, 62, 63, 64, 65, 66, 67 }));

        auto ninth = MakeMidi ({ { NoteOn (70), 0 } });
        // The next block's key is dropped too while all eight keys are still held.
        Process (*processor, ninth);
        EXPECT_TRUE (ninth.isEmpty());

        // A released key frees a place at once, but its voice still sounds: the new note gets none.
        auto releaseAndPlay = MakeMidi ({ { NoteOff (60, 1), 3 }, { NoteOn (71), 7 } });
        Process (*processor, releaseAndPlay);
        // Both the note-off and note 71 stay in the buffer. Note 71 gets no voice, though, because
        // all eight voices are still busy and stealing is off.
        EXPECT_EQ (releaseAndPlay.getNumEvents(), 2);
        EXPECT_EQ (SoundingNotes (*processor), (std::vector<int> { 60, 61, 62, 63, 64, 65, 66, 67 }));

        // 40 empty blocks (20480 samples) let note 60's release finish so its voice is free again;
        // note 72 then takes it.
        for (int block = 0; block < 40; ++block)
            Process (*processor);

        auto afterRelease = MakeMidi ({ { NoteOn (72), 0 } });
        Process (*processor, afterRelease);
        EXPECT_EQ (SoundingNotes (*processor), (std::vector<int> { 61, 62, 63, 64, 65, 66, 67, 72 }));
    }
}

TEST (GorlanProcessor, PassingEventsKeepTheirPositionsAndOrder)
{
    // A first empty block lets the 423-frame fade-in finish before the test block.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);
    SetChoice (*processor->ChordParameter, PolyChord, ChordSteps);
    Process (*processor);

    const auto wheel = juce::MidiMessage::pitchWheel (1, 10000);
    const auto controller = juce::MidiMessage::controllerEvent (1, 74, 64);
    const auto pressure = juce::MidiMessage::channelPressureChange (1, 50);
    // Two events share position 400 and must come out in the order they were added.
    auto midi = MakeMidi ({ { wheel, 100 }, { controller, 300 }, { NoteOn (57), 400 }, { pressure, 400 },
                            { NoteOn (64), 450 } });

    const auto sound = Process (*processor, midi);

    EXPECT_EQ (ListEvents (midi), (std::vector<TimedEvent> { At (100, wheel), At (300, controller), At (400, NoteOn (57)),
                                                             At (400, pressure), At (450, NoteOn (64)) }));
    EXPECT_EQ (SoundingNotes (*processor), (std::vector<int> { 57, 64 }));
    // Nothing before the first note, even allowing for the oversampler's filters ringing ahead.
    EXPECT_EQ (PeakLevel (sound, 0, 0, 300), 0.0f);
    // The note at 400 must be audible once the oversampler's latency has passed, up to the end of
    // the block.
    EXPECT_GT (PeakLevel (sound, 0, 400 + processor->getLatencySamples(), BlockSize), 0.001f);
}

namespace
{
// Channel 0 of a render in blocks of the given size; events and volume values are placed on
// the whole render's timeline, volume changes where a block starts.
std::vector<float> RenderInBlocks (GorlanAudioProcessor& processor, int blockSize, int totalSamples,
                                   const Events& events, const std::vector<std::pair<int, float>>& volumes = {})
{
    std::vector<float> output;

    // Each pass renders a full blockSize, so the result has totalSamples rounded up to whole
    // blocks.
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        // A volume change applies only where a block starts exactly at its position. Positions
        // must therefore be multiples of every block size a test compares, for example 4096 for
        // both 64 and 2048.
        for (const auto& [position, volume] : volumes)
            if (position == start)
                processor.VolumeParameter->setValueNotifyingHost (volume);

        Events blockEvents;
        // Events are rebased into the block that contains them. For example, an event at 3100 with
        // 2048-sample blocks lands at offset 1052 in the second block.
        for (const auto& [message, position] : events)
            if (position >= start && position < start + blockSize)
                blockEvents.emplace_back (message, position - start);

        const auto block = Process (processor, blockEvents, blockSize);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    return output;
}
} // namespace

// A note sounds from its own sample: it reaches the output as long after its event as with
// one-sample blocks (where every event starts its block), give or take the synthesiser's
// smallest stretch (32 oversampled samples, 4 host samples), and the reported latency after it:
// not before (the voices' sum is held back by what the down path alone would not delay), and
// only the few samples later that the attack takes to pass -80 dBFS.
TEST (GorlanProcessor, NoteSoundsFromItsOwnSampleAtEveryBlockSize)
{
    // Prepares a fresh sine processor with the given block size and renders past the note,
    // rounding up to a whole block. For 512 and a note at 6544, that is (8544 / 512 + 1) × 512 =
    // 8704 samples. The delay is the index of the first sample above 1e-4 minus the note's
    // position.
    const auto delayOfNote = [] (int blockSize, int noteAt)
    {
        auto processor = MakeProcessor();
        SetChoice (*processor->WaveformParameter, 4, WaveformSteps);
        PrepareAsHost (*processor, HostRate, blockSize);
        const int total = ((noteAt + 2000) / blockSize + 1) * blockSize;
        const auto output = RenderInBlocks (*processor, blockSize, total, { { NoteOn (60), noteAt } });
        const auto loud = std::find_if (output.begin(), output.end(), [] (float x) { return std::abs (x) > 1.0e-4f; });
        return (int) std::distance (output.begin(), loud) - noteAt;
    };

    auto prepared = MakeProcessor();
    PrepareAsHost (*prepared);
    const int oversamplerLatency = prepared->getLatencySamples();

    // One-sample blocks give the reference delay, which must lie between the oversampler's latency
    // and 16 samples past it.
    const int reference = delayOfNote (1, 6000);
    EXPECT_GE (reference, oversamplerLatency);
    EXPECT_LE (reference, oversamplerLatency + 16);

    struct Case { int BlockSize; int NoteAt; };
    // 40000 is longer than the oversampler takes at once: the note lands in the second chunk.
    for (const auto c : { Case { 64, 6000 + 44 }, Case { 512, 6144 + 400 }, Case { 4096, 8192 + 2867 },
                          Case { 40000, 34000 } })
    {
        SCOPED_TRACE (c.BlockSize);
        EXPECT_NEAR (delayOfNote (c.BlockSize, c.NoteAt), reference, 4);
    }
}

TEST (GorlanProcessor, SameMidiInSmallAndLargeBlocksSoundsTheSame)
{
    // 24 × 2048 = 49152 samples. The volume changes at 4096, 8192 and 30720 (15 × 2048) all sit on
    // block starts for both 64 and 2048, so both renders change volume at the same sample.
    constexpr int Total = 24 * 2048;
    const Events events { { NoteOn (48), 1000 }, { NoteOn (55), 3100 }, { juce::MidiMessage::pitchWheel (1, 12000), 4500 },
                          { NoteOn (64), 5300 }, { juce::MidiMessage::controllerEvent (1, 1, 90), 6200 },
                          { NoteOff (48), 7000 }, { NoteOn (67), 9000 }, { NoteOff (55), 20000 },
                          { NoteOff (64), 20010 }, { NoteOff (67), 30500 } };
    const std::vector<std::pair<int, float>> volumes { { 4096, 0.8f }, { 8192, 0.3f }, { 30720, 0.6f } };

    const auto render = [&] (int blockSize)
    {
        // Both renders use seed 11, so the only difference between them is the block size.
        auto processor = MakeProcessor (11);
        SetChoice (*processor->ChordParameter, PolyChord, ChordSteps);
        PrepareAsHost (*processor, HostRate, blockSize);
        return RenderInBlocks (*processor, blockSize, Total, events, volumes);
    };

    const auto small = render (64), large = render (2048);
    float largest = 0;
    for (size_t i = 0; i < small.size(); ++i)
        largest = std::max (largest, std::abs (small[i] - large[i]));

    // Requires real sound, so the equality check is not passed by two silent renders.
    EXPECT_GT (*std::max_element (small.begin(), small.end()), 0.05f);
    EXPECT_LE (largest, 1.0e-4f);
}

// Turning the volume up must not tilt the image: the right channel is one volume step ahead
// of the left at most, whatever the block size.
TEST (GorlanProcessor, ChannelsStayWithinOneVolumeStepDuringARamp)
{
    for (const int blockSize : { 64, 2048 })
    {
        SCOPED_TRACE (blockSize);
        auto processor = MakeProcessor();
        // Plays a long note and runs 4096 samples so the volume settles. It then raises the volume
        // and compares the right channel with the left during the ramp.
        processor->LengthParameter->setValueNotifyingHost (1.0f);
        PrepareAsHost (*processor, HostRate, blockSize);
        Process (*processor, { { NoteOn (45), 0 } }, blockSize);
        for (int i = 0; i < 4096 / blockSize; ++i)
            Process (*processor, {}, blockSize);

        processor->VolumeParameter->setValueNotifyingHost (1.0f);
        const float step = processor->GetVoiceParameters().Volume.Step;
        // 0.5³ × 1.41 = 0.17625, the default volume and the lowest gain during the ramp. One step
        // relative to it is about 2.08e-4 / 0.17625 ≈ 1.18e-3, the allowed ratio error.
        const float lowestGain = 0.5f * 0.5f * 0.5f * 1.41f;
        float largest = 0;

        for (int i = 0; i < 4096 / blockSize; ++i)
        {
            const auto output = Process (*processor, {}, blockSize);
            for (int n = 0; n < blockSize; ++n)
                if (std::abs (output.getSample (0, n)) > 1.0e-3f)
                    largest = std::max (largest, std::abs (output.getSample (1, n) / output.getSample (0, n) - 1.0f));
        }

        EXPECT_GT (largest, 0.0f);
        EXPECT_LE (largest, step / lowestGain + 1.0e-5f);
    }
}

TEST (GorlanProcessor, SaturatedBoostOnlyOnTheFirstTwoChannelsAndNotForSineWaveforms)
{
    // With four inputs, all four channels render the same voices. Channels 2 and 3 must always
    // match each other. For the other waveforms, channels 0 and 1 must differ from them by more
    // than 1e-3, with the difference on channel 0 kept under the current volume. For waveforms 4
    // and 5, they must match exactly.
    for (int waveform = 0; waveform < WaveformSteps; ++waveform)
    {
        SCOPED_TRACE (waveform);
        auto processor = MakeProcessor();
        ASSERT_TRUE (processor->setBusesLayout (MakeLayout (juce::AudioChannelSet::quadraphonic(),
                                                            juce::AudioChannelSet::stereo())));
        PrepareAsHost (*processor);
        SetChoice (*processor->WaveformParameter, waveform, WaveformSteps);
        Process (*processor);

        // All four channels carry the same rendered voices; only the output stage tells them apart.
        const auto sound = Process (*processor, { { NoteOn (40), 0 } }, 4 * BlockSize);
        // Read after the settle block and the note block, so this is the steady gain.
        const float gain = processor->GetVoiceParameters().Volume.Current;
        ASSERT_GT (PeakLevel (sound, 2, 0, sound.getNumSamples()), 0.01f);
        EXPECT_EQ (LargestDifference (sound, 2, 3), 0.0f);

        if (waveform == 4 || waveform == 5)
        {
            EXPECT_EQ (LargestDifference (sound, 0, 2), 0.0f);
            EXPECT_EQ (LargestDifference (sound, 1, 3), 0.0f);
        }
        else
        {
            EXPECT_GT (LargestDifference (sound, 0, 2), 1e-3f);
            EXPECT_GT (LargestDifference (sound, 1, 3), 1e-3f);
            EXPECT_LE (LargestDifference (sound, 0, 2), gain * 1.0001f);
        }
    }
}

TEST (GorlanProcessor, InputAudioNeverReachesThePreparedOutput)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    // Two identically seeded stereo processors. One gets a cleared buffer and the other gets
    // random input between 0.5 and 1.5 on both channels. Their outputs must match exactly, so
    // input is replaced rather than mixed in.
    auto quiet = MakeProcessor (3);
    auto noisy = MakeProcessor (3);

    for (auto* processor : { quiet.get(), noisy.get() })
    {
        ASSERT_TRUE (processor->setBusesLayout (MakeLayout (stereo, stereo)));
        PrepareAsHost (*processor);
    }

    juce::Random random (11);
    // The note starts at sample 30 of the second block and is released at the start of the fourth.
    const Events blocks[] = { {}, { { NoteOn (50), 30 } }, {}, { { NoteOff (50), 0 } }, {} };

    for (const auto& events : blocks)
    {
        auto quietMidi = MakeMidi (events);
        auto noisyMidi = MakeMidi (events);
        const auto expected = Process (*quiet, quietMidi);

        juce::AudioBuffer<float> buffer (2, BlockSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < BlockSize; ++i)
                buffer.setSample (channel, i, 0.5f + random.nextFloat());

        noisy->processBlock (buffer, noisyMidi);
        ExpectSameAudio (expected, buffer);
    }
}

TEST (GorlanProcessor, BlockLongerThanTheOversamplerTakesSoundsLikeShorterBlocks)
{
    constexpr int longBlock = 40000;
    // A 40000-sample block, longer than the oversampler takes at once, must equal the same MIDI
    // rendered as two 20000-sample blocks, with the second half's events rebased by 20000.
    auto whole = MakeProcessor (5);
    auto halves = MakeProcessor (5);
    PrepareAsHost (*whole, HostRate, longBlock);
    PrepareAsHost (*halves, HostRate, longBlock);
    ASSERT_LT (whole->GetMaxOversamplingBlock(), longBlock);

    auto wholeMidi = MakeMidi ({ { NoteOn (48), 30000 }, { juce::MidiMessage::controllerEvent (1, 74, 90), 35000 } });
    const auto expectedEvents = std::vector<TimedEvent> { At (30000, NoteOn (48)),
                                                          At (35000, juce::MidiMessage::controllerEvent (1, 74, 90)) };
    const auto wholeSound = Process (*whole, wholeMidi, longBlock);
    // Splitting the block internally must not move or drop the events left in the buffer.
    EXPECT_EQ (ListEvents (wholeMidi), expectedEvents);
    EXPECT_GT (PeakLevel (wholeSound, 0, 0, longBlock), 0.01f);

    const auto firstHalf = Process (*halves, {}, longBlock / 2);
    const auto secondHalf = Process (*halves, { { NoteOn (48), 10000 }, { juce::MidiMessage::controllerEvent (1, 74, 90), 15000 } },
                                     longBlock / 2);

    ExpectSameAudio (wholeSound, firstHalf, 0);
    // The second half is compared against samples 20000 onward of the whole render.
    ExpectSameAudio (wholeSound, secondHalf, longBlock / 2);
}

//==============================================================================
TEST (GorlanProcessor, BlocksDoNotAllocateOncePrepared)
{
    // Runs a varied sequence of blocks after preparation. The sequence includes eight keys on a
    // fixed chord, half released and replaced, a one-sample block, an empty block, and a
    // 40000-sample block that the oversampler must split. Every block must run without heap
    // allocation or release.
    auto processor = MakeProcessor();
    PrepareAsHost (*processor);
    SetChoice (*processor->ChordParameter, Major4711Chord, ChordSteps);

    struct Block { Events events; int length; };
    Events eightKeys, releaseHalf, releaseAll;
    for (int key = 0; key < 8; ++key)
    {
        // Keys 48 to 69 in steps of 3, seven samples apart.
        eightKeys.push_back ({ NoteOn (48 + 3 * key), 7 * key });
        releaseAll.push_back ({ NoteOff (48 + 3 * key), key });
    }
    eightKeys.push_back ({ juce::MidiMessage::pitchWheel (1, 12000), 200 });
    eightKeys.push_back ({ juce::MidiMessage::controllerEvent (1, 74, 20), 300 });
    // Lands in the second chunk of the 40000-sample block.
    releaseAll.push_back ({ juce::MidiMessage::pitchWheel (1, 4000), 35000 });
    for (int key = 0; key < 4; ++key)
    {
        releaseHalf.push_back ({ NoteOff (48 + 3 * key), key });
        // Releases the lowest four keys and plays four new notes two semitones above each released
        // key.
        releaseHalf.push_back ({ NoteOn (50 + 3 * key), 100 + key });
    }

    std::vector<Block> blocks { { eightKeys, BlockSize }, { {}, BlockSize }, { releaseHalf, BlockSize },
                                { {}, 1 }, { {}, 0 }, { releaseAll, 40000 }, { eightKeys, BlockSize } };

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        auto midi = MakeMidi (blocks[i].events);
        juce::AudioBuffer<float> buffer (2, blocks[i].length);
        buffer.clear();

        // The scope opens after the MIDI and audio buffers are built, so only allocations inside
        // processBlock are counted.
        AllocationCounter::Scope scope;
        processor->processBlock (buffer, midi);
        EXPECT_EQ (scope.GetAllocations(), 0u) << "block " << i;
        EXPECT_EQ (scope.GetDeallocations(), 0u) << "block " << i;
    }
}
