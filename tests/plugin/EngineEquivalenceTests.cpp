// The instrument's fast engine against the plain render path it replaced (tests/reference): the
// same seeded MIDI and parameter moves through both processors, compared after the output stage.
#include "DemoPhrase.h"
#include "PluginProcessor.h"
#include "ReferenceProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double HostRate = 48000.0;
constexpr int Seed = 11;

// −80 dBFS: far below anything audible at full volume, yet far above what the approximated
// transcendental functions (a few ulp) leave after the filter and the output stage, about 1e-6.
// A waveform jump landing on another oversampled sample, or a smoother, envelope or phase stepped
// differently, shows as errors of 1e-3 and more.
constexpr float Bound = 1e-4f;

struct Move
{
    double Seconds;
    std::function<void (GorlanAudioProcessor&)> Apply;
};

struct EventAt
{
    double Seconds;
    juce::MidiMessage Message;
};

struct EquivalenceCase
{
    std::string Name;
    int Chord;
    int Waveform;
    int BlockSize;
    double Seconds;
    std::vector<EventAt> Events;
    std::vector<Move> Moves;
};

int SampleAt (double seconds) { return (int) std::lround (seconds * HostRate); }

void SetChoice (juce::AudioParameterFloatVelmora* parameter, int index, int steps)
{
    parameter->setValueNotifyingHost ((float) index / (float) (steps - 1));
}

Move Set (double seconds, juce::AudioParameterFloatVelmora* GorlanAudioProcessor::*parameter, float value)
{
    return { seconds, [parameter, value] (GorlanAudioProcessor& p) { (p.*parameter)->setValueNotifyingHost (value); } };
}

// Keys in, wheels moved, pulse width and volume changed while several voices sound, keys out.
std::vector<EventAt> Performance()
{
    using M = juce::MidiMessage;
    return { { 0.0, M::noteOn (1, 48, (juce::uint8) 100) },   { 0.013, M::noteOn (1, 55, (juce::uint8) 70) },
             { 0.2, M::noteOn (1, 60, (juce::uint8) 127) },   { 0.31, M::pitchWheel (1, 12000) },
             { 0.5, M::controllerEvent (1, 1, 100) },         { 0.77, M::pitchWheel (1, 2000) },
             { 0.9, M::noteOn (1, 64, (juce::uint8) 40) },    { 1.1, M::controllerEvent (1, 1, 20) },
             { 1.3, M::noteOff (1, 55) },                     { 1.6, M::noteOff (1, 48) },
             { 1.6004, M::noteOff (1, 60) },                  { 1.9, M::noteOn (1, 50, (juce::uint8) 90) },
             { 2.2, M::noteOff (1, 50) },                     { 2.21, M::noteOff (1, 64) } };
}

std::vector<Move> PerformanceMoves()
{
    return { Set (0.4, &GorlanAudioProcessor::PulseWidthParameter, 0.85f),
             Set (0.8, &GorlanAudioProcessor::PulseWidthParameter, 0.1f),
             Set (1.0, &GorlanAudioProcessor::VolumeParameter, 0.9f),
             Set (1.4, &GorlanAudioProcessor::CutoffParameter, 0.7f),
             Set (1.7, &GorlanAudioProcessor::VolumeParameter, 0.3f) };
}

// The renderer's demo phrase: a bass line under chord stabs, a lead bent with the pitch wheel and
// one swelling with the modulation wheel, on three channels.
std::vector<EventAt> DemoPhrase()
{
    std::vector<EventAt> events;

    for (const auto* event : gorlan::render::DemoPhraseInSeconds())
        events.push_back ({ event->message.getTimeStamp(), event->message });

    return events;
}

// Eight keys struck every 0.8 s and released after 0.4 s, a semitone higher each time, so that
// attacks, releases and tails follow each other.
std::vector<EventAt> StruckChords()
{
    std::vector<EventAt> events;

    for (int strike = 0; strike < 3; ++strike)
        for (const int key : { 36, 40, 43, 47, 48, 52, 55, 59 })
        {
            events.push_back ({ 0.8 * strike, juce::MidiMessage::noteOn (1, key + strike, (juce::uint8) 100) });
            events.push_back ({ 0.8 * strike + 0.4, juce::MidiMessage::noteOff (1, key + strike) });
        }

    return events;
}

// Two notes under a pitch wheel and a modulation wheel swept up and down together, a step every
// 5 ms as a hardware controller sends them.
std::vector<EventAt> SweptWheels()
{
    using M = juce::MidiMessage;
    std::vector<EventAt> events { { 0.0, M::noteOn (1, 45, (juce::uint8) 100) },
                                  { 0.3, M::noteOn (1, 52, (juce::uint8) 80) },
                                  { 1.6, M::noteOff (1, 45) },
                                  { 1.7, M::noteOff (1, 52) } };

    for (int step = 0; step <= 300; ++step)
    {
        const double shape = std::sin (juce::MathConstants<double>::pi * step / 300.0);
        events.push_back ({ 0.1 + 0.005 * step, M::pitchWheel (1, 8192 + (int) std::lround (8191.0 * shape * (step < 150 ? 1 : -1))) });
        events.push_back ({ 0.1 + 0.005 * step, M::controllerEvent (1, 1, (int) std::lround (127.0 * shape)) });
    }

    return events;
}

EquivalenceCase Played (const std::string& name, int chord, int waveform, int blockSize,
                        std::vector<Move> extraMoves = {})
{
    auto moves = PerformanceMoves();
    moves.insert (moves.end(), extraMoves.begin(), extraMoves.end());
    return { name, chord, waveform, blockSize, 2.5, Performance(), moves };
}

std::vector<EquivalenceCase> Cases()
{
    std::vector<EquivalenceCase> cases;

    for (int waveform = 0; waveform <= 9; ++waveform)
        cases.push_back (Played ("Poly_waveform" + std::to_string (waveform), 1, waveform, 512));

    cases.push_back (Played ("Mono_Saw1", 0, 0, 512));
    cases.push_back (Played ("Ma4711_Sine2_block97", 9, 5, 97));
    cases.push_back (Played ("Ma4711_Saw1_block1000", 9, 0, 1000));
    cases.push_back (Played ("FatMoog_Saw2_block333", 12, 1, 333));
    cases.push_back (Played ("Row17_Tri_block64", 17, 3, 64));
    cases.push_back (Played ("Poly_Square_resonance100", 1, 2, 512,
                             { Set (0.0, &GorlanAudioProcessor::ResonanceParameter, 1.0f) }));
    cases.push_back (Played ("Ma4711_Sine1_resonance100_block7", 9, 4, 7,
                             { Set (0.0, &GorlanAudioProcessor::ResonanceParameter, 1.0f),
                               Set (0.0, &GorlanAudioProcessor::DecayParameter, 0.9f) }));
    // Short notes free their voices on their own, keys still held or not.
    cases.push_back (Played ("Poly_Saw1_shortLength", 1, 0, 512,
                             { Set (0.0, &GorlanAudioProcessor::LengthParameter, 0.05f) }));

    // What real playing does, at more than one block size.
    for (const int blockSize : { 512, 64 })
        cases.push_back ({ "DemoPhrase_block" + std::to_string (blockSize), 1, 0, blockSize, 11.8, DemoPhrase(), {} });

    cases.push_back ({ "StruckChords_block128", 1, 0, 128, 2.6, StruckChords(), {} });
    cases.push_back ({ "StruckChords_Ma4711_Sine2_block512", 9, 5, 512, 2.6, StruckChords(), {} });
    cases.push_back ({ "SweptWheels_Saw1_block256", 1, 0, 256, 2.2, SweptWheels(), {} });
    cases.push_back ({ "SweptWheels_Tri_block37", 1, 3, 37, 2.2, SweptWheels(), {} });

    // Silence long enough for every tail to come to rest, the volume moving meanwhile, then a note.
    using M = juce::MidiMessage;
    cases.push_back ({ "Idle_volumeMoves_thenNote", 1, 0, 256, 12.0,
                       { { 0.05, M::noteOn (1, 45, (juce::uint8) 100) }, { 0.1, M::noteOff (1, 45) },
                         { 11.0, M::noteOn (1, 57, (juce::uint8) 100) } },
                       { Set (0.0, &GorlanAudioProcessor::LengthParameter, 0.0f),
                         Set (9.0, &GorlanAudioProcessor::VolumeParameter, 1.0f),
                         Set (10.5, &GorlanAudioProcessor::VolumeParameter, 0.2f) } });
    return cases;
}

void Prepare (GorlanAudioProcessor& processor, const EquivalenceCase& c)
{
    processor.SeedVoices (Seed);
    SetChoice (processor.ChordParameter, c.Chord, 20);
    SetChoice (processor.WaveformParameter, c.Waveform, 10);
    processor.setRateAndBufferSizeDetails (HostRate, c.BlockSize);
    processor.prepareToPlay (HostRate, c.BlockSize);
}

juce::MidiBuffer EventsIn (const EquivalenceCase& c, int start, int length)
{
    juce::MidiBuffer midi;

    for (const auto& event : c.Events)
        if (const int at = SampleAt (event.Seconds); at >= start && at < start + length)
            midi.addEvent (event.Message, at - start);

    return midi;
}

class EngineEquivalence : public ::testing::TestWithParam<EquivalenceCase>
{
};

TEST_P (EngineEquivalence, FastEngineSoundsLikeThePlainRenderPath)
{
    const auto& c = GetParam();
    GorlanAudioProcessor fast;
    ReferenceProcessor reference;
    Prepare (fast, c);
    Prepare (reference, c);

    const int total = SampleAt (c.Seconds);
    juce::AudioBuffer<float> fastBuffer (2, c.BlockSize), referenceBuffer (2, c.BlockSize);
    float worst = 0, loudest = 0;
    int worstAt = -1;

    for (int start = 0; start < total; start += c.BlockSize)
    {
        for (const auto& move : c.Moves)
            if (const int at = SampleAt (move.Seconds); at >= start && at < start + c.BlockSize)
            {
                move.Apply (fast);
                move.Apply (reference);
            }

        auto fastMidi = EventsIn (c, start, c.BlockSize);
        auto referenceMidi = EventsIn (c, start, c.BlockSize);
        fastBuffer.clear();
        referenceBuffer.clear();
        fast.processBlock (fastBuffer, fastMidi);
        reference.processBlock (referenceBuffer, referenceMidi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < c.BlockSize; ++i)
            {
                const float expected = referenceBuffer.getSample (channel, i);
                const float difference = std::abs (fastBuffer.getSample (channel, i) - expected);
                loudest = std::max (loudest, std::abs (expected));

                if (difference > worst)
                {
                    worst = difference;
                    worstAt = start + i;
                }
            }
    }

    EXPECT_LE (worst, Bound) << "at sample " << worstAt;
    // A render that stayed silent would pass trivially.
    EXPECT_GT (loudest, 0.01f);

    // What the output stage moves lands exactly where the plain path leaves it, idle or not.
    EXPECT_EQ (fast.GetVoiceParameters().Volume.Current, reference.GetVoiceParameters().Volume.Current);
    EXPECT_EQ (fast.GetVoiceParameters().PulseWidth.Current, reference.GetVoiceParameters().PulseWidth.Current);
    EXPECT_EQ (fast.GetVoiceParameters().SawShape.Current, reference.GetVoiceParameters().SawShape.Current);
}

INSTANTIATE_TEST_SUITE_P (Engine, EngineEquivalence, ::testing::ValuesIn (Cases()),
                          [] (const auto& testInfo) { return testInfo.param.Name; });
} // namespace
