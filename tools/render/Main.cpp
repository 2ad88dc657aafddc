#include "DemoPhrase.h"
#include "DescriptorOutput.h"
#include "MidiInput.h"
#include "OfflineRender.h"
#include "OutputFiles.h"
#include "OutputPath.h"
#include "ParameterSettings.h"
#include "PluginLoader.h"
#include "PluginState.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "RenderOptions.h"
#include "RenderPicture.h"
#include "RenderSummary.h"
#include "SystemError.h"
#include "WavOutput.h"

#include <juce_events/juce_events.h>
#include <cerrno>
#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace gorlan::render
{
namespace
{
// Throws RenderError naming the target and the system's reason.
void writeWholeFile (const juce::MemoryBlock& data, const juce::File& file, const juce::File& target)
{
    DescriptorOutput stream (file);

    if (stream.write (data.getData(), data.getSize()))
        stream.flush();

    if (stream.failure().isNotEmpty())
        throw RenderError (withReason ("cannot write '" + target.getFullPathName() + "'", stream.failure()));
}

void writeDemoMidi (const juce::File& requested)
{
    OutputFiles outputs;
    writeWholeFile (demoPhraseFileData(), outputs.stage (writableDestination (requested)), requested);
    outputs.commit();
    std::cout << "wrote " << requested.getFullPathName() << std::endl;
}

std::vector<NamedFile> namedOutputs (const RenderOptions& options)
{
    std::vector<NamedFile> outputs;

    if (! options.wavToStandardOutput)
        outputs.push_back ({ "-o", options.wavFile });

    if (options.pngFile != juce::File())
        outputs.push_back ({ "--png", options.pngFile });

    if (options.saveStateFile != juce::File())
        outputs.push_back ({ "--save-state", options.saveStateFile });

    return outputs;
}

std::vector<NamedFile> namedInputs (const RenderOptions& options)
{
    std::vector<NamedFile> inputs;

    if (options.midiFile != juce::File())
        inputs.push_back ({ "the MIDI input", options.midiFile });

    if (options.stateFile != juce::File())
        inputs.push_back ({ "the --state input", options.stateFile });

    return inputs;
}

// Every output checked before anything is rendered, so a refusal costs nothing and changes nothing.
void checkDestinations (const RenderOptions& options)
{
    const auto outputs = namedOutputs (options);

    for (const auto& output : outputs)
        writableDestination (output.file);

    checkNoneShared (namedInputs (options), outputs);
}

MidiTimeline loadInput (const RenderOptions& options)
{
    const auto withoutNotes = options.allowSilence ? WithoutNotes::allow : WithoutNotes::refuse;

    if (options.midiFile == juce::File())
        return readMidiTimeline (demoPhraseFileData(), "demo phrase", withoutNotes);

    return loadMidiFile (options.midiFile, withoutNotes);
}

juce::String inputName (const RenderOptions& options)
{
    return options.midiFile == juce::File() ? juce::String ("demo phrase") : options.midiFile.getFileName();
}

void checkLength (const MidiTimeline& timeline, const RenderOptions& options, const RenderSettings& settings)
{
    const auto longest = WavWriter::longestLength (options.bitsPerSample);

    if (longestRender (timeline, settings) > longest)
        throw RenderError (inputName (options) + " lasts " + juce::String (timeline.endSeconds, 0) + " s; with up to "
                           + juce::String (settings.maxTailSeconds) + " s of tail that is more than a WAV file holds at "
                           + juce::String ((int) options.sampleRate) + " Hz in " + juce::String (options.bitsPerSample)
                           + " bits (" + juce::String ((double) longest / options.sampleRate, 0)
                           + " s): lower --rate, --bits or --max-tail");
}

void configure (HostedPlugin& plugin, const RenderOptions& options)
{
    if (options.stateFile != juce::File())
        applyState (plugin, readStateFile (options.stateFile));

    applyAssignments (plugin.processor(), options.assignments);
}

juce::String wavName (const RenderOptions& options)
{
    return options.wavToStandardOutput ? juce::String ("standard output") : options.wavFile.getFullPathName();
}

juce::String pictureTitle (const RenderOptions& options, juce::int64 length)
{
    const auto name = options.wavToStandardOutput ? juce::String ("standard output") : options.wavFile.getFileName();
    return name + "   (" + inputName (options) + " through " + options.pluginBundle.getFileName() + ", "
           + juce::String ((double) length / options.sampleRate, 2) + " s, "
           + juce::String ((int) options.sampleRate) + " Hz)";
}

// Where the WAV goes while rendering: a staged file, or the saved standard output.
std::unique_ptr<WavWriter> openWav (const RenderOptions& options, OutputFiles& outputs, int standardOutput)
{
    if (options.wavToStandardOutput)
        return std::make_unique<WavWriter> (standardOutput, wavName (options), options.sampleRate, options.bitsPerSample);

    return std::make_unique<WavWriter> (outputs.stage (writableDestination (options.wavFile)), wavName (options),
                                        options.sampleRate, options.bitsPerSample);
}

void writeState (HostedPlugin& plugin, const RenderOptions& options, OutputFiles& outputs)
{
    writeWholeFile (captureState (plugin), outputs.stage (writableDestination (options.saveStateFile)),
                    options.saveStateFile);
}

void reportClipping (const WavWriter& wav, const LevelMeter& levels, const RenderOptions& options)
{
    if (wav.clippedSamples() > 0)
        std::cerr << "gorlan-render: warning: " << wav.clippedSamples() << " samples clipped in the "
                  << options.bitsPerSample << "-bit WAV (peak " << decibels (levels.peak()) << ")" << std::endl;
}

// Everything the audio feeds as it is rendered: the WAV, the levels and, if asked for, the picture.
class RenderedAudio : public AudioSink
{
public:
    RenderedAudio (const RenderOptions& options, double expectedSeconds, OutputFiles& files, int standardOutput)
        : wav (openWav (options, files, standardOutput))
    {
        if (options.pngFile != juce::File())
            picture.emplace (options.sampleRate, expectedSeconds);
    }

    void write (const float* const* channels, int numSamples) override
    {
        wav->write (channels, numSamples);
        levels.write (channels, numSamples);

        if (picture.has_value())
            picture->write (channels, numSamples);
    }

    const std::unique_ptr<WavWriter> wav;
    LevelMeter levels;
    std::optional<RenderPicture> picture;
};

juce::int64 play (HostedPlugin& plugin, const MidiTimeline& timeline, const RenderSettings& settings, AudioSink& audio)
{
    ProgressBar progressBar (timeline.endSeconds);
    return renderTimeline (plugin.processor(), timeline, settings,
                           [&] (double seconds) { progressBar.update (seconds); }, audio);
}

void checkNotEmpty (juce::int64 length, const RenderOptions& options)
{
    if (length == 0 && ! options.allowSilence)
        throw RenderError (inputName (options) + ": the render is empty, every note ends where it starts "
                           "(--allow-silence writes it anyway)");
}

void writeOutputs (HostedPlugin& plugin, const RenderOptions& options, RenderedAudio& audio, OutputFiles& files)
{
    audio.wav->finish();

    if (audio.picture.has_value())
        writePng (audio.picture->draw (pictureTitle (options, audio.levels.length())),
                  files.stage (writableDestination (options.pngFile)), options.pngFile.getFullPathName());

    if (options.saveStateFile != juce::File())
        writeState (plugin, options, files);

    files.commit();
}

int render (const RenderOptions& options, int standardOutput)
{
    checkDestinations (options);
    const auto timeline = loadInput (options);
    const RenderSettings settings { options.sampleRate, options.blockSize, options.maxTailSeconds };
    checkLength (timeline, options, settings);
    HostedPlugin plugin (options.pluginBundle, options.sampleRate, options.blockSize);
    configure (plugin, options);

    OutputFiles files;
    RenderedAudio audio (options, timeline.endSeconds, files, standardOutput);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    checkNotEmpty (play (plugin, timeline, settings, audio), options);
    const auto secondsTaken = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    writeOutputs (plugin, options, audio, files);
    reportClipping (*audio.wav, audio.levels, options);
    std::cout << renderSummary (options, audio.levels, secondsTaken) << std::endl;
    return 0;
}

int listParameters (const RenderOptions& options)
{
    HostedPlugin plugin (options.pluginBundle, options.sampleRate, options.blockSize);
    configure (plugin, options);
    playSilentBlock (plugin.processor(), { options.sampleRate, options.blockSize, options.maxTailSeconds });
    std::cout << describeParameters (plugin.processor(), captureState (plugin));
    return 0;
}

int run (const juce::StringArray& arguments)
{
    const auto options = parseArguments (arguments);

    if (options.showHelp)
    {
        std::cout << usageText();
        return 0;
    }

    if (options.showVersion)
    {
        std::cout << "gorlan-render " << GORLAN_VERSION << std::endl;
        return 0;
    }

    if (options.demoMidiFile != juce::File())
    {
        writeDemoMidi (options.demoMidiFile);
        return 0;
    }

    if (options.listParameters)
        return listParameters (options);

    if (! options.wavToStandardOutput)
        return render (options, -1);

    if (::isatty (STDOUT_FILENO) != 0)
        throw RenderError ("-o -: standard output is a terminal; send it to a file or a program");

    // The WAV takes standard output; anything else printed there goes to standard error.
    const int wavOutput = ::dup (STDOUT_FILENO);

    if (wavOutput < 0 || ::dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
        throw RenderError ("cannot write to standard output: " + systemReason (errno));

    return render (options, wavOutput);
}
} // namespace
} // namespace gorlan::render

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String failure;

    try
    {
        return gorlan::render::run (arguments);
    }
    catch (const gorlan::render::RenderError& error)
    {
        failure = error.what();
    }
    catch (const std::exception& error)
    {
        failure = "unexpected failure: " + juce::String (error.what());
    }

    std::cerr << "gorlan-render: " << failure.replaceCharacters ("\r\n", "  ").trim() << std::endl;
    return 1;
}
