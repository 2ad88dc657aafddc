#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

namespace gorlan::render
{
// Numbers are written as in C: an optional sign, digits with an optional decimal point and an
// optional exponent ("0.5", "-6", "+1.5e3"), whatever the user's locale; no hexadecimal, no "inf".

// The whole text (spaces around it allowed) as a number, or nothing.
std::optional<double> ParseNumber (const juce::String& text);

struct NumberWithUnit
{
    double Number = 0.0;
    juce::String Unit; // what follows the number, trimmed; may be empty
};

// A number at the start of the text and whatever follows it, or nothing.
std::optional<NumberWithUnit> ParseLeadingNumber (const juce::String& text);

struct ParameterAssignment
{
    juce::String Identifier;
    juce::String Value;
};

struct RenderOptions
{
    juce::File MidiFile;        // none: the built-in demo phrase (or standard input)
    bool MidiFromStandardInput = false; // "-" as the input
    juce::File WavFile;
    bool WavToStandardOutput = false; // -o -: the WAV streams to standard output
    juce::File PngFile;         // none: no picture
    juce::File PluginBundle;
    juce::File StateFile;       // none: the plug-in's defaults
    juce::File SaveStateFile;   // none: state not saved
    juce::File DemoMidiFile;    // set: write the demo phrase there and stop
    bool DemoMidiToStandardOutput = false; // --write-demo-midi -
    std::vector<ParameterAssignment> Assignments;
    double SampleRate = 48000.0;
    int BlockSize = 512;
    int BitsPerSample = 32;
    double MaxTailSeconds = 30.0;
    bool AllowSilence = false;  // a silent render is written instead of failing
    bool ListParameters = false;
    bool ShowHelp = false;
    bool ShowVersion = false;
};

// Throws RenderError naming the offending argument.
RenderOptions ParseArguments (const juce::StringArray& arguments);

// The WAV's name when -o is not given: the MIDI file's name with its last extension replaced by
// .wav, in the working folder ("demo.wav" for the demo phrase).
juce::String DefaultWavName (const juce::String& midiFileName);

// identifiers: the plug-in's parameters, or none when it does not load.
juce::String UsageText (const juce::StringArray& identifiers);
} // namespace gorlan::render
