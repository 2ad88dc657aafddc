// How one block turns the host's normalised parameter values into the record the voices read.
#include "PluginProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Host values for the seven continuous parameters; each row gives every parameter a value of
// its own, so a field fed from the wrong parameter shows.
struct HostValues
{
    // Field order matches the braced initialisers in rows, so each column below feeds the setter
    // named after it.
    float Volume, Cutoff, Resonance, Decay, Length, PulseWidth, Tuning;
};

// Both ends of the range appear, all zero and all one, plus two mixed rows where no two fields
// share a value.
const HostValues rows[] = {
    { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
    { 0.8f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f },
    { 0.35f, 0.9f, 0.75f, 0.5f, 0.25f, 0.15f, 0.05f },
};

// A time parameter sweeps its range on a logarithmic scale.
double TimeBetween (double shortest, double longest, double v)
{
    // At v = 0 this gives shortest and at v = 1 longest; decay at 0.5 gives 0.03 * sqrt(1 / 0.03),
    // about 0.1732.
    return shortest * std::pow (longest / shortest, v);
}

void ExpectClose (double actual, double expected, const char* field)
{
    // The tolerance is 1e-5 relative to the expected value, but never below 1e-5 absolute, so
    // expected zeros such as row one's volume still get a usable band.
    EXPECT_NEAR (actual, expected, 1e-5 * std::max (1.0, std::abs (expected))) << field;
}
} // namespace

TEST (VoiceParameterMapping, OneBlockWritesEveryFieldFromItsParameter)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "volume " << row.Volume << ", cutoff " << row.Cutoff << ", resonance "
                                         << row.Resonance << ", decay " << row.Decay << ", length " << row.Length
                                         << ", pulse width " << row.PulseWidth << ", tuning " << row.Tuning);
        // A fresh processor per row keeps anything held or smoothed from an earlier row out of the
        // record.
        GorlanAudioProcessor processor;
        processor.SeedVoices (3);
        PrepareAsHost (processor);

        processor.VolumeParameter->setValueNotifyingHost (row.Volume);
        processor.CutoffParameter->setValueNotifyingHost (row.Cutoff);
        processor.ResonanceParameter->setValueNotifyingHost (row.Resonance);
        processor.DecayParameter->setValueNotifyingHost (row.Decay);
        processor.LengthParameter->setValueNotifyingHost (row.Length);
        processor.PulseWidthParameter->setValueNotifyingHost (row.PulseWidth);
        processor.TuningParameter->setValueNotifyingHost (row.Tuning);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The record is read only after this single block, so the mapping has to happen inside
        // processBlock.
        processor.processBlock (buffer, midi);

        const auto& voice = processor.GetVoiceParameters();
        const double decay = row.Decay, pulseWidth = row.PulseWidth;
        // Row three: 0.8 cubed is 0.512, times 1.41 gives 0.72192.
        ExpectClose (voice.Volume.Target, std::pow (row.Volume, 3.0) * 1.41, "volume target");
        ExpectClose (voice.Cutoff, row.Cutoff, "cutoff");
        // Row three: 0.2 cubed is 0.008, times 9.5 plus 0.5 gives 0.576.
        ExpectClose (voice.Resonance, std::pow (row.Resonance, 3.0) * 9.5 + 0.5, "resonance");
        ExpectClose (voice.Decay, TimeBetween (0.03, 1.0, decay), "decay");
        ExpectClose (voice.DecayNormalised, decay, "normalised decay");
        // Decay 0 gives depth 0 and decay 1 gives 0.5; at 0.3 it is 3 * 0.5477 - 0.75, about
        // 0.8932.
        ExpectClose (voice.EnvelopeDepth, 3.0 * std::sqrt (decay) - 2.5 * decay, "envelope depth");
        ExpectClose (voice.Length, TimeBetween (0.03, 5.0, row.Length), "length");
        ExpectClose (voice.PulseWidth.Target, pulseWidth, "pulse width target");
        ExpectClose (voice.SawShape.Target, std::exp (3.5 - 7.0 * pulseWidth), "saw shape target");
        // A host value of 0.5 maps to no detune; the range runs from -0.5 to 0.5.
        ExpectClose (voice.Tuning, row.Tuning - 0.5, "tuning");
    }
}
