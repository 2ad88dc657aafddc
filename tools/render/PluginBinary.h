#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <optional>

namespace gorlan::render
{
// A VST3 or LV2 bundle loaded once, from which instances are made as a host makes them, on the
// hosting thread (PluginHostThread). It keeps JUCE's runtime alive for as long as it lives, so it
// works in a program that set none up.
// Each instance comes with a stereo main output and no inputs.
class PluginBinary
{
public:
    // Throws RenderError when the bundle is missing, does not load or holds no plug-in.
    explicit PluginBinary (const juce::File& bundle);
    ~PluginBinary();

    // Throws RenderError when the instance cannot be made, takes no MIDI or has no stereo output.
    std::unique_ptr<juce::AudioPluginInstance> NewInstance (double sampleRate, int blockSize);

    bool IsLv2() const noexcept { return Lv2; }
    const juce::File& Bundle() const noexcept { return BundleFile; }

    PluginBinary (const PluginBinary&) = delete;
    PluginBinary& operator= (const PluginBinary&) = delete;

private:
    void Load();
    void Unload();
    std::unique_ptr<juce::AudioPluginInstance> MakeInstance (double sampleRate, int blockSize);

    std::optional<juce::ScopedJuceInitialiser_GUI> JuceRuntime;
    std::optional<juce::AudioPluginFormatManager> FormatManager;
    juce::PluginDescription Description;
    juce::File BundleFile;
    bool Lv2 = false;
};
} // namespace gorlan::render
