#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gorlan::render
{
// One instance of a VST3 or LV2 bundle, loaded through JUCE's hosting as a host would,
// with a stereo main output and no inputs.
class HostedPlugin
{
public:
    // Throws RenderError when the bundle is missing, does not load or is no instrument.
    HostedPlugin (const juce::File& bundle, double sampleRate, int blockSize);
    ~HostedPlugin();

    juce::AudioPluginInstance& Processor() noexcept { return *Instance; }
    bool IsLv2() const noexcept { return Lv2; }
    const juce::File& Bundle() const noexcept { return BundleFile; }

private:
    juce::AudioPluginFormatManager FormatManager;
    std::unique_ptr<juce::AudioPluginInstance> Instance;
    juce::File BundleFile;
    bool Lv2 = false;
};
} // namespace gorlan::render
