#pragma once

#include "MidiTimeline.h"
#include "ParameterAutomation.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdint>
#include <functional>
#include <optional>

namespace gorlan::render
{
struct RenderSettings
{
    double SampleRate = 48000.0;
    int BlockSize = 512;
    double MaxTailSeconds = 30.0;
    std::optional<std::int64_t> Seed; // sent to the voices before the first event; none: they keep their own
};

// Receives the rendered audio as it is settled: two channels, in order.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual void Write (const float* const* channels, int numSamples) = 0;
};

// Called after every block with the seconds rendered so far.
using RenderProgress = std::function<void (double renderedSeconds)>;

// Prepares the plug-in, plays one silent block and releases it, so that parameter
// changes a host holds back until the next block have reached the plug-in.
void PlaySilentBlock (juce::AudioPluginInstance& plugin, const RenderSettings& settings);

// Plays the timeline through the plug-in block by block, each event at its own sample
// position (the seed's message first, at the first sample), then the release tail until the output stays below -120 dBFS (at most
// MaxTailSeconds). The audio is aligned with the MIDI (the plug-in's latency is removed) and
// handed to the sink as it goes; only the quiet stretch that may yet be cut is held back. The
// automation, if any, moves the parameters as it says, its values at the start already set
// before the first note.
// Returns the length in samples. Throws RenderError when the plug-in produces samples that
// are not finite.
juce::int64 RenderTimeline (juce::AudioPluginInstance& plugin, const MidiTimeline& timeline,
                            const RenderSettings& settings, const RenderProgress& progress, AudioSink& sink,
                            ParameterAutomation* automation = nullptr);

// The most samples a render of this timeline can last.
juce::int64 LongestRender (const MidiTimeline& timeline, const RenderSettings& settings);
} // namespace gorlan::render
