#pragma once

#include "RenderJob.h"
#include "RenderOptions.h"

namespace gorlan::render
{
// One line of a batch file: a JSON object whose keys mirror the command line's options,
//   {"midi": "a.mid", "output": "a.wav", "png": "a.png", "set": {"cutoff": "2 kHz"},
//    "automation": "sweep.json" or {...}, "state": "s.xml", "save-state": "t.xml",
//    "seed": 7 or "random", "rate": 44100, "bits": 24, "block": 256, "max-tail": 5,
//    "allow-silence": true}
// "midi" is a MIDI file or "demo" (also when it is left out). Relative file names are taken from
// the batch file's folder; "output" defaults to the MIDI file's name with .wav there ("demo.wav"
// for the demo). The batch's own options come first, so a job's keys override them.
struct BatchJob
{
    int Line = 0;
    RenderOptions Options;
    std::vector<AutomationLane> InlineAutomation; // "automation" given as an object
    bool HasInlineAutomation = false;

    // Throws RenderError with the reason (without the line).
    static BatchJob Parse (const juce::String& text, int line, const juce::StringArray& batchOptions,
                           const juce::File& batchFolder);
};
} // namespace gorlan::render
