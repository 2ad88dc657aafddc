/*
 * Builds the instruments the benchmark measures. It supplies this plug-in's render paths, each
 * made with seeded voices and set to a chord row and waveform, and other synthesizers found
 * through JUCE's LV2 format. Prepare gives any of them the host rate and block size before it
 * plays.
 */
#include "Instruments.h"

#if GORLAN_HAS_REFERENCE
 #include "ReferenceProcessor.h"
#endif

#include <juce_audio_processors/juce_audio_processors.h>

namespace gorlan::bench
{
std::vector<Path> InstrumentPaths()
{
    std::vector<Path> paths;
   #if GORLAN_HAS_REFERENCE
    // Built only with GORLAN_HAS_REFERENCE, and listed before "fast" when present.
    paths.push_back ({ "reference", [] { return std::make_unique<ReferenceProcessor>(); } });
   #endif
    paths.push_back ({ "fast", [] { return std::make_unique<GorlanAudioProcessor>(); } });
    return paths;
}

std::unique_ptr<juce::AudioProcessor> MakeInstrument (const Path& path, int chord, int waveform)
{
    auto processor = path.Make();
    processor->SeedVoices (1);
    // Chord rows map onto 0 to 1 by dividing by 19, so row 9 gives about 0.474; waveforms divide
    // by 9, so waveform 5 gives about 0.556.
    processor->ChordParameter->setValueNotifyingHost ((float) chord / 19.0f);
    processor->WaveformParameter->setValueNotifyingHost ((float) waveform / 9.0f);
    return processor;
}

const std::vector<Peer>& Peers()
{
    static const std::vector<Peer> peers { { "synthv1", "/usr/lib/lv2/synthv1.lv2", "synthv1-lv2" },
                                           { "jx10", "http://drobilla.net/plugins/mda/JX10", "mda-lv2" } };
    return peers;
}

std::unique_ptr<juce::AudioProcessor> MakePeer (const Peer& peer, int blockSize)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::LV2PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    // Format 0 is the LV2 format added just above.
    formats.getFormat (0)->findAllTypesForFile (types, peer.Identifier);

    // Only the first type found is instantiated, and the error text is discarded.
    if (types.isEmpty())
        return {};

    juce::String error;
    return formats.createPluginInstance (*types[0], HostRate, blockSize, error);
}

void Prepare (juce::AudioProcessor& processor, int blockSize)
{
    // Called before prepareToPlay so the processor's stored rate and block size match what it is
    // prepared with.
    processor.setRateAndBufferSizeDetails (HostRate, blockSize);
    processor.prepareToPlay (HostRate, blockSize);
}
} // namespace gorlan::bench
