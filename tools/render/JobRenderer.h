#pragma once

#include "HostedPlugin.h"
#include "LevelMeter.h"
#include "MidiTimeline.h"
#include "OfflineRender.h"
#include "RenderJob.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace gorlan::render
{
// A parameter as the hosted plug-in shows it.
struct ParameterInfo
{
    juce::String Identifier;
    juce::String Name;
    float Default = 0.0f;    // host value, 0 … 1
    juce::String DefaultText; // the default as the parameter displays it
};

struct JobResult
{
    juce::int64 Length = 0;  // samples written to the sink
    LevelMeter Levels;       // of the audio as rendered
    juce::MemoryBlock State; // the plug-in's state after the render, when the job asked to keep it
};

// Renders jobs through one plug-in binary, loaded once when the renderer is made. Every job gets
// an instance of its own, so it gives the same bytes whatever was rendered before it; one more
// instance is kept alive meanwhile so that the binary stays loaded between jobs. A job's instance
// is deleted on the hosting thread while the caller goes on. (Instances are not made ahead of
// their jobs: JUCE's VST3 hosting moves the whole process into the plug-in's folder while it makes
// one, and a caller resolving a relative name meanwhile would look in the wrong place.)
//
// Threads: one renderer renders one job at a time. Several renderers may render at once on
// different threads, in one process: loading, making, configuring and deleting instances run in
// turn on one thread of the process (PluginHostThread), which JUCE's hosting and the plug-in's own
// JUCE take for their message thread; the blocks are rendered on the caller's thread, in parallel.
// No message loop is needed, and none is run.
class JobRenderer
{
public:
    // Throws RenderError with the command line's message when the plug-in does not load.
    JobRenderer (const juce::File& pluginBundle, double sampleRate, int blockSize);
    ~JobRenderer();

    double SampleRate() const noexcept { return Rate; }
    int BlockSize() const noexcept { return Block; }

    // Seconds the binary and its first instance took to load.
    double LoadSeconds() const noexcept { return SecondsToLoad; }

    // The plug-in's parameters at their defaults, in its order.
    std::vector<ParameterInfo> Parameters();

    // Renders the job into the sink, two channels. Throws RenderError with the command line's
    // message when the job cannot be rendered; the sink may then have had part of the audio.
    JobResult Render (const RenderJob& job, AudioSink& sink, const RenderProgress& progress = {});

    // As Render, with the job's timeline already loaded and checked and its state file read
    // (the command line does so before it loads the plug-in).
    JobResult Render (const RenderJob& job, const MidiTimeline& timeline, const std::optional<juce::MemoryBlock>& state,
                      AudioSink& sink, const RenderProgress& progress = {});

    // The whole render in memory: left, then right.
    std::array<std::vector<float>, 2> RenderToBuffer (const RenderJob& job);

    JobRenderer (const JobRenderer&) = delete;
    JobRenderer& operator= (const JobRenderer&) = delete;

private:
    struct RetireOnHostingThread
    {
        void operator() (HostedPlugin* plugin) const;
    };

    using Instance = std::unique_ptr<HostedPlugin, RetireOnHostingThread>;

    RenderSettings SettingsFor (const RenderJob& job) const;

    const double Rate;
    const int Block;
    double SecondsToLoad = 0.0;
    std::shared_ptr<PluginBinary> Binary;
    std::unique_ptr<HostedPlugin> Resident;
};

// The job's MIDI as it is played. Throws RenderError naming the input and the fault.
MidiTimeline LoadTimeline (const JobInput& input);

// A job that cannot make a sound is refused before anything is rendered (unless it allows silence).
void CheckNotes (const MidiTimeline& timeline, bool allowSilence);

// Reads the job's state file, if it names one. Throws RenderError naming the file.
std::optional<juce::MemoryBlock> LoadState (const RenderJob& job);

// Applies the state LoadState read, then the job's settings. Throws RenderError naming the first
// value the plug-in refuses, before changing anything for the settings.
void Configure (HostedPlugin& plugin, const std::optional<juce::MemoryBlock>& state, const RenderJob& job);
} // namespace gorlan::render
