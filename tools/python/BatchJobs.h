#pragma once

#include "SharedRenderer.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace gorlan::python
{
// One line of a gorlan-render --batch file, given as its JSON text, relative names taken from
// folder (the system's bytes), rendered through a renderer made for the job's rate and block size.
// Throws render::RenderError with the message gorlan-render gives for the line.
struct BatchJobRun
{
    std::string Output; // the WAV written, the system's bytes
    long long Frames = 0;
    float Peak = 0.0f;
    std::string Warning; // empty, or what gorlan-render would warn of
};

// The sample rate and block size the job asks for, to choose its renderer by.
std::pair<double, int> BatchJobRateAndBlock (const std::string& json, const std::string& folder);

// Renders the job and writes its outputs as gorlan-render --batch does.
BatchJobRun RunBatchJob (SharedRenderer& renderer, const std::string& json, const std::string& folder);

// Renders the job into memory instead: left, then right.
std::array<std::vector<float>, 2> RenderBatchJob (SharedRenderer& renderer, const std::string& json,
                                                  const std::string& folder);
} // namespace gorlan::python
