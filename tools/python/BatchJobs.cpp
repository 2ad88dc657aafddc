/*
 * Connects the Python module to gorlan-render's batch-line parser. Each entry point parses the
 * JSON line with relative names taken from folder. The two rendering ones first check that the
 * job's rate and block size match the renderer, then put the renderer's bundle in place of the
 * job's. RunBatchJob writes outputs through PreparedRender and returns a summary, while
 * RenderBatchJob hands the prepared job to the renderer and returns the samples.
 * BatchJobRateAndBlock needs no renderer, so a caller can pick one first.
 */
#include "BatchJobs.h"

#include "BatchJob.h"
#include "PathBytes.h"
#include "PreparedRender.h"
#include "RenderError.h"

namespace gorlan::python
{
namespace
{
render::BatchJob Parse (const std::string& json, const std::string& folder)
{
    // The JSON's length is passed, so the text need not end in a null; the folder's bytes are
    // decoded the way a command-line argument's would be.
    return render::BatchJob::Parse (juce::String::fromUTF8 (json.data(), (int) json.size()), 1, {},
                                    render::PathBytes::FromArgument (render::PathBytes::Decode (folder)));
}

render::BatchJob ParseFor (SharedRenderer& renderer, const std::string& json, const std::string& folder)
{
    auto job = Parse (json, folder);
    auto& options = job.Options;

    // Rate and block size must match exactly: a job at 48000 Hz in blocks of 512 sent to a
    // renderer made for 44100 Hz throws, naming both settings.
    if (options.SampleRate != renderer.Jobs().SampleRate() || options.BlockSize != renderer.Jobs().BlockSize())
        throw render::RenderError ("the job asks for " + juce::String ((int) options.SampleRate) + " Hz in blocks of "
                                   + juce::String (options.BlockSize) + ", the renderer was made for "
                                   + juce::String ((int) renderer.Jobs().SampleRate()) + " Hz in blocks of "
                                   + juce::String (renderer.Jobs().BlockSize()));

    // The plug-in is the renderer's; the picture's title names it.
    options.PluginBundle = renderer.Bundle();
    return job;
}

const std::vector<render::AutomationLane>* InlineAutomation (const render::BatchJob& job)
{
    // The flag decides, not the list, so a job that has inline automation with no lanes still gets
    // a non-null pointer.
    return job.HasInlineAutomation ? &job.InlineAutomation : nullptr;
}
} // namespace

std::pair<double, int> BatchJobRateAndBlock (const std::string& json, const std::string& folder)
{
    const auto job = Parse (json, folder);
    return { job.Options.SampleRate, job.Options.BlockSize };
}

BatchJobRun RunBatchJob (SharedRenderer& renderer, const std::string& json, const std::string& folder)
{
    const auto job = ParseFor (renderer, json, folder);
    render::PreparedRender prepared (job.Options, InlineAutomation (job));
    // Progress reports are thrown away; Use runs the lambda with the renderer's JobRenderer.
    const auto outcome = renderer.Use ([&] (render::JobRenderer& jobs) { return prepared.Run (jobs, [] (double) {}); });
    return { render::PathBytes::Bytes (job.Options.WavFile), (long long) outcome.Levels.Length(), outcome.Levels.Peak(),
             outcome.Warning.toStdString() };
}

std::array<std::vector<float>, 2> RenderBatchJob (SharedRenderer& renderer, const std::string& json,
                                                  const std::string& folder)
{
    const auto job = ParseFor (renderer, json, folder);
    const render::PreparedRender prepared (job.Options, InlineAutomation (job));
    return renderer.Render (prepared.Job());
}
} // namespace gorlan::python
