/*
 * Turns a render job into audio through one loaded plug-in binary. Render first loads the job's
 * MIDI timeline, refuses one with no lasting notes and reads the state file. It then makes a fresh
 * instance and applies state, settings and automation on the hosting thread. The timeline is
 * streamed into the caller's sink through a level meter, and silent output is refused. The job's
 * instance is handed to the hosting thread for deletion when Render ends, while the resident
 * instance made in the constructor keeps the binary loaded.
 */
#include "JobRenderer.h"

#include "DemoPhrase.h"
#include "InputFile.h"
#include "NoteListMidi.h"
#include "ParameterSettings.h"
#include "PluginHostThread.h"
#include "PluginState.h"
#include "RenderError.h"

namespace gorlan::render
{
namespace
{
// A render whose every sample stays below this is silence (-120 dBFS, where the tail stops too).
constexpr float SilenceLevel = 1.0e-6f;

// The audio goes to the caller's sink and is measured on the way.
class MeasuredSink : public AudioSink
{
public:
    // Both references must outlive this sink; Render keeps sink, meter and measured sink in one
    // scope.
    MeasuredSink (AudioSink& sinkToUse, LevelMeter& levelsToUse) : Sink (sinkToUse), Levels (levelsToUse) {}

    void Write (const float* const* channels, int numSamples) override
    {
        // The caller's sink gets each block first, then the meter measures the same samples.
        Sink.Write (channels, numSamples);
        Levels.Write (channels, numSamples);
    }

private:
    AudioSink& Sink;
    LevelMeter& Levels;
};

class BufferSink : public AudioSink
{
public:
    void Write (const float* const* channels, int numSamples) override
    {
        // Appends each block to both channels, so after the render each vector holds its whole
        // channel.
        for (size_t c = 0; c < Channels.size(); ++c)
            Channels[c].insert (Channels[c].end(), channels[c], channels[c] + numSamples);
    }

    std::array<std::vector<float>, 2> Channels;
};

} // namespace

void Configure (HostedPlugin& plugin, const std::optional<juce::MemoryBlock>& state, const RenderJob& job)
{
    // State and settings go in one hosting-thread call. The state's values are checked before any
    // are applied, and the job's settings then go on top of the state.
    PluginHostThread::Run ([&]
    {
        if (state.has_value())
        {
            CheckStateValues (plugin, *state, job.StateFile);
            ApplyState (plugin, *state);
        }

        ApplyAssignments (plugin, job.Settings);
    });
}

namespace
{
ParameterAutomation Automate (HostedPlugin& plugin, const RenderJob& job, double sampleRate)
{
    // The automation is built on the hosting thread, then passed to RenderTimeline on the caller's
    // thread.
    return PluginHostThread::Result ([&]
    {
        return ParameterAutomation (plugin, job.Automation, job.AutomationSource, sampleRate);
    });
}

// A render with notes that still came out silent: says why where it can tell.
void CheckNotSilent (HostedPlugin& plugin, const LevelMeter& levels, const MidiTimeline& timeline, bool allowSilence)
{
    // Passes when silence is allowed, or when a non-empty render had any sample above 1e-6.
    if (allowSilence || (levels.Length() > 0 && levels.Peak() > SilenceLevel))
        return;

    if (levels.Length() == 0)
        throw RenderError (timeline.Name() + ": the render is empty (--allow-silence writes it anyway)");

    // Reads the parameter named "volume" on the hosting thread; when it exists and sits at 0, that
    // is given as the reason.
    const auto volume = PluginHostThread::Result ([&] { return CurrentValue (plugin, "volume"); });
    const auto reason = volume.has_value() && *volume <= 0.0f
                            ? juce::String (": the volume is OFF (host value 0; the level 0 dB is --set volume=\"0 dB\")")
                            : juce::String (", every sample below -120 dBFS");
    throw RenderError (timeline.Name() + ": the render is silent" + reason + " (--allow-silence writes it anyway)");
}

juce::String NameOr (const juce::String& name, const juce::String& otherwise)
{
    return name.isNotEmpty() ? name : otherwise;
}
} // namespace

JobInput JobInput::FromFile (const juce::File& file)
{
    JobInput input;
    input.Type = Kind::MidiFile;
    input.File = file;
    return input;
}

JobInput JobInput::FromBytes (juce::MemoryBlock bytes, const juce::String& name)
{
    JobInput input;
    input.Type = Kind::MidiBytes;
    input.Bytes = std::move (bytes);
    input.Name = name;
    return input;
}

JobInput JobInput::FromNotes (std::vector<JobNote> notes, const juce::String& name)
{
    JobInput input;
    input.Type = Kind::Notes;
    input.Notes = std::move (notes);
    input.Name = name;
    return input;
}

MidiTimeline LoadTimeline (const JobInput& input)
{
    switch (input.Type)
    {
        case JobInput::Kind::MidiFile:
            return LoadMidiFile (input.File);

        case JobInput::Kind::MidiBytes:
            // In-memory bytes above MostMidiFileBytes are refused before a timeline is made from
            // them.
            if (input.Bytes.getSize() > MostMidiFileBytes)
                throw RenderError (NameOr (input.Name, "MIDI bytes") + " hold more than " + InputFile::DescribeSize (MostMidiFileBytes)
                                   + ", the most gorlan-render reads");

            // Unnamed inputs are reported as "MIDI bytes" or "notes" in messages.
            return { input.Bytes, NameOr (input.Name, "MIDI bytes") };

        case JobInput::Kind::Notes:
            return { NoteListMidi (input.Notes, NameOr (input.Name, "notes")), NameOr (input.Name, "notes") };

        // The demo phrase, and any other value of Type, leaves the switch and is built from
        // DemoPhraseFileData.
        case JobInput::Kind::DemoPhrase:
            break;
    }

    return { DemoPhraseFileData(), "demo phrase" };
}

void CheckNotes (const MidiTimeline& timeline, bool allowSilence)
{
    if (allowSilence)
        return;

    if (! timeline.HasNotes())
        throw RenderError (timeline.Name() + ": the MIDI file has no notes (--allow-silence writes the silence anyway)");

    // Notes that all end where they start make no sound. The message says "silent" when the
    // timeline still has a length and "empty" when it ends at 0 s.
    if (! timeline.NotesLast())
        throw RenderError (timeline.Name() + (timeline.EndSeconds() > 0.0 ? ": the render is silent" : ": the render is empty")
                           + ", every note ends where it starts (--allow-silence writes it anyway)");
}

std::optional<juce::MemoryBlock> LoadState (const RenderJob& job)
{
    // A default File means no state file was named.
    if (job.StateFile == juce::File())
        return std::nullopt;

    return ReadStateFile (job.StateFile);
}

JobRenderer::JobRenderer (const juce::File& pluginBundle, double sampleRate, int blockSize)
    : Rate (sampleRate), Block (blockSize)
{
    // Times the loading of the binary and the making of the resident instance, which LoadSeconds
    // reports.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    Binary = std::make_shared<PluginBinary> (pluginBundle);
    // Here the resident instance is only read by Parameters; apart from that, it holds an instance
    // of the binary for the renderer's lifetime.
    Resident = std::make_unique<HostedPlugin> (Binary, Rate, Block);
    SecondsToLoad = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
}

JobRenderer::~JobRenderer()
{
    // Queued in order: once this has run, every instance this renderer retired is gone too.
    PluginHostThread::Run ([] {});
}

void JobRenderer::RetireOnHostingThread::operator() (HostedPlugin* plugin) const
{
    // Post returns at once, so Render's caller goes on while the hosting thread deletes the
    // instance.
    PluginHostThread::Post ([plugin] { delete plugin; });
}

std::vector<ParameterInfo> JobRenderer::Parameters()
{
    return PluginHostThread::Result ([this]
    {
        std::vector<ParameterInfo> parameters;

        // Only identifiers that FindParameter resolves on the resident instance are listed. Each
        // comes with its default host value and that value's display text, trimmed.
        for (const auto& identifier : ParameterIdentifiers (*Resident))
        {
            if (const auto* parameter = FindParameter (Resident->Processor(), identifier))
            {
                const auto value = parameter->getDefaultValue();
                parameters.push_back ({ identifier, parameter->getName (256), value, parameter->getText (value, 256).trim() });
            }
        }

        return parameters;
    });
}

RenderSettings JobRenderer::SettingsFor (const RenderJob& job) const
{
    // Rate and block size come from the renderer, the tail limit and seed from the job.
    return { Rate, Block, job.MaxTailSeconds, job.Seed };
}

JobResult JobRenderer::Render (const RenderJob& job, AudioSink& sink, const RenderProgress& progress)
{
    // The timeline is checked before the state file is read and before an instance is made, so a
    // job without notes fails without loading anything more.
    const auto timeline = LoadTimeline (job.Input);
    CheckNotes (timeline, job.AllowSilence);
    return Render (job, timeline, LoadState (job), sink, progress);
}

JobResult JobRenderer::Render (const RenderJob& job, const MidiTimeline& timeline,
                               const std::optional<juce::MemoryBlock>& state, AudioSink& sink,
                               const RenderProgress& progress)
{
    // Instance's deleter posts the deletion to the hosting thread, so the instance is released
    // even when a later step throws.
    const Instance instance (new HostedPlugin (Binary, Rate, Block));
    auto& plugin = *instance;
    Configure (plugin, state, job);
    auto automation = Automate (plugin, job, Rate);

    JobResult result;
    MeasuredSink measured (sink, result.Levels);
    // An empty progress callback is swapped for one that does nothing, so RenderTimeline always
    // gets a callable.
    result.Length = RenderTimeline (plugin.Processor(), timeline, SettingsFor (job),
                                    progress ? progress : RenderProgress ([] (double) {}), measured, &automation);
    // The silence check runs after all the audio has gone to the sink, so a refused job has
    // already written its audio there.
    CheckNotSilent (plugin, result.Levels, timeline, job.AllowSilence);

    // State is captured after the render, on the hosting thread, so it includes whatever the
    // render changed.
    if (job.KeepState)
        result.State = PluginHostThread::Result ([&] { return CaptureState (plugin); });

    return result;
}

std::array<std::vector<float>, 2> JobRenderer::RenderToBuffer (const RenderJob& job)
{
    BufferSink buffer;
    Render (job, buffer);
    // Moves the channels out of the local buffer instead of copying them.
    return std::move (buffer.Channels);
}
} // namespace gorlan::render
