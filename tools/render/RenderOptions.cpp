/*
 * Turns the command-line arguments into RenderOptions and builds the help text. ParseArguments
 * walks the arguments once, treating each as a MIDI input, the "--" marker, an option with its
 * value after "=" or in the next argument, or a flag. Values are parsed and range-checked as they
 * are met, and FillDefaults then supplies the WAV name and plug-in bundle left unset. Every fault
 * is thrown as a RenderError quoting the option and the text it got. When an option repeats, the
 * later value replaces the earlier one, except --set, whose assignments accumulate.
 */
#include "RenderOptions.h"

#include "BatchRender.h"
#include "InputFile.h"
#include "MidiTimeline.h"
#include "PathBytes.h"
#include "PluginState.h"
#include "RenderError.h"

#include <charconv>
#include <cmath>

namespace gorlan::render
{
namespace
{
// What the limits keep memory under: measured at 39 MB for a render of any length, 63 MB for a
// MIDI file made to hold the most notes at once the limits allow (README).
constexpr int MostMegabytes = 100;

juce::File FileFromArgument (const juce::String& path)
{
    return PathBytes::FromArgument (path);
}

// Standard input and output are "-" only where the option says so; elsewhere "./-" names a file.
juce::File NamedFile (const juce::String& option, const juce::String& path)
{
    // read only picks the word for the message: these four options read files and the rest write
    // them. -o and --write-demo-midi never reach here with "-", because their own setters handle
    // it first.
    const bool read = option == "--state" || option == "--plugin" || option == "--automation" || option == "--batch";

    if (path == "-")
        throw RenderError (option + " takes a " + (option == "--plugin" ? "bundle" : "file") + ", not standard "
                           + (read ? "input" : "output") + " (./- names a file called -)");

    if (path.isEmpty())
        throw RenderError (option + " needs a file name");

    return FileFromArgument (path);
}

double NumberInRange (const juce::String& option, const juce::String& text,
                      double lowest, double highest, const juce::String& unit)
{
    const auto number = ParseNumber (text);

    // Both ends are inclusive, so --max-tail accepts 0 and 600 themselves. Unparsable text and an
    // out-of-range number get the same message.
    if (! number.has_value() || *number < lowest || *number > highest)
        throw RenderError (option + " expects a number from " + juce::String (lowest) + " to "
                           + juce::String (highest) + unit + ", got '" + text + "'");

    return *number;
}

int WholeNumberInRange (const juce::String& option, const juce::String& text, int lowest, int highest)
{
    const auto number = NumberInRange (option, text, lowest, highest, {});

    // The range is checked before wholeness, so "2.5" for --jobs fails as not whole while "0.5"
    // fails as out of range. The cast cannot overflow because the value already lies within the
    // int bounds passed in.
    if (number != std::floor (number))
        throw RenderError (option + " expects a whole number, got '" + text + "'");

    return (int) number;
}

int BitDepth (const juce::String& text)
{
    const auto bits = ParseNumber (text);

    // The comparison is made on the parsed double; only 16, 24 and 32 pass, and the value is then
    // cast.
    if (! bits.has_value() || (*bits != 16.0 && *bits != 24.0 && *bits != 32.0))
        throw RenderError ("--bits expects 16, 24 or 32, got '" + text + "'");

    return (int) *bits;
}

std::optional<std::int64_t> Seed (const juce::String& text)
{
    // "random", with any surrounding spaces, returns no seed at all.
    if (text.trim() == "random")
        return std::nullopt;

    const auto digits = text.trim().toStdString();
    std::int64_t seed = -1;
    // from_chars takes no "+" sign and reports overflow as an error, so "12abc", "+5" and anything
    // past INT64_MAX are refused. "-3" parses, then fails the seed < 0 test.
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), seed);

    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || seed < 0)
        throw RenderError ("--seed expects a whole number from 0 to " + juce::String (INT64_MAX) + " or random, got '"
                           + text + "'");

    return seed;
}

ParameterAssignment Assignment (const juce::String& text)
{
    // The split is at the first '=', so the value may itself hold '=': "chord=a=b" gives chord and
    // "a=b". Both sides are trimmed; "=5" and "cutoff" are refused, while "cutoff=" passes with an
    // empty value.
    const auto identifier = text.upToFirstOccurrenceOf ("=", false, false).trim();

    if (! text.containsChar ('=') || identifier.isEmpty())
        throw RenderError ("--set expects ID=VALUE, got '" + text + "'");

    return { identifier, text.fromFirstOccurrenceOf ("=", false, false).trim() };
}

void SetWavOutput (RenderOptions& options, const juce::String& path)
{
    // "-" streams the WAV to standard output and leaves WavFile empty. Any other path goes through
    // NamedFile, so an empty one is refused.
    options.WavToStandardOutput = path == "-";
    options.WavFile = options.WavToStandardOutput ? juce::File() : NamedFile ("-o", path);
}

void SetDemoMidiOutput (RenderOptions& options, const juce::String& path)
{
    // Follows the same rule as -o, here for the demo MIDI file.
    options.DemoMidiToStandardOutput = path == "-";
    options.DemoMidiFile = options.DemoMidiToStandardOutput ? juce::File() : NamedFile ("--write-demo-midi", path);
}

bool TakesValue (const juce::String& option)
{
    // Each name listed here has a branch in ApplyOption. Any other argument starting with "-" is
    // handled as a flag.
    static const juce::StringArray Valued { "-o", "--output", "--png", "--plugin", "--rate", "--block",
                                            "--bits", "--set", "--state", "--save-state", "--max-tail",
                                            "--write-demo-midi", "--seed", "--automation",
                                            "--batch", "--jobs" };
    return Valued.contains (option);
}

void ApplyOption (RenderOptions& options, const juce::String& option, const juce::String& value)
{
    // Called only for names TakesValue lists. Later values overwrite earlier ones, while --set
    // appends, so repeated assignments to one identifier are all passed on in order.
    if (option == "-o" || option == "--output")      SetWavOutput (options, value);
    else if (option == "--png")                      options.PngFile = NamedFile (option, value);
    else if (option == "--plugin")                   options.PluginBundle = NamedFile (option, value);
    else if (option == "--state")                    options.StateFile = NamedFile (option, value);
    else if (option == "--automation")               options.AutomationFile = NamedFile (option, value);
    else if (option == "--batch")                    options.BatchFile = NamedFile (option, value);
    else if (option == "--jobs")                     options.Workers = WholeNumberInRange (option, value, 1, MostWorkers);
    else if (option == "--save-state")               options.SaveStateFile = NamedFile (option, value);
    else if (option == "--write-demo-midi")          SetDemoMidiOutput (options, value);
    else if (option == "--set")                      options.Assignments.push_back (Assignment (value));
    else if (option == "--bits")                     options.BitsPerSample = BitDepth (value);
    else if (option == "--seed")                     options.Seed = Seed (value);
    else if (option == "--rate")                     options.SampleRate = WholeNumberInRange (option, value, 8000, 384000);
    else if (option == "--block")                    options.BlockSize = WholeNumberInRange (option, value, 1, 65536);
    else if (option == "--max-tail")                 options.MaxTailSeconds = NumberInRange (option, value, 0.0, 600.0, " s");
}

void ApplyFlag (RenderOptions& options, const juce::String& flag)
{
    // Anything starting with "-" that takes no value and is not one of these is refused. That
    // includes a flag given a value, such as "--list=x".
    if (flag == "-h" || flag == "--help")   options.ShowHelp = true;
    else if (flag == "--version")           options.ShowVersion = true;
    else if (flag == "--list")              options.ListParameters = true;
    else if (flag == "--allow-silence")     options.AllowSilence = true;
    else throw RenderError ("unknown option '" + flag + "' (see --help)");
}

void SetInput (RenderOptions& options, const juce::String& path)
{
    // Only one MIDI input is allowed, so a second one, including a second "-", is refused.
    if (options.MidiFile != juce::File() || options.MidiFromStandardInput)
        throw RenderError ("more than one MIDI file given: '" + path + "'");

    if (path.isEmpty())
        throw RenderError ("an empty MIDI file name");

    // "-" reads the MIDI from standard input. MidiFile then stays empty, which keeps it out of
    // NamedInputs.
    options.MidiFromStandardInput = path == "-";

    if (! options.MidiFromStandardInput)
        options.MidiFile = FileFromArgument (path);
}

void FillDefaults (RenderOptions& options)
{
    // The WAV name is derived only when neither -o nor "-o -" has decided it and the MIDI does not
    // come from standard input. In that last case there is no file name to derive from, and
    // CheckDestinations demands -o.
    if (options.WavFile == juce::File() && ! options.WavToStandardOutput && ! options.MidiFromStandardInput)
    {
        const auto name = options.MidiFile == juce::File() ? juce::String ("demo.wav")
                                                           : DefaultWavName (options.MidiFile.getFileName());
        options.WavFile = FileFromArgument (name);
    }

    // GORLAN_DEFAULT_PLUGIN is a macro set at build time; when it is empty, no bundle is filled
    // in.
    if (options.PluginBundle == juce::File() && juce::String (GORLAN_DEFAULT_PLUGIN).isNotEmpty())
        options.PluginBundle = juce::File (GORLAN_DEFAULT_PLUGIN);
}

juce::String IdentifiersLine (const juce::StringArray& identifiers)
{
    // Without identifiers, the line points to --list instead of listing nothing.
    if (identifiers.isEmpty())
        return "Identifiers: --list shows them, from a plug-in that loads.\n";

    return "Identifiers: " + identifiers.joinIntoString (", ") + ".\n";
}
} // namespace

RenderOptions ParseArguments (const juce::StringArray& arguments)
{
    RenderOptions options;
    bool optionsEnded = false; // after "--" every argument is a MIDI file

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const auto option = argument.upToFirstOccurrenceOf ("=", false, false);

        // The order of tests matters: a bare "-" is an input, not an option, and after "--" even
        // "-x" is a MIDI file name.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
            SetInput (options, argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (TakesValue (option) && argument.containsChar ('='))
            ApplyOption (options, option, argument.fromFirstOccurrenceOf ("=", false, false));
        else if (TakesValue (argument) && i + 1 < arguments.size())
            ApplyOption (options, argument, arguments[++i]);
        else if (TakesValue (argument))
            throw RenderError (argument + " needs a value (see --help)");
        else
            ApplyFlag (options, argument);
    }

    // Defaults are filled only after every argument is seen, so an -o placed anywhere on the line
    // overrides the derived name.
    FillDefaults (options);
    return options;
}

juce::String DefaultWavName (const juce::String& midiFileName)
{
    // Only the last extension is replaced: "song.mid" gives "song.wav", "a.b.mid" gives "a.b.wav"
    // and "song" gives "song.wav".
    const auto dot = midiFileName.lastIndexOfChar ('.');
    const auto stem = dot > 0 ? midiFileName.substring (0, dot) : midiFileName; // ".mid" has no extension
    return stem + ".wav";
}

juce::String UsageText (const juce::StringArray& identifiers)
{
    // The limits at the end are built from the constants themselves rather than written out, so
    // the text follows them if they change.
    return "Usage: gorlan-render [options] [input.mid]\n"
           "Plays a MIDI file (type 0 or 1; - reads it from standard input; the built-in demo phrase\n"
           "when none is given) through the Gorlan plug-in and writes a stereo WAV file.\n"
           "\n"
           "  -o, --output FILE       WAV file to write (default: the MIDI file's name with its last\n"
           "                          extension replaced by .wav, in the working folder);\n"
           "                          - streams it to standard output\n"
           "      --png FILE          also draw the waveform over a spectrogram into a PNG file\n"
           "      --plugin PATH       VST3 or LV2 bundle to host (default: the built VST3)\n"
           "      --set ID=VALUE      set a parameter: a bare number is the host value, from 0 to 1;\n"
           "                          anything else is written as the parameter shows it, with its\n"
           "                          unit or name: --set volume=\"0 dB\" --set cutoff=\"2 kHz\"\n"
           "                          --set decay=\"200 ms\" --set chord=\"Fat Moog\"\n"
           "      --state FILE        load a saved state (a state blob or a \"settings\" XML document\n"
           "                          holding each parameter as a number from 0 to 1)\n"
           "      --save-state FILE   write the plug-in's state after rendering\n"
           "      --automation FILE   move parameters over time, from a JSON file: per identifier a list\n"
           "                          of [seconds, value] points, linear between them, or\n"
           "                          {\"interpolation\": \"step\", \"points\": [...]}; a value is a host\n"
           "                          value or a text, as --set takes it:\n"
           "                          {\"cutoff\": [[0, 0.1], [2, \"2 kHz\"]]}\n"
           "      --rate HZ           sample rate (default 48000)\n"
           "      --block N           block size in samples (default 512)\n"
           "      --bits 16|24|32     WAV sample format; 32 is floating point (default 32)\n"
           "      --max-tail SECONDS  longest release tail after the last event (default 30)\n"
           "      --seed N|random     seed of the voices' start phases, 0 to 2^63-1: the same seed gives\n"
           "                          the same bytes every time (default 0); random leaves the phases\n"
           "                          random, as in a host\n"
           "      --allow-silence     write a silent render instead of failing (a file without notes,\n"
           "                          notes that all end where they start, the volume OFF, every\n"
           "                          sample below -120 dBFS)\n"
           "      --batch JOBS.jsonl  render many jobs, one JSON object a line whose keys mirror these\n"
           "                          options: {\"midi\": \"a.mid\", \"output\": \"a.wav\", \"set\":\n"
           "                          {\"cutoff\": \"2 kHz\"}, \"seed\": 3}; the plug-in is loaded once per\n"
           "                          worker; options given here apply to every job\n"
           "      --jobs N            workers for --batch (default: one for each core)\n"
           "      --list              list the plug-in's parameters and their values, then stop\n"
           "      --write-demo-midi FILE  write the demo phrase as a MIDI file (- to standard output),\n"
           "                          then stop\n"
           "      --version           show the version, then stop\n"
           "  -h, --help              show this text\n"
           "      --                  end of the options: what follows is the MIDI file\n"
           "\n"
           + IdentifiersLine (identifiers) +
           "\n"
           "Limits: MIDI files of up to " + InputFile::DescribeSize (MostMidiFileBytes) + ", with at most "
           + juce::String ((int) MergedMidiEvents::MostEventsAtOneInstant) + " events at one instant, and state files\n"
           "of up to " + InputFile::DescribeSize (MostStateFileBytes) + " are read; larger ones are refused. Memory then stays under "
           + juce::String (MostMegabytes) + " MB whatever the\n"
           "input and however long the render.\n";
}
} // namespace gorlan::render
