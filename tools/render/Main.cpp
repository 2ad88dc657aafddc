/*
 * Command-line entry of gorlan-render. It secures the standard streams, starts JUCE and the signal
 * cleanup, decodes the arguments, then dispatches on the parsed options to help, version, the demo
 * MIDI file, a parameter listing, a batch or a single render. Any RenderError or other standard
 * exception becomes one "gorlan-render:" line on standard error and exit status 1.
 */
#include "BatchRender.h"
#include "DemoPhrase.h"
#include "DescriptorOutput.h"
#include "InterruptCleanup.h"
#include "MidiTimeline.h"
#include "JobRenderer.h"
#include "OfflineRender.h"
#include "OutputFiles.h"
#include "ParameterSettings.h"
#include "PathBytes.h"
#include "HostedPlugin.h"
#include "PluginHostThread.h"
#include "PluginState.h"
#include "PreparedRender.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "RenderOptions.h"
#include "LevelMeter.h"
#include "StandardStreams.h"

#include <juce_events/juce_events.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace gorlan::render
{
namespace
{
// Claims standard output for a file: anything else printed there goes to standard error from
// now on. Returns the descriptor the file goes to.
int TakeStandardOutput (const juce::String& option)
{
    if (const auto unusable = StandardStreams::WhyOutputUnusable (option); unusable.isNotEmpty())
        throw RenderError (unusable);

    // Keeps a duplicate of the real standard output for the file, then points descriptor 1 at
    // standard error, so later prints to std::cout cannot mix into the file's bytes.
    const int output = ::dup (STDOUT_FILENO);

    if (output < 0 || ::dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
        throw RenderError ("cannot write to standard output: " + SystemReason (errno));

    return output;
}

int WriteDemoMidi (const RenderOptions& options)
{
    if (options.DemoMidiToStandardOutput)
    {
        // The stream does not own the duplicate, so it neither closes nor syncs it.
        DescriptorOutput stream (TakeStandardOutput ("--write-demo-midi -"));
        WriteWholeFile (DemoPhraseFileData(), stream, "standard output");
        std::cerr << "wrote the demo phrase to standard output" << std::endl;
        return 0;
    }

    const auto& requested = options.DemoMidiFile;
    OutputFiles outputs;
    // The file is written through OutputFiles.Stage and put in place by Commit. The "wrote" line
    // is printed only after Commit returns.
    WriteWholeFile (DemoPhraseFileData(), outputs.Stage (WritableDestination (requested)), requested);
    outputs.Commit();
    std::cout << "wrote " << PathBytes::Printable (requested.getFullPathName()) << std::endl;
    return 0;
}

int Render (const RenderOptions& options)
{
    // Standard output is claimed before anything else can print; the descriptor stays -1 when the
    // WAV does not go there.
    const int standardOutput = options.WavToStandardOutput ? TakeStandardOutput ("-o -") : -1;
    PreparedRender prepared (options);
    // PreparedRender is built before the plug-in is loaded.
    JobRenderer renderer (options.PluginBundle, options.SampleRate, options.BlockSize);
    // The progress bar is scaled to the timeline's end in seconds.
    ProgressBar progressBar (prepared.Timeline().EndSeconds());
    const auto outcome = prepared.Run (renderer, [&] (double seconds) { progressBar.Update (seconds); }, standardOutput);

    if (outcome.Warning.isNotEmpty())
        std::cerr << "gorlan-render: warning: " << outcome.Warning << std::endl;

    std::cout << PathBytes::Printable (RenderSummary (options, outcome.Levels, outcome.SecondsTaken)) << std::endl;
    return 0;
}

int ListParameters (const RenderOptions& options)
{
    RenderJob job;
    job.Settings = options.Assignments;
    job.StateFile = options.StateFile;
    const auto state = LoadState (job);
    HostedPlugin plugin (options.PluginBundle, options.SampleRate, options.BlockSize);
    Configure (plugin, state, job);
    // One silent block is played on the configured instance before its parameters are described.
    PlaySilentBlock (plugin.Processor(), { options.SampleRate, options.BlockSize, options.MaxTailSeconds, {} });
    // The description runs on the hosting thread, with the state captured from the configured
    // instance.
    std::cout << PluginHostThread::Result ([&] { return DescribeParameters (plugin.Processor(), CaptureState (plugin)); });
    return 0;
}

// The arguments every job of a batch starts from: all but --batch and --jobs.
juce::StringArray BatchOptions (const juce::StringArray& arguments)
{
    juce::StringArray options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Arguments after "--" are not passed on to the jobs.
        if (argument == "--")
            break;

        // The separate-value form skips its value too: "--jobs 4" drops both words, while
        // "--jobs=4" is dropped as one.
        if (argument == "--batch" || argument == "--jobs")
            ++i;
        else if (! argument.startsWith ("--batch=") && ! argument.startsWith ("--jobs="))
            options.add (argument);
    }

    return options;
}

int RunBatch (const RenderOptions& options, const juce::StringArray& arguments)
{
    if (options.MidiFile != juce::File() || options.MidiFromStandardInput)
        throw RenderError ("--batch takes each job's MIDI file from its line (\"midi\"), not from the command line");

    // Without --jobs, the worker count is the CPU count capped at MostWorkers; 8 CPUs give 8
    // workers when MostWorkers is larger.
    const auto workers = options.Workers > 0 ? options.Workers : juce::jmin (MostWorkers, juce::SystemStats::getNumCpus());
    // The exit status is 1 when RenderBatch returns a positive count.
    return RenderBatch (options.BatchFile, BatchOptions (arguments), workers) > 0 ? 1 : 0;
}

// The help names the parameters as the plug-in does; a plug-in that does not load leaves that to --list.
juce::StringArray IdentifiersIfLoads (const RenderOptions& options)
{
    try
    {
        HostedPlugin plugin (options.PluginBundle, options.SampleRate, options.BlockSize);
        return PluginHostThread::Result ([&] { return ParameterIdentifiers (plugin); });
    }
    catch (const RenderError&)
    {
        // Only RenderError is caught; the help then names no parameters.
        return {};
    }
}

int Run (const juce::StringArray& arguments)
{
    const auto options = ParseArguments (arguments);

    if (options.ShowHelp)
    {
        std::cout << UsageText (IdentifiersIfLoads (options));
        return 0;
    }

    if (options.ShowVersion)
    {
        std::cout << "gorlan-render " << GORLAN_VERSION << std::endl;
        return 0;
    }

    // The checks run in order and the first match wins, so --help together with --batch only
    // prints the help.
    if (options.DemoMidiFile != juce::File() || options.DemoMidiToStandardOutput)
        return WriteDemoMidi (options);

    if (options.ListParameters)
        return ListParameters (options);

    if (options.BatchFile != juce::File())
        return RunBatch (options, arguments);

    // --jobs without a batch file is refused rather than ignored.
    if (options.Workers > 0)
        throw RenderError ("--jobs sets the workers of a --batch");

    return Render (options);
}
} // namespace
} // namespace gorlan::render

int main (int argc, char* argv[])
{
    // Before JUCE opens anything: a closed standard stream must not lend its number to a socket.
    gorlan::render::StandardStreams::Secure();

    // JUCE's runtime lives until main returns, covering the run and the error report.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    gorlan::render::InterruptCleanup::Install();
    juce::StringArray arguments;

    // Each argument's raw bytes go through PathBytes::Decode.
    for (int i = 1; i < argc; ++i)
        arguments.add (gorlan::render::PathBytes::Decode (argv[i], std::strlen (argv[i])));

    juce::String failure;

    try
    {
        return gorlan::render::Run (arguments);
    }
    catch (const gorlan::render::RenderError& error)
    {
        failure = juce::String::fromUTF8 (error.what());
    }
    catch (const std::exception& error)
    {
        failure = "unexpected failure: " + juce::String (error.what());
    }

    // Each carriage return and line feed becomes a space, so the failure stays on one line.
    std::cerr << "gorlan-render: " << gorlan::render::PathBytes::Printable (failure).replaceCharacters ("\r\n", "  ").trim()
              << std::endl;
    return 1;
}
