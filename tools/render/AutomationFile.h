#pragma once

#include "RenderJob.h"

namespace gorlan::render
{
// Automation as JSON: an object naming parameters by identifier, each with its points as
// [seconds, value] pairs, the value a host value 0 … 1 or a text as --set takes it. A bare list
// of points moves linearly; an object says how:
//   { "cutoff": [[0, 0.1], [2, "2 kHz"]],
//     "chord":  { "interpolation": "step", "points": [[0, "Off"], [1.5, "Fat Moog"]] } }
// Throws RenderError naming the source, the place in it and the fault. Whether the parameters
// and texts exist is for the plug-in to say (ParameterAutomation).
std::vector<AutomationLane> ParseAutomation (const juce::var& document, const juce::String& source);

// The same from JSON text; a syntax error is given with its line and column.
std::vector<AutomationLane> ParseAutomationJson (const juce::String& text, const juce::String& source);

// Reads a file of at most MostAutomationFileBytes.
std::vector<AutomationLane> ReadAutomationFile (const juce::File& file);

constexpr size_t MostAutomationFileBytes = 16 * 1024 * 1024;
} // namespace gorlan::render
