#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

namespace gorlan::render
{
// Numbers are written as in C: an optional sign, digits with an optional decimal point and an
// optional exponent ("0.5", "-6", "+1.5e3"), whatever the user's locale; no hexadecimal, no "inf".

// The whole text (spaces around it allowed) as a number, or nothing.
std::optional<double> parseNumber (const juce::String& text);

struct NumberWithUnit
{
    double number = 0.0;
    juce::String unit; // what follows the number, trimmed; may be empty
};

// A number at the start of the text and whatever follows it, or nothing.
std::optional<NumberWithUnit> parseLeadingNumber (const juce::String& text);

struct ParameterAssignment
{
    juce::String identifier;
    juce::String value;
};

struct RenderOptions
{
    juce::File midiFile;        // none: the built-in demo phrase (or standard input)
    bool midiFromStandardInput = false; // "-" as the input
    juce::File wavFile;
    bool wavToStandardOutput = false; // -o -: the WAV streams to standard output
    juce::File pngFile;         // none: no picture
    juce::File pluginBundle;
    juce::File stateFile;       // none: the plug-in's defaults
    juce::File saveStateFile;   // none: state not saved
    juce::File demoMidiFile;    // set: write the demo phrase there and stop
    bool demoMidiToStandardOutput = false; // --write-demo-midi -
    std::vector<ParameterAssignment> assignments;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int bitsPerSample = 32;
    double maxTailSeconds = 30.0;
    bool allowSilence = false;  // a silent render is written instead of failing
    bool listParameters = false;
    bool showHelp = false;
    bool showVersion = false;
};

// Throws RenderError naming the offending argument.
RenderOptions parseArguments (const juce::StringArray& arguments);

// The WAV's name when -o is not given: the MIDI file's name with its last extension replaced by
// .wav, in the working folder ("demo.wav" for the demo phrase).
juce::String defaultWavName (const juce::String& midiFileName);

// identifiers: the plug-in's parameters, or none when it does not load.
juce::String usageText (const juce::StringArray& identifiers);
} // namespace gorlan::render
