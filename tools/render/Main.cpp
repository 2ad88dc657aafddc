#include "DemoPhrase.h"
#include "DescriptorOutput.h"
#include "InterruptCleanup.h"
#include "MidiTimeline.h"
#include "OfflineRender.h"
#include "OutputFiles.h"
#include "ParameterSettings.h"
#include "PathBytes.h"
#include "HostedPlugin.h"
#include "PluginState.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "RenderOptions.h"
#include "RenderPicture.h"
#include "LevelMeter.h"
#include "StandardStreams.h"
#include "WavWriter.h"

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
// A render whose every sample stays below this is silence (-120 dBFS, where the tail stops too).
constexpr float SilenceLevel = 1.0e-6f;

// Throws RenderError naming the target and the system's reason.
void WriteWholeFile (const juce::MemoryBlock& data, DescriptorOutput& stream, const juce::String& target)
{
    if (stream.write (data.getData(), data.getSize()))
        stream.flush();

    if (stream.Failure().isNotEmpty())
        throw RenderError (WithReason ("cannot write " + target, stream.Failure()));
}

void WriteWholeFile (const juce::MemoryBlock& data, const juce::File& file, const juce::File& target)
{
    DescriptorOutput stream (file);
    WriteWholeFile (data, stream, "'" + target.getFullPathName() + "'");
}

// Claims standard output for a file: anything else printed there goes to standard error from
// now on. Returns the descriptor the file goes to.
int TakeStandardOutput (const juce::String& option)
{
    if (const auto unusable = StandardStreams::WhyOutputUnusable (option); unusable.isNotEmpty())
        throw RenderError (unusable);

    const int output = ::dup (STDOUT_FILENO);

    if (output < 0 || ::dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
        throw RenderError ("cannot write to standard output: " + SystemReason (errno));

    return output;
}

int WriteDemoMidi (const RenderOptions& options)
{
    if (options.DemoMidiToStandardOutput)
    {
        DescriptorOutput stream (TakeStandardOutput ("--write-demo-midi -"));
        WriteWholeFile (DemoPhraseFileData(), stream, "standard output");
        std::cerr << "wrote the demo phrase to standard output" << std::endl;
        return 0;
    }

    const auto& requested = options.DemoMidiFile;
    OutputFiles outputs;
    WriteWholeFile (DemoPhraseFileData(), outputs.Stage (WritableDestination (requested)), requested);
    outputs.Commit();
    std::cout << "wrote " << PathBytes::Printable (requested.getFullPathName()) << std::endl;
    return 0;
}

std::vector<NamedFile> NamedOutputs (const RenderOptions& options)
{
    std::vector<NamedFile> outputs;

    if (! options.WavToStandardOutput)
        outputs.push_back ({ "-o", options.WavFile });

    if (options.PngFile != juce::File())
        outputs.push_back ({ "--png", options.PngFile });

    if (options.SaveStateFile != juce::File())
        outputs.push_back ({ "--save-state", options.SaveStateFile });

    return outputs;
}

std::vector<NamedFile> NamedInputs (const RenderOptions& options)
{
    std::vector<NamedFile> inputs;

    if (options.MidiFile != juce::File())
        inputs.push_back ({ "the MIDI input", options.MidiFile });

    if (options.StateFile != juce::File())
        inputs.push_back ({ "the --state input", options.StateFile });

    return inputs;
}

// Every output checked before anything is rendered, so a refusal costs nothing and changes nothing.
void CheckDestinations (const RenderOptions& options)
{
    if (options.MidiFromStandardInput && options.WavFile == juce::File() && ! options.WavToStandardOutput)
        throw RenderError ("a MIDI file read from standard input has no name to give the WAV: name it with -o");

    const auto outputs = NamedOutputs (options);

    for (const auto& output : outputs)
        WritableDestination (output.File);

    CheckNoneShared (NamedInputs (options), outputs);
}

MidiTimeline LoadInput (const RenderOptions& options)
{
    if (options.MidiFromStandardInput)
        return LoadMidiFromStandardInput();

    if (options.MidiFile == juce::File())
        return { DemoPhraseFileData(), "demo phrase" };

    return LoadMidiFile (options.MidiFile);
}

// A file that cannot make a sound is refused before anything is loaded or rendered.
void CheckNotes (const MidiTimeline& timeline, const RenderOptions& options)
{
    if (options.AllowSilence)
        return;

    if (! timeline.HasNotes())
        throw RenderError (timeline.Name() + ": the MIDI file has no notes (--allow-silence writes the silence anyway)");

    if (! timeline.NotesLast())
        throw RenderError (timeline.Name() + (timeline.EndSeconds() > 0.0 ? ": the render is silent" : ": the render is empty")
                           + ", every note ends where it starts (--allow-silence writes it anyway)");
}

// Which of --max-tail, --bits and --rate, lowered as far as they go, would make the render fit.
juce::String WhatWouldFit (const MidiTimeline& timeline, const RenderOptions& options)
{
    const auto fits = [&] (double rate, int bits, double tail)
    {
        return std::llround ((timeline.EndSeconds() + tail) * rate) <= WavWriter::LongestLength (bits);
    };

    juce::StringArray helps;

    if (options.MaxTailSeconds > 0.0 && fits (options.SampleRate, options.BitsPerSample, 0.0))
        helps.add ("--max-tail");

    if (options.BitsPerSample > 16 && fits (options.SampleRate, 16, options.MaxTailSeconds))
        helps.add ("--bits");

    if (options.SampleRate > 8000.0 && fits (8000.0, options.BitsPerSample, options.MaxTailSeconds))
        helps.add ("--rate");

    if (! helps.isEmpty())
        return "lower " + helps.joinIntoString (", ", 0, helps.size() - 1)
               + (helps.size() > 1 ? " or " + helps[helps.size() - 1] : helps[0]);

    if (fits (8000.0, 16, 0.0))
        return "it fits only with --rate, --bits and --max-tail lowered together";

    return "no rate, sample format or tail makes it fit";
}

juce::String WholeSeconds (double seconds) { return juce::String ((juce::int64) std::llround (seconds)); }

void CheckLength (const MidiTimeline& timeline, const RenderOptions& options, const RenderSettings& settings)
{
    const auto longest = WavWriter::LongestLength (options.BitsPerSample);

    if (LongestRender (timeline, settings) > longest)
        throw RenderError (timeline.Name() + " lasts " + WholeSeconds (timeline.EndSeconds()) + " s; with up to "
                           + juce::String (settings.MaxTailSeconds) + " s of tail that is more than a WAV file holds at "
                           + juce::String ((int) options.SampleRate) + " Hz in " + juce::String (options.BitsPerSample)
                           + " bits (" + WholeSeconds ((double) longest / options.SampleRate)
                           + " s): " + WhatWouldFit (timeline, options));
}

// Read before the plug-in is loaded, so that an unreadable state costs nothing.
std::optional<juce::MemoryBlock> LoadState (const RenderOptions& options)
{
    if (options.StateFile == juce::File())
        return std::nullopt;

    return ReadStateFile (options.StateFile);
}

void Configure (HostedPlugin& plugin, const std::optional<juce::MemoryBlock>& state, const RenderOptions& options)
{
    if (state.has_value())
    {
        CheckStateValues (plugin, *state, options.StateFile);
        ApplyState (plugin, *state);
    }

    ApplyAssignments (plugin, options.Assignments);
}

juce::String WavName (const RenderOptions& options)
{
    return options.WavToStandardOutput ? juce::String ("standard output") : options.WavFile.getFullPathName();
}

juce::String PictureTitle (const RenderOptions& options, const MidiTimeline& timeline, juce::int64 length)
{
    const auto name = options.WavToStandardOutput ? juce::String ("standard output") : options.WavFile.getFileName();
    return name + "   (" + timeline.Name() + " through " + options.PluginBundle.getFileName() + ", "
           + juce::String ((double) length / options.SampleRate, 2) + " s, "
           + juce::String ((int) options.SampleRate) + " Hz)";
}

// Where the WAV goes while rendering: a staged file, or the saved standard output.
std::unique_ptr<WavWriter> OpenWav (const RenderOptions& options, OutputFiles& outputs, int standardOutput)
{
    if (options.WavToStandardOutput)
        return std::make_unique<WavWriter> (standardOutput, WavName (options), options.SampleRate, options.BitsPerSample);

    return std::make_unique<WavWriter> (outputs.Stage (WritableDestination (options.WavFile)), WavName (options),
                                        options.SampleRate, options.BitsPerSample);
}

void WriteState (HostedPlugin& plugin, const RenderOptions& options, OutputFiles& outputs)
{
    WriteWholeFile (CaptureState (plugin), outputs.Stage (WritableDestination (options.SaveStateFile)),
                    options.SaveStateFile);
}

// Samples beyond full scale: an integer WAV clips them, a float WAV keeps them, but whatever
// plays it or converts it to integers will clip them then.
void ReportBeyondFullScale (const LevelMeter& levels, const RenderOptions& options)
{
    if (levels.BeyondFullScale() == 0)
        return;

    if (options.BitsPerSample < 32)
        std::cerr << "gorlan-render: warning: " << levels.BeyondFullScale() << " samples clipped in the "
                  << options.BitsPerSample << "-bit WAV (peak " << Decibels (levels.RenderedPeak())
                  << " before clipping)" << std::endl;
    else
        std::cerr << "gorlan-render: warning: " << levels.BeyondFullScale()
                  << " samples beyond full scale in the 32-bit float WAV (peak " << Decibels (levels.RenderedPeak())
                  << "); they are kept, but a player or a conversion to 16 or 24 bits will clip them" << std::endl;
}

// Everything the audio feeds as it is rendered: the WAV, the levels and, if asked for, the picture.
class RenderedAudio : public AudioSink
{
public:
    RenderedAudio (const RenderOptions& options, double expectedSeconds, OutputFiles& files, int standardOutput)
        : Wav (OpenWav (options, files, standardOutput)), Levels (options.BitsPerSample < 32)
    {
        if (options.PngFile != juce::File())
            Picture.emplace (options.SampleRate, expectedSeconds);
    }

    void Write (const float* const* channels, int numSamples) override
    {
        Wav->Write (channels, numSamples);
        Levels.Write (channels, numSamples);

        if (Picture.has_value())
            Picture->Write (channels, numSamples);
    }

    const std::unique_ptr<WavWriter> Wav;
    LevelMeter Levels;
    std::optional<RenderPicture> Picture;
};

juce::int64 Play (HostedPlugin& plugin, const MidiTimeline& timeline, const RenderSettings& settings, AudioSink& audio)
{
    ProgressBar progressBar (timeline.EndSeconds());
    return RenderTimeline (plugin.Processor(), timeline, settings,
                           [&] (double seconds) { progressBar.Update (seconds); }, audio);
}

// A render with notes that still came out silent: says why where it can tell.
void CheckNotSilent (HostedPlugin& plugin, const LevelMeter& levels, const MidiTimeline& timeline,
                     const RenderOptions& options)
{
    if (options.AllowSilence || (levels.Length() > 0 && levels.Peak() > SilenceLevel))
        return;

    if (levels.Length() == 0)
        throw RenderError (timeline.Name() + ": the render is empty (--allow-silence writes it anyway)");

    const auto volume = CurrentValue (plugin, "volume");
    const auto reason = volume.has_value() && *volume <= 0.0f
                            ? juce::String (": the volume is OFF (host value 0; the level 0 dB is --set volume=\"0 dB\")")
                            : juce::String (", every sample below -120 dBFS");
    throw RenderError (timeline.Name() + ": the render is silent" + reason + " (--allow-silence writes it anyway)");
}

void WriteOutputs (HostedPlugin& plugin, const RenderOptions& options, const MidiTimeline& timeline,
                   RenderedAudio& audio, OutputFiles& files)
{
    audio.Wav->Finish();

    if (audio.Picture.has_value())
        WritePng (audio.Picture->Draw (PictureTitle (options, timeline, audio.Levels.Length())),
                  files.Stage (WritableDestination (options.PngFile)), options.PngFile.getFullPathName());

    if (options.SaveStateFile != juce::File())
        WriteState (plugin, options, files);

    files.Commit();
}

int Render (const RenderOptions& options)
{
    const int standardOutput = options.WavToStandardOutput ? TakeStandardOutput ("-o -") : -1;
    CheckDestinations (options);
    const auto timeline = LoadInput (options);
    CheckNotes (timeline, options);
    const RenderSettings settings { options.SampleRate, options.BlockSize, options.MaxTailSeconds };
    CheckLength (timeline, options, settings);
    const auto state = LoadState (options);
    HostedPlugin plugin (options.PluginBundle, options.SampleRate, options.BlockSize);
    Configure (plugin, state, options);

    OutputFiles files;
    RenderedAudio audio (options, timeline.EndSeconds(), files, standardOutput);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    Play (plugin, timeline, settings, audio);
    const auto secondsTaken = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    CheckNotSilent (plugin, audio.Levels, timeline, options);
    WriteOutputs (plugin, options, timeline, audio, files);
    ReportBeyondFullScale (audio.Levels, options);
    std::cout << PathBytes::Printable (RenderSummary (options, audio.Levels, secondsTaken)) << std::endl;
    return 0;
}

int ListParameters (const RenderOptions& options)
{
    const auto state = LoadState (options);
    HostedPlugin plugin (options.PluginBundle, options.SampleRate, options.BlockSize);
    Configure (plugin, state, options);
    PlaySilentBlock (plugin.Processor(), { options.SampleRate, options.BlockSize, options.MaxTailSeconds });
    std::cout << DescribeParameters (plugin.Processor(), CaptureState (plugin));
    return 0;
}

// The help names the parameters as the plug-in does; a plug-in that does not load leaves that to --list.
juce::StringArray IdentifiersIfLoads (const RenderOptions& options)
{
    try
    {
        HostedPlugin plugin (options.PluginBundle, options.SampleRate, options.BlockSize);
        return ParameterIdentifiers (plugin);
    }
    catch (const RenderError&)
    {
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

    if (options.DemoMidiFile != juce::File() || options.DemoMidiToStandardOutput)
        return WriteDemoMidi (options);

    if (options.ListParameters)
        return ListParameters (options);

    return Render (options);
}
} // namespace
} // namespace gorlan::render

int main (int argc, char* argv[])
{
    // Before JUCE opens anything: a closed standard stream must not lend its number to a socket.
    gorlan::render::StandardStreams::Secure();

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    gorlan::render::InterruptCleanup::Install();
    juce::StringArray arguments;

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

    std::cerr << "gorlan-render: " << gorlan::render::PathBytes::Printable (failure).replaceCharacters ("\r\n", "  ").trim()
              << std::endl;
    return 1;
}
