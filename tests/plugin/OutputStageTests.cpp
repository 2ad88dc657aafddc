// What the host hears of the output stage: the volume law and ramp, the 20 Hz high-pass and the
// saturated 70 Hz boost, each measured on the processor driven as a host drives it.
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double HostRate = 48000.0;
constexpr int BlockSize = 512;
constexpr int WaveformSteps = 10;
constexpr int Saw1 = 0, Sine1 = 4;

int BufferChannels (const juce::AudioProcessor& processor)
{
    return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

// Prepared, seeded, with the given waveform and volume, and with the volume ramp already run
// (from silence to full volume takes under 3000 frames).
std::unique_ptr<GorlanAudioProcessor> MakeSettled (int waveform, float volume,
                                                   const juce::AudioProcessor::BusesLayout* layout = nullptr)
{
    auto processor = std::make_unique<GorlanAudioProcessor>();
    processor->SeedVoices (7);
    if (layout != nullptr)
    {
        EXPECT_TRUE (processor->setBusesLayout (*layout));
    }

    PrepareAsHost (*processor, HostRate, BlockSize);
    processor->WaveformParameter->setValueNotifyingHost ((float) waveform / (float) (WaveformSteps - 1));
    processor->VolumeParameter->setValueNotifyingHost (volume);

    juce::AudioBuffer<float> buffer (BufferChannels (*processor), BlockSize);
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        juce::MidiBuffer none;
        processor->processBlock (buffer, none);
    }

    return processor;
}

// Host blocks of silence, the first starting the note (when one is given), joined into one buffer.
juce::AudioBuffer<float> Render (GorlanAudioProcessor& processor, int numBlocks, int note = -1)
{
    const int channels = BufferChannels (processor);
    juce::AudioBuffer<float> sound (channels, numBlocks * BlockSize), block (channels, BlockSize);

    for (int i = 0; i < numBlocks; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0 && note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        block.clear();
        processor.processBlock (block, midi);

        for (int channel = 0; channel < channels; ++channel)
            sound.copyFrom (channel, i * BlockSize, block, channel, 0, BlockSize);
    }

    return sound;
}

double RmsOf (const juce::AudioBuffer<float>& sound, int channel, double fromSeconds, double toSeconds)
{
    const auto from = (int) (fromSeconds * HostRate), to = (int) (toSeconds * HostRate);
    return sound.getRMSLevel (channel, from, to - from);
}

double Decibels (double ratio) { return 20.0 * std::log10 (ratio); }

bool AnyVoiceSounds (const GorlanAudioProcessor& processor)
{
    const auto& synth = processor.GetSynthesiser();

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i)->isVoiceActive())
            return true;

    return false;
}

// The 20 Hz Linkwitz-Riley high-pass, two cascaded second-order Butterworth sections:
// |H| = w^4 / (1 + w^4) with w the frequency over 20 Hz.
double HighPassGain (double hertz)
{
    const double w4 = std::pow (hertz / 20.0, 4.0);
    return w4 / (1.0 + w4);
}

double NoteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// What the first two channels should carry for the high-passed signal h at gain g: h plus the
// 70 Hz peak filter's addition, scaled by 0.3 and bent by a sine clipped at a quarter turn.
std::vector<double> WithSaturatedBoost (const std::vector<double>& highPassed, double gain)
{
    juce::dsp::IIR::Filter<float> peak (juce::dsp::IIR::Coefficients<float>::makePeakFilter (HostRate, 70.0f, 0.3f, 10.0f));
    std::vector<double> boosted;

    for (const double h : highPassed)
    {
        const float y = peak.processSample ((float) h);
        const float d = (float) (y - h) * 0.3f;
        const float s = std::sin (juce::jlimit (-1.5707964f, 1.5707964f, d));
        boosted.push_back ((h + s) * gain);
    }

    return boosted;
}

double LargestDeviation (const juce::AudioBuffer<float>& sound, int channel, const std::vector<double>& expected)
{
    double largest = 0;

    for (int i = 0; i < sound.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (sound.getSample (channel, i) - expected[(size_t) i]));

    return largest;
}
} // namespace

//==============================================================================
TEST (OutputStage, VolumeFollowsTheCubeOfTheHostValue)
{
    const struct { float Loud, Quiet; } cases[] = { { 1.0f, 0.5f }, { 0.9f, 0.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.Loud << " against " << c.Quiet);
        auto loud = MakeSettled (Saw1, c.Loud);
        auto quiet = MakeSettled (Saw1, c.Quiet);
        const auto loudSound = Render (*loud, 40, 45);
        const auto quietSound = Render (*quiet, 40, 45);

        // 1 against 0.5 is +18.06 dB.
        const double expected = Decibels (std::pow ((double) c.Loud / c.Quiet, 3.0));

        for (int channel = 0; channel < 2; ++channel)
        {
            const double quietLevel = RmsOf (quietSound, channel, 0.0, 0.4);
            ASSERT_GT (quietLevel, 1e-4) << "channel " << channel;
            EXPECT_NEAR (Decibels (RmsOf (loudSound, channel, 0.0, 0.4) / quietLevel), expected, 0.01) << "channel " << channel;
        }
    }
}

TEST (OutputStage, VolumeZeroIsSilentOnceItsRampHasRun)
{
    auto processor = MakeSettled (Saw1, 0.5f);
    ASSERT_GT (PeakLevel (Render (*processor, 4, 45)), 0.01f);

    // From 0.17625 down to nothing is 846 steps, two a stereo frame: well inside two blocks.
    processor->VolumeParameter->setValueNotifyingHost (0.0f);
    const auto ramp = Render (*processor, 2);
    EXPECT_GT (PeakLevelBetween (ramp, 0, 100), 0.001f);

    const auto after = Render (*processor, 20);
    EXPECT_TRUE (AnyVoiceSounds (*processor));
    EXPECT_EQ (PeakLevel (after), 0.0f);
}

TEST (OutputStage, ContentBelowTwentyHertzIsRemoved)
{
    // Sine1 through an open filter is a pure sine at the note's pitch with no boost; note 0 is
    // at 8.18 Hz, note 60 well above the high-pass.
    const int low = 0, reference = 60;
    juce::AudioBuffer<float> sounds[2];
    int index = 0;

    for (const int note : { low, reference })
    {
        auto processor = MakeSettled (Sine1, 0.5f);
        processor->CutoffParameter->setValueNotifyingHost (1.0f);
        sounds[index++] = Render (*processor, (int) (1.6 * HostRate / BlockSize), note);
    }

    const double expected = Decibels (HighPassGain (NoteHz (low)) / HighPassGain (NoteHz (reference)));
    ASSERT_LT (expected, -30.0);

    for (int channel = 0; channel < 2; ++channel)
    {
        const double lowLevel = RmsOf (sounds[0], channel, 0.5, 1.5);
        const double referenceLevel = RmsOf (sounds[1], channel, 0.5, 1.5);
        ASSERT_GT (referenceLevel, 0.01) << "channel " << channel;
        EXPECT_NEAR (Decibels (lowLevel / referenceLevel), expected, 0.5) << "channel " << channel;
    }
}

// With four input channels the high-pass covers all four, and channels 2 and 3 take no boost:
// they carry the high-passed signal at the output gain, from which the test rebuilds what the
// first two channels should hold.
TEST (OutputStage, SaturatedSeventyHertzBoostForEveryWaveformButTheSines)
{
    const auto layout = MakeLayout (juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::stereo());
    const struct { int Waveform; bool Boosted; } cases[] = {
        { Saw1, true }, { 3, true }, { Sine1, false }, { 5, false }, { 7, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "waveform " << c.Waveform);
        auto processor = MakeSettled (c.Waveform, 0.5f, &layout);
        ASSERT_EQ (processor->GetDcFilterChannels(), 4);

        const auto sound = Render (*processor, 40, 38);
        const double gain = processor->GetVoiceParameters().Volume.Target;
        ASSERT_EQ (processor->GetVoiceParameters().Volume.Current, (float) gain);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (testing::Message() << "channel " << channel);
            const int plain = channel + 2;
            std::vector<double> highPassed, unboosted;

            for (int i = 0; i < sound.getNumSamples(); ++i)
            {
                unboosted.push_back (sound.getSample (plain, i));
                highPassed.push_back (sound.getSample (plain, i) / gain);
            }

            const auto boosted = WithSaturatedBoost (highPassed, gain);
            ASSERT_GT (PeakLevel (sound, plain, 0, sound.getNumSamples()), 0.01f);
            // Rebuilding the high-passed signal from the rounded output leaves a little rounding,
            // which the peak filter's recursion carries along; the boost itself reaches the gain.
            EXPECT_LT (LargestDeviation (sound, channel, c.Boosted ? boosted : unboosted), 1e-3);
            EXPECT_GT (LargestDeviation (sound, channel, c.Boosted ? unboosted : boosted), 0.1 * gain);
        }
    }
}
