#pragma once

#include "RenderJob.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace gorlan::python
{
// A render's arguments as the Python half hands them over, already of the right types; paths as
// the system's bytes.
struct JobArguments
{
    std::optional<std::string> MidiFile, MidiBytes;
    std::optional<std::vector<std::tuple<double, int, int, double>>> Notes; // time, key, velocity, length
    std::vector<std::pair<std::string, std::string>> Settings;             // as --set takes them
    std::optional<std::string> AutomationJson, AutomationFile, StateFile;
    std::optional<std::int64_t> Seed;
    double MaxTailSeconds = 30.0;
    bool AllowSilence = false;
};

// Reads the automation (text or file) on the way. Throws render::RenderError as the command line
// words it.
render::RenderJob MakeJob (const JobArguments& arguments);
} // namespace gorlan::python
