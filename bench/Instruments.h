#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gorlan::bench
{
constexpr double HostRate = 48000.0;

// A way to build the instrument: its engine ("fast") or the plain render path ("reference").
struct Path
{
    std::string Name;
    std::function<std::unique_ptr<GorlanAudioProcessor>()> Make;
};

std::vector<Path> InstrumentPaths();

// The instrument with its voices seeded, on a chord row and waveform.
std::unique_ptr<juce::AudioProcessor> MakeInstrument (const Path& path, int chord, int waveform);

// Another synthesizer, hosted through JUCE's LV2 hosting on its default patch.
struct Peer
{
    std::string Name;
    const char* Identifier;   // a bundle path or a plug-in URI
    const char* Package;
};

const std::vector<Peer>& Peers();

// Null where the peer's package is not installed.
std::unique_ptr<juce::AudioProcessor> MakePeer (const Peer& peer, int blockSize);

// Prepared for 48 kHz stereo blocks of blockSize.
void Prepare (juce::AudioProcessor& processor, int blockSize);
} // namespace gorlan::bench
