#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace gorlan::render
{
// A note of a plain note list: from StartSeconds for LengthSeconds, key 0 … 127, velocity 1 … 127.
struct JobNote
{
    double StartSeconds = 0.0;
    int Key = 60;
    int Velocity = 100;
    double LengthSeconds = 1.0;
};

// What a job plays: the demo phrase, a MIDI file, the bytes of one, or a list of notes.
struct JobInput
{
    enum class Kind { DemoPhrase, MidiFile, MidiBytes, Notes };

    Kind Type = Kind::DemoPhrase;
    juce::File File;           // MidiFile
    juce::MemoryBlock Bytes;   // MidiBytes: a Standard MIDI File as it would be on disk
    std::vector<JobNote> Notes; // Notes
    juce::String Name;         // MidiBytes and Notes: what messages call it ("MIDI bytes", "notes" if empty)

    static JobInput Demo() { return {}; }
    static JobInput FromFile (const juce::File& file);
    static JobInput FromBytes (juce::MemoryBlock bytes, const juce::String& name = {});
    static JobInput FromNotes (std::vector<JobNote> notes, const juce::String& name = {});
};

// A parameter's value at a time: a host value 0 … 1, or a text as --set takes it ("2 kHz").
struct AutomationPoint
{
    double Seconds = 0.0;
    std::variant<double, juce::String> Value;
};

// How one parameter moves: through its points, linearly (or in steps, each value held until the
// next point), its first value from the start, its last to the end.
struct AutomationLane
{
    juce::String Identifier;
    bool Step = false;
    std::vector<AutomationPoint> Points; // times from 0, in order
};

// One render, everything but the output: what a command line with one MIDI file asks for.
struct RenderJob
{
    JobInput Input;
    std::vector<ParameterAssignment> Settings; // as --set takes them: identifier, value text
    std::vector<AutomationLane> Automation;
    juce::String AutomationSource = "automation"; // what messages name it: the file it came from
    juce::File StateFile;                      // none: the plug-in's defaults
    std::optional<std::int64_t> Seed = 0;      // the voices' start phases; none: random, as in a host
    double MaxTailSeconds = 30.0;
    bool AllowSilence = false;
    bool KeepState = false;                    // hand the plug-in's state after the render back
};

constexpr std::int64_t LargestSeed = INT64_MAX;
} // namespace gorlan::render
