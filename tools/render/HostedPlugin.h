#pragma once

#include "PluginBinary.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace gorlan::render
{
// One instance of a VST3 or LV2 bundle, loaded through JUCE's hosting as a host would,
// with a stereo main output and no inputs. Whatever configures it, reads its state or prepares
// it runs on the hosting thread (PluginHostThread).
class HostedPlugin
{
public:
    // Loads the bundle for this instance alone. Throws RenderError when the bundle is missing,
    // does not load or is no instrument.
    HostedPlugin (const juce::File& bundle, double sampleRate, int blockSize);

    // A new instance of a bundle already loaded.
    HostedPlugin (std::shared_ptr<PluginBinary> binary, double sampleRate, int blockSize);

    ~HostedPlugin();

    juce::AudioPluginInstance& Processor() noexcept { return *Instance; }
    bool IsLv2() const noexcept { return Binary->IsLv2(); }
    const juce::File& Bundle() const noexcept { return Binary->Bundle(); }

    HostedPlugin (const HostedPlugin&) = delete;
    HostedPlugin& operator= (const HostedPlugin&) = delete;

private:
    std::shared_ptr<PluginBinary> Binary;
    std::unique_ptr<juce::AudioPluginInstance> Instance;
};
} // namespace gorlan::render
