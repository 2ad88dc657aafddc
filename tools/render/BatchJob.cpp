/*
 * Turns one JSON line of a batch file into a BatchJob. It rewrites the line's keys into
 * command-line arguments, appended after the batch's own arguments, and then parses them with the
 * same argument parser the command line uses. Relative file names are resolved against the batch
 * file's folder, and the output name falls back to one derived from the MIDI name. An automation
 * file name becomes an argument, while inline automation is parsed here and kept in the job beside
 * the options.
 */
#include "BatchJob.h"

#include "AutomationFile.h"
#include "RenderError.h"

namespace gorlan::render
{
namespace
{
// Keys whose value is a file name, resolved in the batch folder.
const juce::StringArray FileKeys { "png", "state", "save-state" };
// Keys passed through as --key=value text.
const juce::StringArray NumberKeys { "seed", "rate", "bits", "block", "max-tail" };

juce::String KnownKeys()
{
    return "midi, output, png, set, automation, state, save-state, seed, rate, bits, block, max-tail, allow-silence";
}

// A number as the JSON has it, a string as it is.
juce::String ScalarText (const juce::String& key, const juce::var& value)
{
    // A number is written as the JSON has it, so 44100 gives "44100". A string such as "random"
    // passes unchanged. Booleans, null, lists and objects are rejected.
    if (value.isInt() || value.isInt64() || value.isDouble())
        return juce::JSON::toString (value, true);

    if (value.isString())
        return value.toString();

    throw RenderError ("\"" + key + "\" expects a number or a text, got " + juce::JSON::toString (value, true));
}

juce::String InFolder (const juce::File& folder, const juce::String& name)
{
    // Only a leading '/' counts as absolute. For example, folder "/data/" and name "a.mid" give
    // "/data/a.mid", because the trailing slash is trimmed before one is added.
    return name.startsWithChar ('/') ? name : folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + name;
}

juce::String FileName (const juce::String& key, const juce::var& value)
{
    if (! value.isString())
        throw RenderError ("\"" + key + "\" expects a file name, got " + juce::JSON::toString (value, true));

    // An empty "midi" fails here, so the demo is reached by leaving "midi" out or by writing
    // "demo".
    if (value.toString().isEmpty())
        throw RenderError ("\"" + key + "\" needs a file name" + (key == "midi" ? ", or \"demo\"" : ""));

    if (value.toString() == "-")
        throw RenderError ("\"" + key + "\": a batch job has no standard " + (key == "output" ? "output" : "input")
                           + " (./- names a file called -)");

    return value.toString();
}

void AddSettings (juce::StringArray& arguments, const juce::var& value)
{
    const auto* settings = value.getDynamicObject();

    if (settings == nullptr || value.isArray())
        throw RenderError ("\"set\" expects an object of parameter values, e.g. {\"cutoff\": \"2 kHz\", \"volume\": 0.8}");

    // Each entry becomes one argument; for example {"volume": 0.8} gives --set=volume=0.8.
    for (const auto& property : settings->getProperties())
        arguments.add ("--set=" + property.name.toString() + "=" + ScalarText ("set", property.value));
}

void AddFlag (juce::StringArray& arguments, const juce::String& key, const juce::var& value)
{
    if (! value.isBool())
        throw RenderError ("\"" + key + "\" expects true or false, got " + juce::JSON::toString (value, true));

    // false adds nothing, so it cannot take back an --allow-silence that is already among the
    // batch options.
    if ((bool) value)
        arguments.add ("--" + key);
}

} // namespace

BatchJob BatchJob::Parse (const juce::String& text, int line, const juce::StringArray& batchOptions,
                          const juce::File& batchFolder)
{
    juce::var document;

    // The reason is taken after "error: ", and the text between the first two colons is reported
    // as the column. The batch line itself is added by the caller.
    if (const auto result = juce::JSON::parse (text, document); result.failed())
        throw RenderError ("not valid JSON: " + result.getErrorMessage().fromFirstOccurrenceOf ("error: ", false, false)
                           + " (column " + result.getErrorMessage().fromFirstOccurrenceOf (":", false, false)
                                               .upToFirstOccurrenceOf (":", false, false) + ")");

    const auto* object = document.getDynamicObject();

    if (object == nullptr || document.isArray())
        throw RenderError ("expected a JSON object of options, e.g. {\"midi\": \"a.mid\", \"output\": \"a.wav\"}");

    BatchJob job;
    job.Line = line;
    juce::StringArray arguments (batchOptions);
    juce::String midi, output;

    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();
        const auto& value = property.value;

        if (key == "midi")                  midi = FileName (key, value);
        else if (key == "output")           output = FileName (key, value);
        else if (key == "set")              AddSettings (arguments, value);
        else if (key == "allow-silence")    AddFlag (arguments, key, value);
        else if (FileKeys.contains (key))   arguments.add ("--" + key + "=" + InFolder (batchFolder, FileName (key, value)));
        else if (NumberKeys.contains (key)) arguments.add ("--" + key + "=" + ScalarText (key, value));
        else if (key == "automation" && value.isString())
            arguments.add ("--automation=" + InFolder (batchFolder, FileName (key, value)));
        else if (key == "automation")
        {
            job.InlineAutomation = ParseAutomation (value, "automation");
            job.HasInlineAutomation = true;
        }
        else
            throw RenderError ("unknown key \"" + key + "\" (the keys are: " + KnownKeys() + ")");
    }

    // With no "midi" key, or with "demo", the job renders the demo phrase and no input argument is
    // added.
    const bool demo = midi.isEmpty() || midi == "demo";

    if (output.isEmpty())
        output = demo ? juce::String ("demo.wav") : DefaultWavName (midi.fromLastOccurrenceOf ("/", false, false));

    arguments.add ("--output=" + InFolder (batchFolder, output));

    if (! demo)
        arguments.addArray ({ "--", InFolder (batchFolder, midi) });

    job.Options = ParseArguments (arguments);
    return job;
}
} // namespace gorlan::render
