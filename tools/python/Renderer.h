#pragma once

#include "HostedPlugin.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gorlan::python
{
struct ParameterDescription
{
    std::string Identifier, Name;
    float Default = 0.0f;
    std::string Text; // what the plug-in shows for the default
};

// What one render plays and how. Names of files and settings as the command line takes them.
struct RenderRequest
{
    std::optional<std::string> MidiFile; // neither file nor bytes: the demo phrase
    std::optional<std::string> MidiBytes;
    std::vector<std::pair<std::string, std::string>> Settings; // identifier, value as --set takes it
    double MaxTailSeconds = 30.0;
    bool AllowSilence = false;
};

// Two channels of samples, one vector each.
using RenderedChannels = std::vector<std::vector<float>>;

// One loaded plug-in that renders request after request, each as the command line would render
// it alone. Safe to share between threads: renders of one renderer take turns.
class Renderer
{
public:
    // Throws render::RenderError as the command line words it.
    Renderer (const std::string& bundle, double sampleRate, int blockSize);

    std::vector<ParameterDescription> Parameters();

    // Throws render::RenderError as the command line words it.
    RenderedChannels Render (const RenderRequest& request);

private:
    std::mutex Turn;
    render::HostedPlugin Plugin;
    juce::MemoryBlock LoadedState;
    double SampleRate;
    int BlockSize;
};
} // namespace gorlan::python
