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
constexpr float silenceLevel = 1.0e-6f;

// Throws RenderError naming the target and the system's reason.
void writeWholeFile (const juce::MemoryBlock& data, DescriptorOutput& stream, const juce::String& target)
{
    if (stream.write (data.getData(), data.getSize()))
        stream.flush();

    if (stream.failure().isNotEmpty())
        throw RenderError (withReason ("cannot write " + target, stream.failure()));
}

void writeWholeFile (const juce::MemoryBlock& data, const juce::File& file, const juce::File& target)
{
    DescriptorOutput stream (file);
    writeWholeFile (data, stream, "'" + target.getFullPathName() + "'");
}

// Claims standard output for a file: anything else printed there goes to standard error from
// now on. Returns the descriptor the file goes to.
int takeStandardOutput (const juce::String& option)
{
    if (const auto unusable = StandardStreams::whyOutputUnusable (option); unusable.isNotEmpty())
        throw RenderError (unusable);

    const int output = ::dup (STDOUT_FILENO);

    if (output < 0 || ::dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
        throw RenderError ("cannot write to standard output: " + systemReason (errno));

    return output;
}

int writeDemoMidi (const RenderOptions& options)
{
    if (options.demoMidiToStandardOutput)
    {
        DescriptorOutput stream (takeStandardOutput ("--write-demo-midi -"));
        writeWholeFile (demoPhraseFileData(), stream, "standard output");
        std::cerr << "wrote the demo phrase to standard output" << std::endl;
        return 0;
    }

    const auto& requested = options.demoMidiFile;
    OutputFiles outputs;
    writeWholeFile (demoPhraseFileData(), outputs.stage (writableDestination (requested)), requested);
    outputs.commit();
    std::cout << "wrote " << PathBytes::printable (requested.getFullPathName()) << std::endl;
    return 0;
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
    if (options.midiFromStandardInput && options.wavFile == juce::File() && ! options.wavToStandardOutput)
        throw RenderError ("a MIDI file read from standard input has no name to give the WAV: name it with -o");

    const auto outputs = namedOutputs (options);

    for (const auto& output : outputs)
        writableDestination (output.file);

    checkNoneShared (namedInputs (options), outputs);
}

MidiTimeline loadInput (const RenderOptions& options)
{
    if (options.midiFromStandardInput)
        return loadMidiFromStandardInput();

    if (options.midiFile == juce::File())
        return { demoPhraseFileData(), "demo phrase" };

    return loadMidiFile (options.midiFile);
}

// A file that cannot make a sound is refused before anything is loaded or rendered.
void checkNotes (const MidiTimeline& timeline, const RenderOptions& options)
{
    if (options.allowSilence)
        return;

    if (! timeline.hasNotes())
        throw RenderError (timeline.name() + ": the MIDI file has no notes (--allow-silence writes the silence anyway)");

    if (! timeline.notesLast())
        throw RenderError (timeline.name() + (timeline.endSeconds() > 0.0 ? ": the render is silent" : ": the render is empty")
                           + ", every note ends where it starts (--allow-silence writes it anyway)");
}

// Which of --max-tail, --bits and --rate, lowered as far as they go, would make the render fit.
juce::String whatWouldFit (const MidiTimeline& timeline, const RenderOptions& options)
{
    const auto fits = [&] (double rate, int bits, double tail)
    {
        return std::llround ((timeline.endSeconds() + tail) * rate) <= WavWriter::longestLength (bits);
    };

    juce::StringArray helps;

    if (options.maxTailSeconds > 0.0 && fits (options.sampleRate, options.bitsPerSample, 0.0))
        helps.add ("--max-tail");

    if (options.bitsPerSample > 16 && fits (options.sampleRate, 16, options.maxTailSeconds))
        helps.add ("--bits");

    if (options.sampleRate > 8000.0 && fits (8000.0, options.bitsPerSample, options.maxTailSeconds))
        helps.add ("--rate");

    if (! helps.isEmpty())
        return "lower " + helps.joinIntoString (", ", 0, helps.size() - 1)
               + (helps.size() > 1 ? " or " + helps[helps.size() - 1] : helps[0]);

    if (fits (8000.0, 16, 0.0))
        return "it fits only with --rate, --bits and --max-tail lowered together";

    return "no rate, sample format or tail makes it fit";
}

juce::String wholeSeconds (double seconds) { return juce::String ((juce::int64) std::llround (seconds)); }

void checkLength (const MidiTimeline& timeline, const RenderOptions& options, const RenderSettings& settings)
{
    const auto longest = WavWriter::longestLength (options.bitsPerSample);

    if (longestRender (timeline, settings) > longest)
        throw RenderError (timeline.name() + " lasts " + wholeSeconds (timeline.endSeconds()) + " s; with up to "
                           + juce::String (settings.maxTailSeconds) + " s of tail that is more than a WAV file holds at "
                           + juce::String ((int) options.sampleRate) + " Hz in " + juce::String (options.bitsPerSample)
                           + " bits (" + wholeSeconds ((double) longest / options.sampleRate)
                           + " s): " + whatWouldFit (timeline, options));
}

// Read before the plug-in is loaded, so that an unreadable state costs nothing.
std::optional<juce::MemoryBlock> loadState (const RenderOptions& options)
{
    if (options.stateFile == juce::File())
        return std::nullopt;

    return readStateFile (options.stateFile);
}

void configure (HostedPlugin& plugin, const std::optional<juce::MemoryBlock>& state, const RenderOptions& options)
{
    if (state.has_value())
    {
        checkStateValues (plugin, *state, options.stateFile);
        applyState (plugin, *state);
    }

    applyAssignments (plugin, options.assignments);
}

juce::String wavName (const RenderOptions& options)
{
    return options.wavToStandardOutput ? juce::String ("standard output") : options.wavFile.getFullPathName();
}

juce::String pictureTitle (const RenderOptions& options, const MidiTimeline& timeline, juce::int64 length)
{
    const auto name = options.wavToStandardOutput ? juce::String ("standard output") : options.wavFile.getFileName();
    return name + "   (" + timeline.name() + " through " + options.pluginBundle.getFileName() + ", "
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

// Samples beyond full scale: an integer WAV clips them, a float WAV keeps them, but whatever
// plays it or converts it to integers will clip them then.
void reportBeyondFullScale (const LevelMeter& levels, const RenderOptions& options)
{
    if (levels.beyondFullScale() == 0)
        return;

    if (options.bitsPerSample < 32)
        std::cerr << "gorlan-render: warning: " << levels.beyondFullScale() << " samples clipped in the "
                  << options.bitsPerSample << "-bit WAV (peak " << decibels (levels.renderedPeak())
                  << " before clipping)" << std::endl;
    else
        std::cerr << "gorlan-render: warning: " << levels.beyondFullScale()
                  << " samples beyond full scale in the 32-bit float WAV (peak " << decibels (levels.renderedPeak())
                  << "); they are kept, but a player or a conversion to 16 or 24 bits will clip them" << std::endl;
}

// Everything the audio feeds as it is rendered: the WAV, the levels and, if asked for, the picture.
class RenderedAudio : public AudioSink
{
public:
    RenderedAudio (const RenderOptions& options, double expectedSeconds, OutputFiles& files, int standardOutput)
        : wav (openWav (options, files, standardOutput)), levels (options.bitsPerSample < 32)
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
    ProgressBar progressBar (timeline.endSeconds());
    return renderTimeline (plugin.processor(), timeline, settings,
                           [&] (double seconds) { progressBar.update (seconds); }, audio);
}

// A render with notes that still came out silent: says why where it can tell.
void checkNotSilent (HostedPlugin& plugin, const LevelMeter& levels, const MidiTimeline& timeline,
                     const RenderOptions& options)
{
    if (options.allowSilence || (levels.length() > 0 && levels.peak() > silenceLevel))
        return;

    if (levels.length() == 0)
        throw RenderError (timeline.name() + ": the render is empty (--allow-silence writes it anyway)");

    const auto volume = currentValue (plugin, "volume");
    const auto reason = volume.has_value() && *volume <= 0.0f
                            ? juce::String (": the volume is OFF (host value 0; the level 0 dB is --set volume=\"0 dB\")")
                            : juce::String (", every sample below -120 dBFS");
    throw RenderError (timeline.name() + ": the render is silent" + reason + " (--allow-silence writes it anyway)");
}

void writeOutputs (HostedPlugin& plugin, const RenderOptions& options, const MidiTimeline& timeline,
                   RenderedAudio& audio, OutputFiles& files)
{
    audio.wav->finish();

    if (audio.picture.has_value())
        writePng (audio.picture->draw (pictureTitle (options, timeline, audio.levels.length())),
                  files.stage (writableDestination (options.pngFile)), options.pngFile.getFullPathName());

    if (options.saveStateFile != juce::File())
        writeState (plugin, options, files);

    files.commit();
}

int render (const RenderOptions& options)
{
    const int standardOutput = options.wavToStandardOutput ? takeStandardOutput ("-o -") : -1;
    checkDestinations (options);
    const auto timeline = loadInput (options);
    checkNotes (timeline, options);
    const RenderSettings settings { options.sampleRate, options.blockSize, options.maxTailSeconds };
    checkLength (timeline, options, settings);
    const auto state = loadState (options);
    HostedPlugin plugin (options.pluginBundle, options.sampleRate, options.blockSize);
    configure (plugin, state, options);

    OutputFiles files;
    RenderedAudio audio (options, timeline.endSeconds(), files, standardOutput);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    play (plugin, timeline, settings, audio);
    const auto secondsTaken = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    checkNotSilent (plugin, audio.levels, timeline, options);
    writeOutputs (plugin, options, timeline, audio, files);
    reportBeyondFullScale (audio.levels, options);
    std::cout << PathBytes::printable (renderSummary (options, audio.levels, secondsTaken)) << std::endl;
    return 0;
}

int listParameters (const RenderOptions& options)
{
    const auto state = loadState (options);
    HostedPlugin plugin (options.pluginBundle, options.sampleRate, options.blockSize);
    configure (plugin, state, options);
    playSilentBlock (plugin.processor(), { options.sampleRate, options.blockSize, options.maxTailSeconds });
    std::cout << describeParameters (plugin.processor(), captureState (plugin));
    return 0;
}

// The help names the parameters as the plug-in does; a plug-in that does not load leaves that to --list.
juce::StringArray identifiersIfLoads (const RenderOptions& options)
{
    try
    {
        HostedPlugin plugin (options.pluginBundle, options.sampleRate, options.blockSize);
        return parameterIdentifiers (plugin);
    }
    catch (const RenderError&)
    {
        return {};
    }
}

int run (const juce::StringArray& arguments)
{
    const auto options = parseArguments (arguments);

    if (options.showHelp)
    {
        std::cout << usageText (identifiersIfLoads (options));
        return 0;
    }

    if (options.showVersion)
    {
        std::cout << "gorlan-render " << GORLAN_VERSION << std::endl;
        return 0;
    }

    if (options.demoMidiFile != juce::File() || options.demoMidiToStandardOutput)
        return writeDemoMidi (options);

    if (options.listParameters)
        return listParameters (options);

    return render (options);
}
} // namespace
} // namespace gorlan::render

int main (int argc, char* argv[])
{
    // Before JUCE opens anything: a closed standard stream must not lend its number to a socket.
    gorlan::render::StandardStreams::secure();

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    gorlan::render::InterruptCleanup::install();
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (gorlan::render::PathBytes::decode (argv[i], std::strlen (argv[i])));

    juce::String failure;

    try
    {
        return gorlan::render::run (arguments);
    }
    catch (const gorlan::render::RenderError& error)
    {
        failure = juce::String::fromUTF8 (error.what());
    }
    catch (const std::exception& error)
    {
        failure = "unexpected failure: " + juce::String (error.what());
    }

    std::cerr << "gorlan-render: " << gorlan::render::PathBytes::printable (failure).replaceCharacters ("\r\n", "  ").trim()
              << std::endl;
    return 1;
}
