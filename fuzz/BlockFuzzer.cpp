// Plays a byte stream to the processor as a host would: preparations at odd rates, layout
// changes, blocks of any size with MIDI, parameter values including NaN and infinities,
// releases and state round trips. Once prepared, every output sample must be finite; the MIDI
// a block lets through must follow the held-key rule.
//
// Stream: a sequence of steps, each an opcode byte (modulo the step count) and its operands.
// A "table or raw" operand is one byte indexing a table; an index past the table reads
// the raw little-endian value from the next bytes.

#include "FuzzSupport.h"
#include "HeldNoteRule.h"

#include <algorithm>
#include <limits>

namespace
{
using gorlan_fuzz::ByteReader;
using gorlan_fuzz::Check;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr float inff = std::numeric_limits<float>::infinity();

// Ordinary rates first, then ones no host should send: zero, negative, NaN, the infinities, tiny
// values, values around 1000, values far past any real rate, the largest double and the smallest
// denormal.
const double hostRates[] = { 44100, 48000, 8000, 22050, 96000, 192000, 11025, 88200, 384000, 705600,
                             0, -48000, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1, 500, 999,
                             999.5, 1000, 1e10, 10000000001.0, 2e10, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min() };

// Zero- and one-sample blocks, sizes one off a power of two and very large ones. ProcessBlock and
// ReadPreparedBlock each bound them, and any raw values, in their own way.
const int32_t blockSizes[] = { 512, 64, 0, 1, 2, 3, 17, 511, 4096, 32768, 32769, 100000, 256, 1024, 441 };

// Values at and just outside 0 ... 1 (the largest float below 1 and the smallest above it),
// negative zero, NaN, the infinities and huge magnitudes.
const float parameterValues[] = { 0.0f, 0.5f, 1.0f, 0.25f, 0.75f, -0.0f, -1.0f, 2.0f,
                                  std::numeric_limits<float>::quiet_NaN(), inff, -inff, 1e30f, -1e30f,
                                  std::numeric_limits<float>::denorm_min(), 0.99999994f, 1.00000012f };

// This value is written into every channel before the block, and that same buffer is checked
// afterwards. A non-finite fill therefore passes only if processBlock overwrites every channel.
const float inputFills[] = { 0.0f, 0.5f, -1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), inff, -inff,
                             std::numeric_limits<float>::denorm_min() };

constexpr int32_t largestBlock = 100000;
constexpr int32_t largestPreparedBlock = 1 << 17;
// The sample budget for one input: Run stops once it is spent, and each block is cut to what is
// left, so each input's run stays bounded.
constexpr int64_t samplesPerInput = 40000;
constexpr int stepsPerInput = 96;

// An opcode byte picks its step modulo NumSteps, so byte 14 gives 14 % 6 = 2, which is Process.
enum Step : uint8_t { Prepare, ChangeLayout, Process, SetParameter, Release, SaveAndLoad, NumSteps };

// There are six layouts: choice % 3 picks the input and (choice / 3) % 2 the output. So 7 gives
// stereo in and stereo out, and 5 gives mono in and mono out.
juce::AudioProcessor::BusesLayout MakeLayout (uint8_t choice)
{
    const juce::AudioChannelSet inputs[] = { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(),
                                             juce::AudioChannelSet::mono() };
    const juce::AudioChannelSet outputs[] = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() };

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputs[choice % 3]);
    layout.outputBuses.add (outputs[(choice / 3) % 2]);
    return layout;
}

// Three bytes make one event. The kind byte's high nibble gives channel 1 ... 16, its value modulo
// 12 the message type, and both data bytes are masked to seven bits.
juce::MidiMessage MakeEvent (ByteReader& reader)
{
    const uint8_t kind = reader.Byte();
    const int channel = 1 + (kind >> 4);
    const auto first = (juce::uint8) (reader.Byte() & 0x7f);
    const auto second = (juce::uint8) (reader.Byte() & 0x7f);

    switch (kind % 12)
    {
        case 0:  return juce::MidiMessage::noteOn (channel, first, second);
        case 1:  return juce::MidiMessage::noteOff (channel, first, second);
        case 2:  return juce::MidiMessage::pitchWheel (channel, first << 7 | second);
        // Controller 1, the modulation wheel, gets its own case beside the arbitrary controller
        // below.
        case 3:  return juce::MidiMessage::controllerEvent (channel, 1, second);
        case 4:  return juce::MidiMessage::controllerEvent (channel, first, second);
        case 5:  return juce::MidiMessage::channelPressureChange (channel, second);
        case 6:  return juce::MidiMessage::aftertouchChange (channel, first, second);
        case 7:  return juce::MidiMessage::programChange (channel, first);
        case 8:  return juce::MidiMessage::allNotesOff (channel);
        case 9:  return juce::MidiMessage::allSoundOff (channel);
        case 10:
        {
            const juce::uint8 body[] = { first, second };
            return juce::MidiMessage::createSysExMessage (body, 2);
        }
        // Raw bytes with any status from 0x80 up, cut to 1 + second % 3 bytes: first 0x10 and
        // second 4 give the note-on status 0x90 with a length of 2.
        default:
        {
            const juce::uint8 bytes[] = { (juce::uint8) (0x80 | first), second, first };
            return juce::MidiMessage (bytes, 1 + second % 3);
        }
    }
}

class HostSession
{
public:
    HostSession() { Processor.SeedVoices (1); }

    void Run (ByteReader& reader)
    {
        // The loop ends after stepsPerInput steps, at the end of the data, or once the sample
        // budget is spent.
        for (int step = 0; step < stepsPerInput && ! reader.AtEnd() && SamplesLeft > 0; ++step)
        {
            switch (reader.Byte() % NumSteps)
            {
                case Prepare:      PrepareAt (reader.FromTableOrRaw (hostRates), ReadPreparedBlock (reader)); break;
                case ChangeLayout: ChangeLayoutTo (reader.Byte()); break;
                case Process:      ProcessBlock (reader); break;
                case SetParameter: SetParameterValue (reader); break;
                // Prepared stays true, so blocks processed after a release are still checked for
                // finite output.
                case Release:      Processor.releaseResources(); break;
                case SaveAndLoad:  SaveAndLoadState(); break;
                default:           break;
            }
        }
    }

private:
    // A raw negative size reaches prepareToPlay as -1, and one above 131072 as 131072. Table
    // entries pass unchanged.
    static int32_t ReadPreparedBlock (ByteReader& reader)
    {
        return std::clamp (reader.FromTableOrRaw (blockSizes), -1, largestPreparedBlock);
    }

    void PrepareAt (double rate, int32_t maximumBlock)
    {
        Rate = rate;
        MaximumBlock = maximumBlock;
        Processor.setRateAndBufferSizeDetails (rate, maximumBlock);
        Processor.prepareToPlay (rate, maximumBlock);
        Prepared = true;
    }

    // What a host does around a layout change.
    void ChangeLayoutTo (uint8_t choice)
    {
        Processor.releaseResources();
        // Every layout MakeLayout builds has a mono or stereo output, so any refusal fails the
        // input.
        Check (Processor.setBusesLayout (MakeLayout (choice)), "a mono or stereo output layout was refused");
        // A processor that was never prepared stays unprepared across a layout change.
        if (Prepared)
            PrepareAt (Rate, MaximumBlock);
    }

    void SetParameterValue (ByteReader& reader)
    {
        const uint8_t choice = reader.Byte();
        const float value = reader.FromTableOrRaw (parameterValues);
        // The low seven bits pick one of the first nine parameters, and the high bit decides
        // whether the host is notified.
        auto* parameter = Processor.getParameters()[(choice & 0x7f) % 9];

        if (choice & 0x80)
            parameter->setValueNotifyingHost (value);
        else
            parameter->setValue (value);
    }

    void SaveAndLoadState()
    {
        juce::MemoryBlock state;
        Processor.getStateInformation (state);
        Processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    void ProcessBlock (ByteReader& reader)
    {
        // The size is taken as its magnitude modulo largestBlock + 1, then cut to the remaining
        // budget. A raw -100000 gives 100000 and a raw 200000 gives 99999; with only 10000 samples
        // left, either becomes 10000.
        const int numSamples = (int) std::clamp<int64_t> (std::abs ((int64_t) reader.FromTableOrRaw (blockSizes)) % (largestBlock + 1),
                                                          0, SamplesLeft);
        const uint8_t shape = reader.Byte();
        const int layoutChannels = std::max (Processor.getTotalNumInputChannels(), Processor.getTotalNumOutputChannels());
        // When the low two bits are 3, the top bit adds one or two channels beyond the layout:
        // shape 0x03 adds one, 0x83 adds two.
        const int channels = layoutChannels + ((shape & 3) == 3 ? 1 + (shape >> 7) : 0);
        const float fill = inputFills[(shape >> 2) % std::size (inputFills)];

        juce::AudioBuffer<float> buffer (channels, numSamples);
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), fill, numSamples);

        juce::MidiBuffer midi;
        const int numEvents = reader.Byte();
        for (int i = 0; i < numEvents && ! reader.AtEnd(); ++i)
        {
            const auto message = MakeEvent (reader);
            const auto offset = reader.Raw<uint16_t>();
            // Offsets wrap into the block, and in an empty block every event sits at position 0.
            const int position = numSamples > 0 ? (int) (offset % (uint32_t) numSamples) : 0;
            midi.addEvent (message, position);
        }

        // processBlock may rewrite midi in place, so the arriving events are copied first for the
        // comparison.
        const juce::MidiBuffer arriving (midi);
        // The keys held before the block feed the limit check, because the block itself can press
        // and release keys.
        const int heldKeys = CountHeldKeys();
        Processor.processBlock (buffer, midi);
        SamplesLeft -= numSamples;

        CheckPassingEvents (arriving, heldKeys, numSamples, midi);
        if (Prepared)
            CheckFinite (buffer);
    }

    int CountHeldKeys() const
    {
        const auto& synth = Processor.GetSynthesiser();
        int held = 0;

        for (int i = 0; i < synth.getNumVoices(); ++i)
            held += synth.getVoice (i)->isKeyDown() ? 1 : 0;

        return held;
    }

    // Before the first preparation, and in an empty block, the MIDI comes back as it went.
    void CheckPassingEvents (const juce::MidiBuffer& arriving, int heldKeys, int numSamples, const juce::MidiBuffer& passed) const
    {
        if (! Prepared || numSamples == 0)
        {
            Check (BytesOfEvents (passed) == BytesOfEvents (arriving), "a block that renders nothing changed its MIDI");
            return;
        }

        // Chord row 0 allows one held key and every other row eight. The expected output is what
        // the held-key rule computes from the arriving events, the keys already held and this
        // limit.
        const int limit = Processor.GetVoiceParameters().Chord == 0 ? 1 : 8;
        Check (BytesOfEvents (passed) == EventsPassingTheHeldKeyLimit (arriving, heldKeys, limit),
               "the events let through broke the held-key limit");
    }

    static void CheckFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                Check (std::isfinite (samples[i]), "a prepared processor wrote a NaN or an infinity");
        }
    }

    GorlanAudioProcessor Processor;
    bool Prepared = false;
    // Only ChangeLayoutTo reads these, and only after PrepareAt has set them, so these defaults
    // never reach the processor.
    double Rate = 44100;
    int32_t MaximumBlock = 512;
    int64_t SamplesLeft = samplesPerInput;
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    gorlan_fuzz::StartJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ByteReader reader (data, size);
    {
        // The session, and its processor with it, ends before PumpMessages, so any messages posted
        // during its destruction are handled before the next input.
        HostSession session;
        session.Run (reader);
    }
    gorlan_fuzz::PumpMessages();
    return 0;
}
