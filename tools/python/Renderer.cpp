/*
 * Hosts one plug-in for Python callers and renders one request at a time into two in-memory
 * channels. The constructor loads the plug-in and captures its state straight after loading. Each
 * Render restores that captured state before it applies the request's settings, so settings from
 * one render do not carry into the next. Both public calls lock the same mutex, so calls on one
 * renderer run one after another. The MIDI comes from a file path, then raw bytes, then the
 * built-in demo phrase, in that order of preference.
 */
#include "Renderer.h"

#include "DemoPhrase.h"
#include "OfflineRender.h"
#include "ParameterSettings.h"
#include "PluginState.h"
#include "RenderError.h"

namespace gorlan::python
{
namespace
{
// A sink that appends every written block to growing per-channel vectors, so the whole render is
// held in memory until it is returned.
class CollectedAudio : public render::AudioSink
{
public:
    void Write (const float* const* channels, int numSamples) override
    {
        // Copies only as many channels as Channels holds (two), reading channels[c] for each, so
        // the writer must supply at least that many.
        for (size_t c = 0; c < Channels.size(); ++c)
            Channels[c].insert (Channels[c].end(), channels[c], channels[c] + numSamples);
    }

    RenderedChannels Channels { 2 };
};

// A file takes precedence when both a file and bytes are set. With neither set, the demo phrase is
// used, paired with a label of its own.
render::MidiTimeline TimelineFor (const RenderRequest& request)
{
    if (request.MidiFile.has_value())
        return render::LoadMidiFile (juce::File (juce::String::fromUTF8 (request.MidiFile->c_str())));

    if (request.MidiBytes.has_value())
        return { juce::MemoryBlock (request.MidiBytes->data(), request.MidiBytes->size()), "the MIDI bytes" };

    return { render::DemoPhraseFileData(), "demo phrase" };
}
} // namespace

Renderer::Renderer (const std::string& bundle, double sampleRate, int blockSize)
    : Plugin (juce::File (juce::String::fromUTF8 (bundle.c_str())), sampleRate, blockSize),
      LoadedState (render::CaptureState (Plugin)), SampleRate (sampleRate), BlockSize (blockSize)
{
}

std::vector<ParameterDescription> Renderer::Parameters()
{
    const std::lock_guard<std::mutex> lock (Turn);
    std::vector<ParameterDescription> parameters;

    for (const auto& identifier : render::ParameterIdentifiers (Plugin))
    {
        const auto* parameter = render::FindParameter (Plugin.Processor(), identifier);
        // Each description gives the default value and the plug-in's text for that default, not
        // the current value.
        const auto value = parameter->getDefaultValue();
        parameters.push_back ({ identifier.toStdString(), parameter->getName (256).toStdString(), value,
                                parameter->getText (value, 256).toStdString() });
    }

    return parameters;
}

RenderedChannels Renderer::Render (const RenderRequest& request)
{
    const std::lock_guard<std::mutex> lock (Turn);
    const auto timeline = TimelineFor (request);
    // Restoring the state captured at load time comes before the assignments, so they start from
    // the same base on every render.
    render::ApplyState (Plugin, LoadedState);
    std::vector<render::ParameterAssignment> assignments;

    for (const auto& [identifier, value] : request.Settings)
        assignments.push_back ({ juce::String::fromUTF8 (identifier.c_str()), juce::String::fromUTF8 (value.c_str()) });

    render::ApplyAssignments (Plugin, assignments);
    CollectedAudio audio;
    // The callback that takes a double does nothing here.
    render::RenderTimeline (Plugin.Processor(), timeline, { SampleRate, BlockSize, request.MaxTailSeconds }, [] (double) {}, audio);
    // Moving the channels out avoids copying the collected samples.
    return std::move (audio.Channels);
}
} // namespace gorlan::python
