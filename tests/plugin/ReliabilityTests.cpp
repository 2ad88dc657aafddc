// The instrument under what hosts actually do: real-time safety of the block path, sweeps of
// rates, block sizes and layouts, the parameter grid, hostile values and MIDI floods.

#include "AudioChecks.h"
#include "AllocationCounter.h"
#include "HeldNoteRule.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <csignal>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Waveform choice positions; ChoiceValue spreads them over 0 to 1, so position 9 of 10 maps to
// 1.0.
constexpr int WaveformSteps = 10;
constexpr int ChordSteps = 20;
// Chord rows as choice indices; the flood tests expect row 0 to admit one held key and row 1 to
// admit NumVoices.
constexpr int MonoChord = 0;
constexpr int PolyChord = 1;
// Held-key limit for the polyphonic row, shared by the flood tests and the expected-event rule.
constexpr int NumVoices = 8;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Six rates to match the six sweep layouts, so LongBlocksAtEveryRate can pair rate i with layout i
// and use each layout once.
const double hostRates[] = { 8000, 22050, 44100, 48000, 96000, 192000 };

struct NamedLayout
{
    // Label carried into failure messages so a failing combination can be identified.
    const char* Name;
    Layout BusLayout;
};

// Mono and stereo outputs, each without an input and with a mono or a stereo one.
std::vector<NamedLayout> SweepLayouts()
{
    using Set = juce::AudioChannelSet;
    // Order matters: the first entry is MakePrepared's default layout, and LongBlocksAtEveryRate
    // picks layouts by position.
    return { { "stereo out", MakeLayout (Set::disabled(), Set::stereo()) },
             { "stereo in, stereo out", MakeLayout (Set::stereo(), Set::stereo()) },
             { "mono in, stereo out", MakeLayout (Set::mono(), Set::stereo()) },
             { "mono out", MakeLayout (Set::disabled(), Set::mono()) },
             { "mono in, mono out", MakeLayout (Set::mono(), Set::mono()) },
             { "stereo in, mono out", MakeLayout (Set::stereo(), Set::mono()) } };
}

// The voices get the fixed seed 11 so every run renders the same phases. A refused layout is
// reported but not fatal, so the processor is still prepared with whatever layout it kept.
std::unique_ptr<GorlanAudioProcessor> MakePrepared (double rate, int maximumBlock,
                                                    const Layout& layout = SweepLayouts()[0].BusLayout)
{
    auto processor = std::make_unique<GorlanAudioProcessor>();
    processor->SeedVoices (11);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    PrepareAsHost (*processor, rate, maximumBlock);
    return processor;
}

int BufferChannels (const juce::AudioProcessor& processor)
{
    // One buffer carries both inputs and outputs, so it needs the larger channel count; stereo in
    // and mono out gives 2 channels.
    return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

// What the host leaves in the buffer: input audio, or leftovers in the output channels.
void FillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // nextFloat is in [0, 1), so each sample lands in [-1, 1).
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
}

// The host's way of setting a parameter: the normalised value, no notification.
void SetFromHost (juce::AudioProcessor& processor, int index, float value)
{
    // The index is a position in getParameters and must be below the parameter count. setValue
    // skips listeners, unlike setValueNotifyingHost.
    processor.getParameters()[index]->setValue (value);
}

float ChoiceValue (int index, int steps)
{
    // Maps a choice index to its normalised value. PolyChord of 20 steps gives 1/19, about 0.0526.
    // steps must exceed 1, or the divisor is zero.
    return (float) index / (float) (steps - 1);
}

// Counts voices whose key is down, which is how many keys the synth actually took, whatever the
// MIDI offered.
int CountHeldKeys (const GorlanAudioProcessor& processor)
{
    const auto& synth = processor.GetSynthesiser();
    int held = 0;

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isKeyDown())
            ++held;

    return held;
}

// Counted after processBlock, this shows how many note-ons the processor left in the buffer it
// edits in place.
int CountNoteOns (const juce::MidiBuffer& midi)
{
    int count = 0;
    for (const auto event : midi)
        if (event.getMessage().isNoteOn())
            ++count;
    return count;
}

juce::MidiMessage RandomEvent (juce::Random& random)
{
    // Channels 1 to 16, notes and data bytes 0 to 127.
    const int channel = 1 + random.nextInt (16);
    const int note = random.nextInt (128);
    const auto value = (juce::uint8) random.nextInt (128);

    // Ten cases weight the mix: note-ons and note-offs take two tenths each, every other kind one
    // tenth. Case 5 pins controller 1, while case 6 draws any controller number.
    switch (random.nextInt (10))
    {
        case 0:
        case 1:  return juce::MidiMessage::noteOn (channel, note, value);
        case 2:
        case 3:  return juce::MidiMessage::noteOff (channel, note, value);
        // 16384 covers the whole 14-bit wheel range.
        case 4:  return juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
        case 5:  return juce::MidiMessage::controllerEvent (channel, 1, value);
        case 6:  return juce::MidiMessage::controllerEvent (channel, random.nextInt (128), value);
        case 7:  return juce::MidiMessage::aftertouchChange (channel, note, value);
        case 8:  return juce::MidiMessage::channelPressureChange (channel, value);
        default: return juce::MidiMessage::programChange (channel, random.nextInt (128));
    }
}

//==============================================================================
// Blocks of every length from 0 to the maximum, each with its own MIDI and one parameter change.
struct ScriptedBlock
{
    // Runs from 0 up to the maximum block, so empty and one-sample blocks are part of the script.
    int Length;
    juce::MidiBuffer Midi;
    // Set to length % 9, which cycles through parameter indices 0 to 8.
    int ParameterIndex;
    float ParameterValue;
};

// Blocks with block % 4 == 0 strike root, root+4 and root+8, spread over the block. Blocks with
// block % 4 == 2 release the chord from two blocks earlier and send a velocity-zero note-on at
// their own root. For block 4 of length 4, last is 3 and root is 60, so the note-ons land at
// samples 0, 1 and 2.
juce::MidiBuffer ScriptedMidi (int block, int length)
{
    juce::MidiBuffer midi;
    // Clamped so a zero-length block still places every event at sample 0 instead of a negative
    // position.
    const int last = std::max (0, length - 1);
    // Roots stay within 40 to 75, so root+8 never passes 83.
    const int root = 40 + (block * 5) % 36;

    if (block % 4 == 0)
        for (int key = 0; key < 3; ++key)
            midi.addEvent (juce::MidiMessage::noteOn (1, root + 4 * key, (juce::uint8) (30 + block % 90)), (last * key) / 3);

    if (block % 4 == 2)
    {
        // Recomputes the root of block - 2 so the note-offs match the keys struck then; for block
        // 2 that root is 40.
        const int previousRoot = 40 + ((block - 2) * 5) % 36;
        for (int key = 0; key < 3; ++key)
            midi.addEvent (juce::MidiMessage::noteOff (1, previousRoot + 4 * key), last / 2);
        midi.addEvent (juce::MidiMessage::noteOn (1, root, (juce::uint8) 0), last);
    }

    // 997 scatters the wheel across its range; block 20 gives 19940 % 16384 = 3556.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384), last / 4);
    // Every third block also moves controller 1, with a value kept below 128.
    if (block % 3 == 0)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), last / 3);

    return midi;
}

// One block per length from 0 to maximumBlock inclusive, so 513 blocks for 512. The value changes
// every nine blocks: length 20 sets parameter 2 to values[20 / 9 % 5] = 1.0.
std::vector<ScriptedBlock> ScriptEveryLength (int maximumBlock)
{
    const float values[] = { 0.0f, 0.5f, 1.0f, 0.25f, 0.75f };
    std::vector<ScriptedBlock> script;

    for (int length = 0; length <= maximumBlock; ++length)
        script.push_back ({ length, ScriptedMidi (length, length), length % 9, values[(length / 9) % 5] });

    return script;
}

TEST (ReliabilityRealTime, BlocksAllocateAndFreeNothingFromTheFirstOnAtEveryLengthUpToTheMaximum)
{
    constexpr int maximumBlock = 512;
    auto processor = MakePrepared (48000, maximumBlock);
    auto script = ScriptEveryLength (maximumBlock);

    // Every test buffer refers to this one storage and is built before any counting starts, so
    // buffer construction never falls inside a counted scope. The storage keeps the latest output
    // for the final level check.
    juce::AudioBuffer<float> storage (2, maximumBlock);
    storage.clear();
    std::vector<juce::AudioBuffer<float>> buffers;
    buffers.reserve (script.size());
    for (const auto& block : script)
        buffers.emplace_back (storage.getArrayOfWritePointers(), 2, block.Length);

    for (size_t i = 0; i < script.size(); ++i)
    {
        // The counts are read before the scope closes, and the parameter change sits inside the
        // scope, so the host's setValue must not allocate either.
        std::size_t allocations = 0, deallocations = 0;
        {
            AllocationCounter::Scope scope;
            SetFromHost (*processor, script[i].ParameterIndex, script[i].ParameterValue);
            processor->processBlock (buffers[i], script[i].Midi);
            allocations = scope.GetAllocations();
            deallocations = scope.GetDeallocations();
        }
        // Stops at the first block that allocates and names its index and length.
        ASSERT_EQ (allocations, 0u) << "block " << i << " of " << script[i].Length << " samples";
        ASSERT_EQ (deallocations, 0u) << "block " << i << " of " << script[i].Length << " samples";
    }

    // Without this, a processor that stayed silent would pass the allocation checks vacuously.
    EXPECT_GT (PeakLevel (storage), 0.0f) << "the script must have made some sound";
}

//==============================================================================
void ExpectFiniteBlocks (GorlanAudioProcessor& processor, const std::vector<int>& lengths, const std::string& where)
{
    // Fixed seed, so the noise fed in is the same on every run.
    juce::Random random (3);
    float peak = 0;
    int block = 0;

    for (const int length : lengths)
    {
        juce::MidiBuffer midi;
        // Even blocks strike two keys. Odd blocks release 47 + block, the lower key of the block
        // before, and bend the wheel, so notes start and stop across blocks of every length.
        if (block % 2 == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 55 + block, (juce::uint8) 90), 0);
        }
        else
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, 47 + block), 0);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0);
        }

        // The buffer is sized to the layout and filled with noise, because the processor must
        // overwrite whatever the host leaves in it.
        juce::AudioBuffer<float> buffer (BufferChannels (processor), length);
        FillWithNoise (buffer, random);
        processor.processBlock (buffer, midi);

        // FirstNonFinite returns -1 when every sample is finite; any other value is the first bad
        // position.
        ASSERT_EQ (FirstNonFinite (buffer), -1) << where << ", block of " << length << " samples";
        peak = std::max (peak, PeakLevel (buffer));
        ++block;
    }

    // The peak is taken over all blocks, so a NaN-free but silent processor still fails.
    EXPECT_GT (peak, 1e-4f) << where << ": the notes must be heard";
}

TEST (ReliabilitySweep, EveryRateAndLayoutWithShortAndOddBlocks)
{
    // Blocks up to 4096 samples go to processors told to expect at most 512, alongside empty and
    // odd-length ones.
    const std::vector<int> lengths { 0, 1, 2, 3, 17, 64, 511, 4096 };

    // Six rates times six layouts, each on a fresh processor.
    for (const double rate : hostRates)
        for (const auto& layout : SweepLayouts())
        {
            auto processor = MakePrepared (rate, 512, layout.BusLayout);
            SetFromHost (*processor, 7, ChoiceValue (PolyChord, ChordSteps));
            ExpectFiniteBlocks (*processor, lengths, juce::String (rate).toStdString() + " Hz, " + layout.Name);
            // An ASSERT inside ExpectFiniteBlocks only leaves the helper, so the test checks for a
            // fatal failure itself and stops.
            if (testing::Test::HasFatalFailure())
                return;
        }
}

// Blocks beyond what the oversampler takes at once, both announced by the host and not.
TEST (ReliabilitySweep, LongBlocksAtEveryRate)
{
    const std::vector<int> lengths { 32768, 32769, 100000 };
    const auto layouts = SweepLayouts();

    for (size_t i = 0; i < std::size (hostRates); ++i)
    {
        const auto& layout = layouts[i % layouts.size()];
        // Odd indices announce 100000, so the longest block is announced at 22050, 48000 and
        // 192000 Hz and comes unannounced at the other three rates.
        const int announced = i % 2 == 0 ? 512 : 100000;
        auto processor = MakePrepared (hostRates[i], announced, layout.BusLayout);
        SetFromHost (*processor, 7, ChoiceValue (PolyChord, ChordSteps));
        ExpectFiniteBlocks (*processor, lengths, juce::String (hostRates[i]).toStdString() + " Hz, " + layout.Name);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

//==============================================================================
// Every waveform position and chord row, with the seven other parameters at 0, 0.5 and 1:
// all three levels together, plus two mixed patterns that between them pair every level of
// every parameter with every level of every other across the grid.
std::vector<std::vector<float>> ContinuousPatterns (int waveform, int chord)
{
    // Five patterns per waveform and chord: three uniform and two mixed. With waveform 1, chord 2
    // and stride 1, the first three entries are 0.0, 0.5 and 1.0; with stride 2 they are 1.0, 0.5
    // and 0.0.
    const float levels[] = { 0.0f, 0.5f, 1.0f };
    std::vector<std::vector<float>> patterns;

    for (const float level : levels)
        patterns.push_back (std::vector<float> (7, level));

    for (const int stride : { 1, 2 })
    {
        std::vector<float> mixed;
        for (int k = 0; k < 7; ++k)
            mixed.push_back (levels[(waveform + stride * chord + stride * k) % 3]);
        patterns.push_back (mixed);
    }

    return patterns;
}

void ApplyPattern (GorlanAudioProcessor& processor, const std::vector<float>& continuous, int waveform, int chord)
{
    // The seven continuous parameters; 6 and 7 are the waveform and chord choices set below, and 8
    // is the last continuous one.
    const int continuousIndices[] = { 0, 1, 2, 3, 4, 5, 8 };

    for (size_t k = 0; k < continuous.size(); ++k)
        SetFromHost (processor, continuousIndices[k], continuous[k]);

    // The choices are set last, so each pattern ends on the waveform and chord row being swept.
    SetFromHost (processor, 6, ChoiceValue (waveform, WaveformSteps));
    SetFromHost (processor, 7, ChoiceValue (chord, ChordSteps));
}

TEST (ReliabilitySweep, ParameterGridWithEveryWaveformAndChordRow)
{
    constexpr int blockLength = 128;

    // 10 waveforms times 20 chord rows, each on a fresh processor, with five patterns of two
    // blocks each.
    for (int waveform = 0; waveform < WaveformSteps; ++waveform)
        for (int chord = 0; chord < ChordSteps; ++chord)
        {
            auto processor = MakePrepared (48000, blockLength);
            // Rises by 7 per pattern (36, 43, 50, 57, 64), so each start block releases the key
            // struck by the previous pattern; the first releases 29, which was never struck.
            int note = 36;

            for (const auto& pattern : ContinuousPatterns (waveform, chord))
            {
                ApplyPattern (*processor, pattern, waveform, chord);

                juce::MidiBuffer start, hold;
                start.addEvent (juce::MidiMessage::noteOff (1, note - 7), 0);
                start.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
                // The hold block plays no new note. It moves controller 1 and sets the wheel to 0,
                // its lowest value, while the note sounds.
                hold.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 0);
                hold.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);

                for (auto* midi : { &start, &hold })
                {
                    juce::AudioBuffer<float> buffer (2, blockLength);
                    // Cleared so any non-finite sample comes from the processor and not from
                    // leftovers.
                    buffer.clear();
                    processor->processBlock (buffer, *midi);
                    ASSERT_EQ (FirstNonFinite (buffer), -1) << "waveform " << waveform << ", chord " << chord
                                                            << ", levels " << pattern[0] << " " << pattern[1] << " "
                                                            << pattern[2] << " " << pattern[3] << " " << pattern[4]
                                                            << " " << pattern[5] << " " << pattern[6];
                }
                note += 7;
            }
        }
}

//==============================================================================
// Hosts hand over whatever they have; a NaN caught in a filter would silence the instrument for good,
// so each parameter gets its own instance.
TEST (ReliabilityHostile, NonFiniteAndOutOfRangeParameterValuesKeepTheSoundFinite)
{
    // Covers NaN, both infinities, values just outside and far outside 0 to 1, and the smallest
    // positive subnormal.
    const float hostile[] = { NaN, Infinity, -Infinity, -1.0f, 2.0f, 1e30f, -1e30f,
                              std::numeric_limits<float>::denorm_min() };

    // Nine parameter indices, 0 to 8.
    for (int index = 0; index < 9; ++index)
    {
        auto processor = MakePrepared (48000, 256);
        SetFromHost (*processor, 7, ChoiceValue (PolyChord, ChordSteps));

        for (const float value : hostile)
        {
            SetFromHost (*processor, index, value);

            juce::MidiBuffer midi;
            // Each hostile value strikes the same key again, so a sounding voice meets the new
            // value.
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + index, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 39 + index), 0);
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            processor->processBlock (buffer, midi);

            const int nonFinite = FirstNonFinite (buffer);
            EXPECT_EQ (nonFinite, -1) << "parameter " << index << " at " << value;
            // After the first non-finite block this instance may stay broken, so the remaining
            // values for this parameter are skipped; the next parameter starts on a fresh
            // processor.
            if (nonFinite >= 0)
                break;

            // Restores the default before the next value, so each block tests one hostile value
            // alone.
            SetFromHost (*processor, index, processor->getParameters()[index]->getDefaultValue());
        }
    }
}

TEST (ReliabilityHostile, OddRatesAndBlockSizesFromThePreparationStillGiveFiniteSound)
{
    // Zero, negative, NaN, infinite, tiny and huge rates, each prepared with announced blocks of
    // 0, 1 and 512 and then given 300 samples.
    const double rates[] = { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             1.0, 999.0, 1e10, 1e12, std::numeric_limits<double>::max() };

    for (const double rate : rates)
        for (const int announced : { 0, 1, 512 })
        {
            auto processor = MakePrepared (rate, announced);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            juce::AudioBuffer<float> buffer (2, 300);
            buffer.clear();
            processor->processBlock (buffer, midi);
            ASSERT_EQ (FirstNonFinite (buffer), -1) << rate << " Hz, " << announced << " samples announced";
        }
}

// Loads in a child process, so that a load that never returns, or crashes, fails the test instead
// of stalling or ending the suite. True when the load returned in time and left "volume" as it was.
bool LoadReturnsAndChangesNothing (const juce::MemoryBlock& blob, int seconds)
{
    // The processor is built and its volume read before fork, so the child starts from the same
    // state and has a reference to compare against.
    GorlanAudioProcessor processor;
    const float volume = processor.VolumeParameter->getValue();

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const pid_t child = fork();
    if (child == 0)
    {
        // The child exits 0 only when the load left volume unchanged. _exit skips atexit handlers
        // and static destructors in the child.
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        _exit (processor.VolumeParameter->getValue() == volume ? 0 : 1);
    }

    int status = 0;
    // Polls every 10 ms: waitpid with WNOHANG returns 0 while the child runs. With a 10-second
    // limit that is up to 1000 polls before SIGKILL.
    for (int waited = 0; waitpid (child, &status, WNOHANG) == 0; waited += 10)
    {
        if (waited >= seconds * 1000)
        {
            kill (child, SIGKILL);
            // Reaps the killed child so it does not linger as a zombie.
            waitpid (child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // A crash ends the child by a signal, so WIFEXITED is false and the load counts as failed.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
   #else
    // Without fork, the load runs in this process with no time limit or crash isolation.
    juce::ignoreUnused (seconds);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    return processor.VolumeParameter->getValue() == volume;
   #endif
}

// As the state fuzzer frames its inputs, where these came from.
constexpr int CountingTheZeroByte = 1;

struct HostileState
{
    // Shown in the failure message so a failing text can be identified.
    std::string Name;
    std::string Text;
};

// Texts on which the framework's XML reader walks past the end of its input, never returns,
// recurses without bound or turns entities into markup. Every one sets "volume" if it loads.
std::vector<HostileState> StatesTheXmlReaderMishandles()
{
    std::vector<HostileState> states;

    // UTF-8 cut short at the very end, whatever padding the string's allocation has.
    for (const char* tail : { "\xE0", "\xF0\x9F", "\xC3\"/>", "\xF4\x80\x80\"/>" })
        for (int padding = 0; padding < 8; ++padding)
            states.push_back ({ "cut-short UTF-8, padding " + std::to_string (padding),
                                "<settings volume=\"0.9" + std::string ((size_t) padding, '0') + tail });

    states.push_back ({ "lead bytes without continuation bytes", "<settings volume=\"0.9\" username=\"\xC3\x41\xC3\x41\"/>" });
    states.push_back ({ "instruction inside the element", "<settings volume=\"0.9\"><?x?>a</settings>" });
    states.push_back ({ "instruction between lines", "<?xml version=\"1.0\"?>\n<settings volume=\"0.9\">\n  <?style sheet?>\n  text\n</settings>" });
    states.push_back ({ "reference without semicolon in text", "<settings volume=\"0.9\">&#65" });
    states.push_back ({ "reference without semicolon in a value", "<settings volume=\"0.9\" username=\"&#x41" });
    states.push_back ({ "unknown entity made markup", "<settings volume=\"0.1\">&<settings volume=\"0.9\"/>;</settings>" });
    states.push_back ({ "document-type entity", "<!DOCTYPE settings [<!ENTITY v \"0.9\">]><settings volume=\"&v;\"/>" });
    std::string nested = "<settings volume=\"0.9\">";
    // 100000 opening tags with no closing ones, about 300000 characters.
    for (int depth = 0; depth < 100000; ++depth)
        nested += "<a>";
    states.push_back ({ "elements nested a hundred thousand deep", nested });

    // Found by the state fuzzer.
    states.push_back ({ "fuzzer: bytes no UTF-8 sequence starts with",
                        "<?xml version=\"1.0\"?><!-- saved --><settings volume=\"0.9\"><child a=\"1\">"
                        "<![CDATA[x]]></child\xff\xff\xff\xffp;</setti\xeegs>" });
    states.push_back ({ "fuzzer: lead bytes in a closing tag",
                        "<?xml version=\"1.0\"?><!-- saved --><settings volume=\"0.9\"><child a=\"1\">"
                        "<![CDATA[x]]></child>&amp;</settings" + std::string (28, '\xcb') + ">" });
    states.push_back ({ "fuzzer: instruction after text",
                        "<?xml version=\"1.0\"?><!-- saved<!-- saved --><settings volume=\"0.9\"><child a=\"1\"><![CDAgs "
                        "volume=\"0.9\"><ch\x01<?xml versild a=\"ion=\"1.0\"?>1\"><![CDATA[x]<]" });
    states.push_back ({ "fuzzer: unterminated reference inside an entity made markup",
                        "<settings volume=\"0.9\"><i>&<i>l/dch&ai&#x41;</i></settings>" });
    return states;
}

TEST (ReliabilityHostile, StatesTheXmlReaderMishandlesReturnAndLoadNothing)
{
    // Each text runs in its own child with a 10-second limit.
    for (const auto& state : StatesTheXmlReaderMishandles())
        EXPECT_TRUE (LoadReturnsAndChangesNothing (SavedStateBlob (state.Text, SavedStateMarker, CountingTheZeroByte), 10)) << state.Name;
}

// Well-formed texts that use references, comments, CDATA and multibyte characters must still set
// volume to 0.9, so the hostile test cannot pass by refusing every load.
TEST (ReliabilityHostile, PlainStatesWithReferencesCommentsAndAnyCharacterStillLoad)
{
    const std::string texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- saved --> <settings volume=\"0.9\" "
        "username=\"Jos\xC3\xA9 &amp; &#xE9;&#233; &lt;&gt;&quot;&apos; \xF0\x9F\x8E\xB9\"/>",
        "<settings volume=\"0.9\"><![CDATA[x]]><!-- note --></settings>"
    };

    for (const auto& text : texts)
    {
        GorlanAudioProcessor processor;
        const auto blob = SavedStateBlob (text);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (processor.VolumeParameter->getValue(), 0.9f, 1e-6f) << text;
    }
}

// The framework's number reader overflows an int on an exponent of ten or more digits
// (found by the state fuzzer).
TEST (ReliabilityHostile, ValuesWithHugeExponentsLoadAsTheNearestEnd)
{
    // The expected values are normalised: a huge positive exponent lands at 1, a huge negative one
    // or a negative mantissa at 0, and long runs of zero exponent digits keep the mantissa, as
    // 5e-1 gives 0.5.
    const std::pair<const char*, float> cases[] = {
        { "1e99999999999", 1.0f },     { "1e-99999999999", 0.0f },   { "-1e99999999999", 0.0f },
        { "0.5e0000000000000", 0.5f }, { "5e-0000000000001", 0.5f }, { "0.25E+77777777777777777777", 1.0f },
        { "07777777777777777777777777777777777771e99977777777777777777777777Contents", 1.0f }
    };

    for (const auto& [text, expected] : cases)
    {
        GorlanAudioProcessor processor;
        // Each text goes in as the cutoff attribute, and the result is read back as cutoff's
        // normalised value.
        const auto blob = SavedStateBlob (std::string ("<settings cutoff=\"") + text + "\"/>");
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (processor.CutoffParameter->getValue(), expected, 1e-6f) << text;
    }
}

//==============================================================================
TEST (ReliabilityFloods, HundredAndTwentyEightNoteOnsInOneBlockAdmitOnlyTheHeldKeyLimit)
{
    for (const int chord : { MonoChord, PolyChord })
    {
        auto processor = MakePrepared (48000, 512);
        SetFromHost (*processor, 7, ChoiceValue (chord, ChordSteps));
        // One held key for the mono row, NumVoices for the poly row.
        const int limit = chord == MonoChord ? 1 : NumVoices;

        juce::MidiBuffer ons, offs;
        for (int note = 0; note < 128; ++note)
        {
            // Notes sit 4 samples apart, from 0 to 508, so all 128 fall inside the 512-sample
            // block.
            ons.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note * 4);
            offs.addEvent (juce::MidiMessage::noteOff (1, note), note * 4);
        }

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        processor->processBlock (buffer, ons);
        // processBlock edits the MIDI in place, so the note-ons left afterwards are the admitted
        // ones and must equal the held keys.
        EXPECT_EQ (CountNoteOns (ons), limit) << "chord " << chord;
        EXPECT_EQ (CountHeldKeys (*processor), limit) << "chord " << chord;
        EXPECT_EQ (FirstNonFinite (buffer), -1) << "chord " << chord;
        EXPECT_GT (PeakLevel (buffer), 0.0f) << "chord " << chord;

        processor->processBlock (buffer, offs);
        // Note-offs are never dropped, even for keys that were refused.
        EXPECT_EQ (offs.getNumEvents(), 128) << "every note-off passes";
        EXPECT_EQ (CountHeldKeys (*processor), 0) << "chord " << chord;
        EXPECT_EQ (FirstNonFinite (buffer), -1) << "chord " << chord;
    }
}

TEST (ReliabilityFloods, TenThousandRandomEventsInOneBlockAndSpreadOverMany)
{
    // One generator feeds events, positions, lengths and noise, so the whole sequence depends on
    // this seed and the order of calls.
    juce::Random random (2024);
    auto processor = MakePrepared (44100, 1024);
    SetFromHost (*processor, 7, ChoiceValue (PolyChord, ChordSteps));

    const auto processRandom = [&] (int events, int length)
    {
        juce::MidiBuffer midi;
        for (int i = 0; i < events; ++i)
            midi.addEvent (RandomEvent (random), random.nextInt (std::max (1, length)));

        // An empty block renders nothing and leaves its MIDI as it came.
        const auto expected = length > 0 ? EventsPassingTheHeldKeyLimit (midi, CountHeldKeys (*processor), NumVoices)
                                         : BytesOfEvents (midi);
        juce::AudioBuffer<float> buffer (2, length);
        FillWithNoise (buffer, random);
        processor->processBlock (buffer, midi);

        EXPECT_TRUE (BytesOfEvents (midi) == expected) << events << " events in " << length << " samples";
        EXPECT_EQ (FirstNonFinite (buffer), -1) << events << " events in " << length << " samples";
    };

    // One block with 10000 events, then up to 40 blocks of 250 events with lengths 0 to 1024, the
    // announced maximum. The loop stops at the first failure.
    processRandom (10000, 512);
    for (int block = 0; block < 40 && ! testing::Test::HasFailure(); ++block)
        processRandom (250, random.nextInt (1025));
}

} // namespace
