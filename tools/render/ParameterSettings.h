#pragma once

#include "HostedPlugin.h"
#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

namespace gorlan::render
{
// The parameter the plug-in knows by this identifier (VST3 hosts see a hash of it,
// LV2 hosts a URI ending in it), or nullptr.
juce::HostedAudioProcessorParameter* FindParameter (juce::AudioPluginInstance& plugin, const juce::String& identifier);

// The plug-in's parameter identifiers as its own state names them, in its order.
juce::StringArray ParameterIdentifiers (HostedPlugin& plugin);

// The host value 0 … 1 that a --set text asks for. A bare number is always the host value and must
// lie from 0 to 1; anything else must match what the parameter displays, with its unit or name
// ("0 dB", "2 %", "2 kHz", "200 ms", "Fat Moog"). Throws RenderError naming the value otherwise.
float HostValueFor (const juce::AudioProcessorParameter& parameter, const juce::String& identifier,
                    const juce::String& text);

// Checks every assignment before changing anything; throws RenderError naming the first bad one.
void ApplyAssignments (HostedPlugin& plugin, const std::vector<ParameterAssignment>& assignments);

// The parameter's value as the plug-in holds it (from its own state, which LV2 hosts do not see
// otherwise), or nothing when the plug-in has no such parameter.
std::optional<float> CurrentValue (HostedPlugin& plugin, const juce::String& identifier);

// One line per parameter: identifier, name, value and display text. The values
// come from the plug-in's own state where it has them: LV2 hosts do not see a loaded state.
juce::String DescribeParameters (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& pluginState);
} // namespace gorlan::render
