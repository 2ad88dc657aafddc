/*
 * Turns the arguments the Python half hands over into a render::RenderJob, much as the command
 * line builds one. Text is read as UTF-8, and paths are decoded from the system's bytes the way a
 * command line's arguments are. The input source, --set style settings, automation, state file,
 * seed, tail limit and silence flag are copied across in turn.
 */
#include "JobArguments.h"

#include "AutomationFile.h"
#include "PathBytes.h"

namespace gorlan::python
{
namespace
{
juce::String Text (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

// Paths come as the system's bytes, as a command line's arguments do.
juce::File Path (const std::string& path) { return render::PathBytes::FromArgument (render::PathBytes::Decode (path)); }

// The first source present wins, in the order file, bytes, notes. With none set, the demo input is
// rendered.
render::JobInput InputOf (const JobArguments& arguments)
{
    if (arguments.MidiFile.has_value())
        return render::JobInput::FromFile (Path (*arguments.MidiFile));

    if (arguments.MidiBytes.has_value())
        return render::JobInput::FromBytes ({ arguments.MidiBytes->data(), arguments.MidiBytes->size() });

    if (arguments.Notes.has_value())
    {
        std::vector<render::JobNote> notes;

        // Each tuple is taken in the order time, key, velocity, length, matching JobNote's fields.
        for (const auto& [time, key, velocity, length] : *arguments.Notes)
            notes.push_back ({ time, key, velocity, length });

        return render::JobInput::FromNotes (std::move (notes));
    }

    return render::JobInput::Demo();
}

void AddAutomation (render::RenderJob& job, const JobArguments& arguments)
{
    // A file takes precedence over inline JSON, and only a file sets the source name from the
    // file's own name. With neither set, the job's automation stays as constructed.
    if (arguments.AutomationFile.has_value())
    {
        const auto file = Path (*arguments.AutomationFile);
        job.Automation = render::ReadAutomationFile (file);
        job.AutomationSource = file.getFileName();
    }
    else if (arguments.AutomationJson.has_value())
    {
        job.Automation = render::ParseAutomationJson (Text (*arguments.AutomationJson), job.AutomationSource);
    }
}
} // namespace

render::RenderJob MakeJob (const JobArguments& arguments)
{
    render::RenderJob job;
    job.Input = InputOf (arguments);

    // Settings keep their given order, duplicates included.
    for (const auto& [identifier, value] : arguments.Settings)
        job.Settings.push_back ({ Text (identifier), Text (value) });

    AddAutomation (job, arguments);

    if (arguments.StateFile.has_value())
        job.StateFile = Path (*arguments.StateFile);

    job.Seed = arguments.Seed;
    job.MaxTailSeconds = arguments.MaxTailSeconds;
    job.AllowSilence = arguments.AllowSilence;
    return job;
}
} // namespace gorlan::python
