#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace gorlan::render
{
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

juce::String usageText();
} // namespace gorlan::render
