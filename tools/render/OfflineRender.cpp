#include "OfflineRender.h"

#include "PluginHostThread.h"
#include "RenderError.h"
#include "SeedMessage.h"

#include <array>
#include <cstring>
#include <cmath>
#include <vector>

namespace gorlan::render
{
namespace
{
constexpr float SilenceThreshold = 1.0e-6f; // -120 dBFS
constexpr double QuietSecondsToStop = 1.0;
constexpr double WarmUpSeconds = 0.1;

// The timeline's events placed on samples, read as the render reaches them.
class EventsOnSamples
{
public:
    EventsOnSamples (const MidiTimeline& timeline, double rate, std::optional<std::int64_t> seed)
        : Events (timeline.ReadEvents()), SampleRate (rate), Seed (seed)
    {
        Advance();
    }

    // The events before the end of the block, at their places in it (an event placed before the
    // block, which cannot happen as they come in order, would go to its start).
    juce::MidiBuffer InBlock (juce::int64 blockStart, int blockSize)
    {
        juce::MidiBuffer midi;

        if (Seed.has_value())
        {
            const auto message = SeedMessage::Encode (*Seed);
            midi.addEvent (message.data(), (int) message.size(), 0);
            Seed.reset();
        }

        for (; Pending && Sample < blockStart + blockSize; Advance())
            midi.addEvent (Current.Event.Bytes, Current.Event.Size, (int) juce::jmax ((juce::int64) 0, Sample - blockStart));

        return midi;
    }

private:
    void Advance()
    {
        Pending = Events.Next (Current);
        Sample = Pending ? (juce::int64) std::llround (Current.Seconds * SampleRate) : 0;
    }

    MidiTimeline::Events Events;
    const double SampleRate;
    std::optional<std::int64_t> Seed; // until it is sent
    TimedMidiEvent Current;
    juce::int64 Sample = 0;
    bool Pending = false;
};

class BlockRenderer
{
public:
    BlockRenderer (juce::AudioPluginInstance& pluginToUse, const RenderSettings& settingsToUse)
        : Plugin (pluginToUse), Settings (settingsToUse),
          Buffer (juce::jmax (2, Plugin.getTotalNumInputChannels(), Plugin.getTotalNumOutputChannels()),
                  Settings.BlockSize)
    {
    }

    // The plug-in builds its oversampler when it is prepared, for the channels it expects, and
    // builds it again in a block that brings others; a host reads the latency when it prepares.
    // So prepare, play one block, prepare again: the latency read is the one the render has.
    // The silent blocks afterwards let parameter changes settle before the first note.
    void Start()
    {
        PluginHostThread::Run ([this]
        {
            const juce::ScopedNoDenormals noDenormals;
            Plugin.setNonRealtime (true);
            Plugin.prepareToPlay (Settings.SampleRate, Settings.BlockSize);
            Process ({});
            Plugin.releaseResources();
            Plugin.prepareToPlay (Settings.SampleRate, Settings.BlockSize);
        });

        const auto warmUpBlocks = (int) std::ceil (WarmUpSeconds * Settings.SampleRate / Settings.BlockSize);

        for (int i = 0; i < warmUpBlocks; ++i)
            Process ({});
    }

    void Stop()
    {
        PluginHostThread::Run ([this] { Plugin.releaseResources(); });
    }

    const juce::AudioBuffer<float>& Process (const juce::MidiBuffer& events)
    {
        juce::MidiBuffer midi (events);
        Buffer.clear();
        Plugin.processBlock (Buffer, midi);
        return Buffer;
    }

    // The block in stretches, each with the parameters where the automation has them at its start
    // (hosts hand the plug-in parameter changes only between blocks).
    const juce::AudioBuffer<float>& Process (const juce::MidiBuffer& events, juce::int64 blockStart,
                                             ParameterAutomation& automation)
    {
        Buffer.clear();

        for (int start = 0; start < Settings.BlockSize;)
        {
            automation.MoveTo (blockStart + start);
            const auto end = (int) (automation.StretchEnd (blockStart + start, blockStart + Settings.BlockSize) - blockStart);
            StretchEvents.clear();

            for (const auto metadata : events)
                if (metadata.samplePosition >= start && metadata.samplePosition < end)
                    StretchEvents.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition - start);

            juce::AudioBuffer<float> stretch (Buffer.getArrayOfWritePointers(), Buffer.getNumChannels(), start, end - start);
            Plugin.processBlock (stretch, StretchEvents);
            start = end;
        }

        return Buffer;
    }

private:
    juce::AudioPluginInstance& Plugin;
    const RenderSettings& Settings;
    juce::AudioBuffer<float> Buffer;
    juce::MidiBuffer StretchEvents;
};

// Hands every sample before the cut-off on to the sink and holds back the quiet run after
// it, which is dropped if nothing loud follows. The held-back part stays under the quiet
// time that ends a render plus a block.
class TrimmedOutput
{
public:
    TrimmedOutput (AudioSink& sinkToUse, int samplesToSkip, juce::int64 endOfEvents, juce::int64 lastAllowed, int capacity)
        : Sink (sinkToUse), Skip (samplesToSkip), EndSample (endOfEvents), LastAllowedSample (lastAllowed),
          HeldBack (2, capacity)
    {
    }

    void Add (const juce::AudioBuffer<float>& block)
    {
        const int from = juce::jmin (Skip, block.getNumSamples());
        Skip -= from;
        const int count = block.getNumSamples() - from;
        jassert (held + count <= heldBack.getNumSamples());

        for (int c = 0; c < 2; ++c)
            HeldBack.copyFrom (c, Held, block, c, from, count);

        NoteLoudSamples (Held, count);
        Held += count;
        PassOn (juce::jmin (SoundEnd(), LastAllowedSample) - Written);
    }

    juce::int64 Length() const { return Written + Held; }
    juce::int64 SoundEnd() const { return juce::jmax (EndSample, LastLoud + 1); }
    juce::int64 WrittenLength() const { return Written; }

private:
    void NoteLoudSamples (int start, int count)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto* samples = HeldBack.getReadPointer (c);

            for (int i = start; i < start + count; ++i)
            {
                if (! std::isfinite (samples[i]))
                    throw RenderError ("the plug-in produced a sample that is not a finite number");

                if (std::abs (samples[i]) > SilenceThreshold)
                    LastLoud = juce::jmax (LastLoud, Written + i);
            }
        }
    }

    void PassOn (juce::int64 wanted)
    {
        const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) Held, wanted);

        if (count == 0)
            return;

        Sink.Write (HeldBack.getArrayOfReadPointers(), count);

        for (int c = 0; c < 2; ++c)
            std::memmove (HeldBack.getWritePointer (c), HeldBack.getReadPointer (c, count), sizeof (float) * (size_t) (Held - count));

        Written += count;
        Held -= count;
    }

    AudioSink& Sink;
    int Skip;
    const juce::int64 EndSample, LastAllowedSample;
    juce::AudioBuffer<float> HeldBack;
    int Held = 0;
    juce::int64 Written = 0, LastLoud = -1;
};

} // namespace

void PlaySilentBlock (juce::AudioPluginInstance& plugin, const RenderSettings& settings)
{
    BlockRenderer renderer (plugin, settings);

    PluginHostThread::Run ([&] { plugin.prepareToPlay (settings.SampleRate, settings.BlockSize); });
    renderer.Process ({});
    renderer.Stop();
}

juce::int64 LongestRender (const MidiTimeline& timeline, const RenderSettings& settings)
{
    return (juce::int64) std::llround ((timeline.EndSeconds() + settings.MaxTailSeconds) * settings.SampleRate);
}

juce::int64 RenderTimeline (juce::AudioPluginInstance& plugin, const MidiTimeline& timeline,
                            const RenderSettings& settings, const RenderProgress& progress, AudioSink& sink,
                            ParameterAutomation* automation)
{
    const juce::ScopedNoDenormals noDenormals;
    EventsOnSamples events (timeline, settings.SampleRate, settings.Seed);
    const auto endSample = (juce::int64) std::llround (timeline.EndSeconds() * settings.SampleRate);
    const auto lastAllowedSample = endSample + (juce::int64) std::llround (settings.MaxTailSeconds * settings.SampleRate);
    const auto quietToStop = (juce::int64) std::llround (QuietSecondsToStop * settings.SampleRate);

    const bool moving = automation != nullptr && ! automation->IsEmpty();
    BlockRenderer renderer (plugin, settings);

    if (moving)
        automation->MoveTo (0);

    renderer.Start();
    TrimmedOutput output (sink, juce::jmax (0, plugin.getLatencySamples()), endSample, lastAllowedSample,
                          (int) quietToStop + 2 * settings.BlockSize);

    for (juce::int64 blockStart = 0;; blockStart += settings.BlockSize)
    {
        const auto midi = events.InBlock (blockStart, settings.BlockSize);
        output.Add (moving ? renderer.Process (midi, blockStart, *automation) : renderer.Process (midi));
        progress ((double) output.Length() / settings.SampleRate);

        if (output.Length() >= endSample
            && (output.Length() - output.SoundEnd() >= quietToStop || output.Length() >= lastAllowedSample))
            break;
    }

    renderer.Stop();
    return output.WrittenLength();
}
} // namespace gorlan::render
