/*
 * Turns parsed options into a render that has already passed every check possible before the
 * plug-in loads, then runs it and writes its outputs. The constructor's initializer list checks
 * where the outputs go, builds the job (reading any automation file) and loads the MIDI timeline,
 * in the members' declaration order. The constructor body then checks the notes and the length and
 * loads the state. Run feeds each rendered block through RenderedAudio into the WAV writer, the
 * level meter and an optional picture. Only after the renderer returns does it stage the PNG and
 * the state file and commit every staged output together.
 */
#include "PreparedRender.h"

#include "AutomationFile.h"
#include "DescriptorOutput.h"
#include "OutputFiles.h"
#include "RenderError.h"
#include "RenderPicture.h"
#include "WavWriter.h"

#include <cmath>

namespace gorlan::render
{
namespace
{
// Outputs are listed under the option names that messages use. "-o" is left out when the WAV
// streams to standard output, since there is then no file to check.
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

// Inputs are named as messages describe them. Standard input is absent because it has no file;
// CheckDestinations hands these to CheckNoneShared together with the outputs.
std::vector<NamedFile> NamedInputs (const RenderOptions& options)
{
    std::vector<NamedFile> inputs;

    if (options.MidiFile != juce::File())
        inputs.push_back ({ "the MIDI input", options.MidiFile });

    if (options.StateFile != juce::File())
        inputs.push_back ({ "the --state input", options.StateFile });

    if (options.AutomationFile != juce::File())
        inputs.push_back ({ "the --automation input", options.AutomationFile });

    return inputs;
}

// Every output checked before anything is rendered, so a refusal costs nothing and changes nothing.
const RenderOptions& CheckDestinations (const RenderOptions& options)
{
    // With the MIDI read from standard input, FillDefaults leaves WavFile empty, so without -o
    // there is nowhere to write; this is refused before anything else is checked.
    if (options.MidiFromStandardInput && options.WavFile == juce::File() && ! options.WavToStandardOutput)
        throw RenderError ("a MIDI file read from standard input has no name to give the WAV: name it with -o");

    const auto outputs = NamedOutputs (options);

    for (const auto& output : outputs)
        WritableDestination (output.File);

    CheckNoneShared (NamedInputs (options), outputs);
    // Returning the options lets this check run inside the constructor's initializer list, ahead
    // of JobFor reading the automation file.
    return options;
}

// Lanes from the caller come first; an --automation file, when named, replaces them and gives
// messages its file name instead of "automation".
RenderJob JobFor (const RenderOptions& options, const std::vector<AutomationLane>* automation)
{
    RenderJob job;
    job.Input = options.MidiFile != juce::File() ? JobInput::FromFile (options.MidiFile) : JobInput::Demo();
    job.Settings = options.Assignments;
    job.StateFile = options.StateFile;

    if (automation != nullptr)
        job.Automation = *automation;

    if (options.AutomationFile != juce::File())
    {
        job.Automation = ReadAutomationFile (options.AutomationFile);
        job.AutomationSource = options.AutomationFile.getFileName();
    }

    job.Seed = options.Seed;
    job.MaxTailSeconds = options.MaxTailSeconds;
    job.AllowSilence = options.AllowSilence;
    // The plug-in's state is kept after rendering only when --save-state names a file to receive
    // it.
    job.KeepState = options.SaveStateFile != juce::File();
    return job;
}

// Standard input is read here directly. job.Input stays the demo phrase in that case because
// MidiFile is empty; LoadTimeline handles every other input.
MidiTimeline LoadInput (const RenderOptions& options, const RenderJob& job)
{
    if (options.MidiFromStandardInput)
        return LoadMidiFromStandardInput();

    return LoadTimeline (job.Input);
}

// Which of --max-tail, --bits and --rate, lowered as far as they go, would make the render fit.
juce::String WhatWouldFit (const MidiTimeline& timeline, const RenderOptions& options)
{
    // Counts frames as the rounded product of seconds and rate. For example, 100 s of notes plus
    // 30 s of tail at 48000 Hz need 6,240,000 frames, which are set against what WavWriter allows
    // at that bit depth.
    const auto fits = [&] (double rate, int bits, double tail)
    {
        return std::llround ((timeline.EndSeconds() + tail) * rate) <= WavWriter::LongestLength (bits);
    };

    juce::StringArray helps;

    // Each test lowers one setting to its floor (no tail, 16 bits, 8000 Hz) and keeps the other
    // two. Only settings still above their floor are offered.
    if (options.MaxTailSeconds > 0.0 && fits (options.SampleRate, options.BitsPerSample, 0.0))
        helps.add ("--max-tail");

    if (options.BitsPerSample > 16 && fits (options.SampleRate, 16, options.MaxTailSeconds))
        helps.add ("--bits");

    if (options.SampleRate > 8000.0 && fits (8000.0, options.BitsPerSample, options.MaxTailSeconds))
        helps.add ("--rate");

    // Joins all but the last with commas and the last with "or": one fit gives "lower --bits", and
    // three give "lower --max-tail, --bits or --rate".
    if (! helps.isEmpty())
        return "lower " + helps.joinIntoString (", ", 0, helps.size() - 1)
               + (helps.size() > 1 ? " or " + helps[helps.size() - 1] : helps[0]);

    // When no single setting is enough, tries all three at their floors together before saying
    // that nothing helps.
    if (fits (8000.0, 16, 0.0))
        return "it fits only with --rate, --bits and --max-tail lowered together";

    return "no rate, sample format or tail makes it fit";
}

// Rounds to the nearest second, so 59.6 s reads as "60".
juce::String WholeSeconds (double seconds) { return juce::String ((juce::int64) std::llround (seconds)); }

// LongestRender, the timeline plus up to MaxTailSeconds of tail at this rate, is measured against
// the frames a WAV of this bit depth holds. A render that is too long therefore fails here, before
// any audio is produced.
void CheckLength (const MidiTimeline& timeline, const RenderOptions& options)
{
    const RenderSettings settings { options.SampleRate, options.BlockSize, options.MaxTailSeconds, {} };
    const auto longest = WavWriter::LongestLength (options.BitsPerSample);

    if (LongestRender (timeline, settings) > longest)
        throw RenderError (timeline.Name() + " lasts " + WholeSeconds (timeline.EndSeconds()) + " s; with up to "
                           + juce::String (settings.MaxTailSeconds) + " s of tail that is more than a WAV file holds at "
                           + juce::String ((int) options.SampleRate) + " Hz in " + juce::String (options.BitsPerSample)
                           + " bits (" + WholeSeconds ((double) longest / options.SampleRate)
                           + " s): " + WhatWouldFit (timeline, options));
}

juce::String WavName (const RenderOptions& options)
{
    return options.WavToStandardOutput ? juce::String ("standard output") : options.WavFile.getFullPathName();
}

// length is in samples, so 96000 at 48000 Hz reads "2.00 s". The title uses only the file name,
// not the full path that WavName gives.
juce::String PictureTitle (const RenderOptions& options, const juce::String& inputName, juce::int64 length)
{
    const auto name = options.WavToStandardOutput ? juce::String ("standard output") : options.WavFile.getFileName();
    return name + "   (" + inputName + " through " + options.PluginBundle.getFileName() + ", "
           + juce::String ((double) length / options.SampleRate, 2) + " s, "
           + juce::String ((int) options.SampleRate) + " Hz)";
}

// Where the WAV goes while rendering: a staged file, or the saved standard output.
std::unique_ptr<WavWriter> OpenWav (const RenderOptions& options, OutputFiles& outputs, int standardOutput)
{
    // standardOutput is the descriptor Run was given. The WAV goes there directly and is never
    // staged, so it takes no part in the commit.
    if (options.WavToStandardOutput)
        return std::make_unique<WavWriter> (standardOutput, WavName (options), options.SampleRate, options.BitsPerSample);

    return std::make_unique<WavWriter> (outputs.Stage (WritableDestination (options.WavFile)), WavName (options),
                                        options.SampleRate, options.BitsPerSample);
}

// Samples beyond full scale: an integer WAV clips them, a float WAV keeps them, but whatever
// plays it or converts it to integers will clip them then.
juce::String BeyondFullScaleWarning (const LevelMeter& levels, const RenderOptions& options)
{
    // With no sample beyond full scale the warning is empty, which the Outcome treats as no
    // warning.
    if (levels.BeyondFullScale() == 0)
        return {};

    // Below 32 bits the WAV holds integers, so these samples were clipped on writing. The peak
    // reported is the one before clipping.
    if (options.BitsPerSample < 32)
        return juce::String (levels.BeyondFullScale()) + " samples clipped in the " + juce::String (options.BitsPerSample)
               + "-bit WAV (peak " + Decibels (levels.RenderedPeak()) + " before clipping)";

    return juce::String (levels.BeyondFullScale()) + " samples beyond full scale in the 32-bit float WAV (peak "
           + Decibels (levels.RenderedPeak())
           + "); they are kept, but a player or a conversion to 16 or 24 bits will clip them";
}

// Everything the audio feeds as it is rendered: the WAV, the levels and, if asked for, the picture.
class RenderedAudio : public AudioSink
{
public:
    // The meter is told whether the WAV is integer (16 or 24 bits). The picture is sized from the
    // timeline's expected length and is built only when --png names a file.
    RenderedAudio (const RenderOptions& options, double expectedSeconds, OutputFiles& files, int standardOutput)
        : Wav (OpenWav (options, files, standardOutput)), Levels (options.BitsPerSample < 32)
    {
        if (options.PngFile != juce::File())
            Picture.emplace (options.SampleRate, expectedSeconds);
    }

    // Each block reaches the WAV, the meter and the picture in that order, all from the same
    // buffers.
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

void WriteOutputs (const RenderOptions& options, const juce::String& inputName, const JobResult& result,
                   RenderedAudio& audio, OutputFiles& files)
{
    // The WAV is finished before anything else is staged. The PNG title takes its length from the
    // meter, which saw every sample the WAV received.
    audio.Wav->Finish();

    if (audio.Picture.has_value())
        WritePng (audio.Picture->Draw (PictureTitle (options, inputName, audio.Levels.Length())),
                  files.Stage (WritableDestination (options.PngFile)), options.PngFile.getFullPathName());

    if (options.SaveStateFile != juce::File())
        WriteWholeFile (result.State, files.Stage (WritableDestination (options.SaveStateFile)), options.SaveStateFile);

    // Commit is reached only after the WAV, the PNG and the state have all been written, so a
    // throw at any earlier step leaves it uncalled.
    files.Commit();
}
} // namespace

// Members initialize in their declaration order (Options, JobToRender, Input), which this list
// depends on because LoadInput reads JobToRender. Only a reference to options is kept, so the
// caller's options must outlive this object.
PreparedRender::PreparedRender (const RenderOptions& options, const std::vector<AutomationLane>* automation)
    : Options (CheckDestinations (options)), JobToRender (JobFor (options, automation)),
      Input (LoadInput (options, JobToRender))
{
    CheckNotes (Input, options.AllowSilence);
    CheckLength (Input, options);
    // The state is loaded last, so a fault in the MIDI input is reported before any fault in the
    // state file.
    State = LoadState (JobToRender);
}

PreparedRender::Outcome PreparedRender::Run (JobRenderer& renderer, const RenderProgress& progress, int standardOutput)
{
    OutputFiles files;
    RenderedAudio audio (Options, Input.EndSeconds(), files, standardOutput);
    // The timing covers the render alone; writing and committing the outputs fall outside it.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = renderer.Render (JobToRender, Input, State, audio, progress);
    // The levels are copied here. The warning is added only after every output is written, so a
    // failing write throws before any warning is made.
    Outcome outcome { audio.Levels, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, {} };

    WriteOutputs (Options, Input.Name(), result, audio, files);
    outcome.Warning = BeyondFullScaleWarning (audio.Levels, Options);
    return outcome;
}
} // namespace gorlan::render
