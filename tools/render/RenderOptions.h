#pragma once

#include "NumberText.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace gorlan::render
{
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
    juce::File AutomationFile;  // none: the parameters stay where they are set
    juce::File SaveStateFile;   // none: state not saved
    juce::File DemoMidiFile;    // set: write the demo phrase there and stop
    bool DemoMidiToStandardOutput = false; // --write-demo-midi -
    std::vector<ParameterAssignment> Assignments;
    std::optional<std::int64_t> Seed = 0; // the voices' start phases; none (--seed random): their own
    double SampleRate = 48000.0;
    int BlockSize = 512;
    int BitsPerSample = 32;
    double MaxTailSeconds = 30.0;
    bool AllowSilence = false;  // a silent render is written instead of failing
    juce::File BatchFile;       // set: render the jobs it lists (BatchRender.h)
    int Workers = 0;            // --jobs; 0: one for each core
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
