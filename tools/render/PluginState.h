#pragma once

#include "HostedPlugin.h"

namespace gorlan::render
{
// State files hold the plug-in's own state: JUCE's XML-in-binary blob of one "settings"
// element. Hosts wrap that blob in their own formats; these functions wrap and unwrap it.

// Accepts a state blob, a "settings" XML document, or a blob a VST3 host saved, of at most
// MostStateFileBytes, its values held as attributes and a blob's size field matching its length.
// Throws RenderError naming the file and the fault when it is unreadable or holds anything else.
juce::MemoryBlock ReadStateFile (const juce::File& file);

constexpr size_t MostStateFileBytes = 1024 * 1024;

// Holds a state ReadStateFile gave to what the plug-in writes: every parameter attribute a number
// from 0 to 1, no attribute it does not know. Throws RenderError naming the file and the attribute.
void CheckStateValues (HostedPlugin& plugin, const juce::MemoryBlock& pluginState, const juce::File& file);

// Throws RenderError when the hosted format's state cannot be built.
void ApplyState (HostedPlugin& plugin, const juce::MemoryBlock& pluginState);

// The plug-in's own blob, unwrapped from what the host-side wrapper hands out.
juce::MemoryBlock CaptureState (HostedPlugin& plugin);
} // namespace gorlan::render
