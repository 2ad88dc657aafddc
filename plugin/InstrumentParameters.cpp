/*
 * Builds the instrument's nine host parameters and the display names for its chord and waveform
 * choices. AddRange and AddChoice each allocate one AudioParameterFloatVelmora and pass it to
 * processor.addParameter, and only the raw pointer comes back. AddInstrumentParameters calls them
 * in a fixed sequence, so that sequence is the parameter order the host sees. It collects the
 * pointers in an InstrumentParameterSet for the processor to keep.
 */
#include "InstrumentParameters.h"

#include "ChordTable.h"
#include "Waveform.h"

using juce::AudioParameterFloatVelmora;
using juce::ValueTranslation;

namespace
{


AudioParameterFloatVelmora* AddRange (juce::AudioProcessor& processor, const char* id, const char* name,
                                      float minValue, float maxValue, float defaultValue,
                                      ValueTranslation translation, const char* unit)
{
    auto* parameter = new AudioParameterFloatVelmora (id, name, minValue, maxValue, defaultValue, translation, unit);
    processor.addParameter (parameter);
    return parameter;
}

AudioParameterFloatVelmora* AddChoice (juce::AudioProcessor& processor, const char* id, const char* name,
                                       int defaultPosition, const std::vector<std::string>& names, int steps)
{
    // A choice uses the same float parameter type over 0 … 1, and the processor reads the selected
    // entry back through GetChoiceIndex.
    auto* parameter = new AudioParameterFloatVelmora (id, name, 0.0f, 1.0f, defaultPosition, names, steps);
    processor.addParameter (parameter);
    return parameter;
}

} // namespace

std::vector<std::string> MakeChordNames()
{
    // Index 0 (Mono) is the one chord for which the processor's HeldNoteLimit lets only one key
    // sound at a time. The processor clamps the chosen index to gorlan::NumChordRows − 1 before
    // the voices use it.
    return { "Mono",     "Poly",     "Major4-7", "Minor3-7", "Minor4-8", "Major3-8",
             "Minor5-8", "Major5-9", "Min 5-10", "Ma4-7-11", "Mi3-7-10", "Min3-7-9",
             "Fat Moog", "Moog 5th", "Guru Ps1", "Guru Ps2", "VengBoyz" };
}

std::vector<std::string> MakeWaveformNames()
{
    return { "Saw1", "Saw2", "Square", "Tri", "Sine1", "Sine2" };
}

InstrumentParameterSet AddInstrumentParameters (juce::AudioProcessor& processor,
                                                const std::vector<std::string>& waveformNames,
                                                const std::vector<std::string>& chordNames)
{
    InstrumentParameterSet set;
    set.VolumeParameter = AddRange (processor, "volume", "Volume", 0.0f, 1.0f, 0.5f, ValueTranslation::Decibels, "dB");
    set.CutoffParameter = AddRange (processor, "cutoff", "Cutoff", 20.0f, 20000.0f, 0.3333f, ValueTranslation::Frequency, "Hz");
    set.ResonanceParameter = AddRange (processor, "reso", "Resonance", 0.0f, 1.0f, 0.2f, ValueTranslation::Percent, "%");
    set.DecayParameter = AddRange (processor, "decay", "Decay", 0.03f, 1.0f, 0.3333f, ValueTranslation::Time, "s");
    set.LengthParameter = AddRange (processor, "length", "Length", 0.03f, 5.0f, 1.0f, ValueTranslation::Time, "s");
    set.PulseWidthParameter = AddRange (processor, "pwidth", "Pulsewidth", 0.0f, 1.0f, 0.5f, ValueTranslation::Percent, "%");
    set.WaveformParameter = AddChoice (processor, "waveform", "Waveform", 0, waveformNames, gorlan::NumWaveformPositions);
    // Default position 1 selects Poly, so a fresh instance lets up to NumVoices keys sound at
    // once.
    set.ChordParameter = AddChoice (processor, "chord", "Chord", 1, chordNames, gorlan::NumChordRows);
    // The processor subtracts 0.5 from this parameter's clamped 0 … 1 value, so the default 0.5
    // gives a tuning offset of zero.
    set.TuningParameter = AddRange (processor, "tuning", "Tuning", -100.0f, 100.0f, 0.5f, ValueTranslation::SignedLinear, "%");
    return set;
}
