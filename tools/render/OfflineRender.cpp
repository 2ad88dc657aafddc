#include "OfflineRender.h"

#include "RenderError.h"

#include <array>
#include <cstring>
#include <cmath>
#include <vector>

namespace gorlan::render
{
namespace
{
constexpr float silenceThreshold = 1.0e-6f; // -120 dBFS
constexpr double quietSecondsToStop = 1.0;
constexpr double warmUpSeconds = 0.1;

// The timeline's events placed on samples, read as the render reaches them.
class EventsOnSamples
{
public:
    EventsOnSamples (const MidiTimeline& timeline, double rate) : events (timeline.events()), sampleRate (rate)
    {
        advance();
    }

    // The events before the end of the block, at their places in it (an event placed before the
    // block, which cannot happen as they come in order, would go to its start).
    juce::MidiBuffer inBlock (juce::int64 blockStart, int blockSize)
    {
        juce::MidiBuffer midi;

        for (; pending && sample < blockStart + blockSize; advance())
            midi.addEvent (current.event.bytes, current.event.size, (int) juce::jmax ((juce::int64) 0, sample - blockStart));

        return midi;
    }

private:
    void advance()
    {
        pending = events.next (current);
        sample = pending ? (juce::int64) std::llround (current.seconds * sampleRate) : 0;
    }

    MidiTimeline::Events events;
    const double sampleRate;
    TimedMidiEvent current;
    juce::int64 sample = 0;
    bool pending = false;
};

class BlockRenderer
{
public:
    BlockRenderer (juce::AudioPluginInstance& pluginToUse, const RenderSettings& settingsToUse)
        : plugin (pluginToUse), settings (settingsToUse),
          buffer (juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                  settings.blockSize)
    {
    }

    // The plug-in builds its oversampler in its first block and only then knows its latency,
    // which a host reads when it prepares; so prepare, play one block, prepare again. The
    // silent blocks afterwards let parameter changes settle before the first note.
    void start()
    {
        plugin.setNonRealtime (true);
        plugin.prepareToPlay (settings.sampleRate, settings.blockSize);
        process ({});
        plugin.releaseResources();
        plugin.prepareToPlay (settings.sampleRate, settings.blockSize);

        const auto warmUpBlocks = (int) std::ceil (warmUpSeconds * settings.sampleRate / settings.blockSize);

        for (int i = 0; i < warmUpBlocks; ++i)
            process ({});
    }

    void stop() { plugin.releaseResources(); }

    const juce::AudioBuffer<float>& process (const juce::MidiBuffer& events)
    {
        juce::MidiBuffer midi (events);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        return buffer;
    }

private:
    juce::AudioPluginInstance& plugin;
    const RenderSettings& settings;
    juce::AudioBuffer<float> buffer;
};

// Hands every sample before the cut-off on to the sink and holds back the quiet run after
// it, which is dropped if nothing loud follows. The held-back part stays under the quiet
// time that ends a render plus a block.
class TrimmedOutput
{
public:
    TrimmedOutput (AudioSink& sinkToUse, int samplesToSkip, juce::int64 endOfEvents, juce::int64 lastAllowed, int capacity)
        : sink (sinkToUse), skip (samplesToSkip), endSample (endOfEvents), lastAllowedSample (lastAllowed),
          heldBack (2, capacity)
    {
    }

    void add (const juce::AudioBuffer<float>& block)
    {
        const int from = juce::jmin (skip, block.getNumSamples());
        skip -= from;
        const int count = block.getNumSamples() - from;
        jassert (held + count <= heldBack.getNumSamples());

        for (int c = 0; c < 2; ++c)
            heldBack.copyFrom (c, held, block, c, from, count);

        noteLoudSamples (held, count);
        held += count;
        passOn (juce::jmin (soundEnd(), lastAllowedSample) - written);
    }

    juce::int64 length() const { return written + held; }
    juce::int64 soundEnd() const { return juce::jmax (endSample, lastLoud + 1); }
    juce::int64 writtenLength() const { return written; }

private:
    void noteLoudSamples (int start, int count)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto* samples = heldBack.getReadPointer (c);

            for (int i = start; i < start + count; ++i)
            {
                if (! std::isfinite (samples[i]))
                    throw RenderError ("the plug-in produced a sample that is not a finite number");

                if (std::abs (samples[i]) > silenceThreshold)
                    lastLoud = juce::jmax (lastLoud, written + i);
            }
        }
    }

    void passOn (juce::int64 wanted)
    {
        const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) held, wanted);

        if (count == 0)
            return;

        sink.write (heldBack.getArrayOfReadPointers(), count);

        for (int c = 0; c < 2; ++c)
            std::memmove (heldBack.getWritePointer (c), heldBack.getReadPointer (c, count), sizeof (float) * (size_t) (held - count));

        written += count;
        held -= count;
    }

    AudioSink& sink;
    int skip;
    const juce::int64 endSample, lastAllowedSample;
    juce::AudioBuffer<float> heldBack;
    int held = 0;
    juce::int64 written = 0, lastLoud = -1;
};

} // namespace

void playSilentBlock (juce::AudioPluginInstance& plugin, const RenderSettings& settings)
{
    BlockRenderer renderer (plugin, settings);
    plugin.prepareToPlay (settings.sampleRate, settings.blockSize);
    renderer.process ({});
    renderer.stop();
}

juce::int64 longestRender (const MidiTimeline& timeline, const RenderSettings& settings)
{
    return (juce::int64) std::llround ((timeline.endSeconds() + settings.maxTailSeconds) * settings.sampleRate);
}

juce::int64 renderTimeline (juce::AudioPluginInstance& plugin, const MidiTimeline& timeline,
                            const RenderSettings& settings, const RenderProgress& progress, AudioSink& sink)
{
    const juce::ScopedNoDenormals noDenormals;
    EventsOnSamples events (timeline, settings.sampleRate);
    const auto endSample = (juce::int64) std::llround (timeline.endSeconds() * settings.sampleRate);
    const auto lastAllowedSample = endSample + (juce::int64) std::llround (settings.maxTailSeconds * settings.sampleRate);
    const auto quietToStop = (juce::int64) std::llround (quietSecondsToStop * settings.sampleRate);

    BlockRenderer renderer (plugin, settings);
    renderer.start();
    TrimmedOutput output (sink, juce::jmax (0, plugin.getLatencySamples()), endSample, lastAllowedSample,
                          (int) quietToStop + 2 * settings.blockSize);

    for (juce::int64 blockStart = 0;; blockStart += settings.blockSize)
    {
        output.add (renderer.process (events.inBlock (blockStart, settings.blockSize)));
        progress ((double) output.length() / settings.sampleRate);

        if (output.length() >= endSample
            && (output.length() - output.soundEnd() >= quietToStop || output.length() >= lastAllowedSample))
            break;
    }

    renderer.stop();
    return output.writtenLength();
}
} // namespace gorlan::render
