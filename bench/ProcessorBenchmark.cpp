// processBlock at 48000 Hz in 512-sample stereo blocks, as a host drives it: the instrument's
// engine ("fast"), the plain render path it replaced ("reference", from tests/reference) and, for
// the eight default keys, two peers loaded through JUCE's LV2 hosting: Debian's synthv1 and mda
// JX10 ("jx10", from mda-lv2: an eight-voice two-oscillator synth rendering at the host rate).
// The counter cpu_per_audio_second is CPU seconds spent per second of audio (1.0 = one core's
// worth); the run ends with a table of the paths side by side.
#include "PluginProcessor.h"

#if GORLAN_HAS_REFERENCE
 #include "ReferenceProcessor.h"
#endif

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double HostRate = 48000.0;
constexpr int BlockSize = 512;
constexpr int PolyChord = 1;
constexpr int Major4711Chord = 9;
const std::vector<int> EightKeys { 36, 40, 43, 47, 48, 52, 55, 59 };
// Held notes fade out over their Length; play them again before that, outside the timing.
constexpr int BlocksBetweenRetriggers = 1024;
// 0.5 s: a release (time constant 0.03 s) falls below the voice's end level well within it.
constexpr int ReleaseBlocks = 48;

class Session
{
public:
    Session (std::unique_ptr<juce::AudioProcessor> processor, std::vector<int> keys)
        : Processor (std::move (processor)), Keys (std::move (keys))
    {
        Processor->setRateAndBufferSizeDetails (HostRate, BlockSize);
        Processor->prepareToPlay (HostRate, BlockSize);
        Buffer.setSize (std::max ({ Processor->getTotalNumInputChannels(), Processor->getTotalNumOutputChannels(), 2 }),
                        BlockSize);
        Midi.ensureSize (4096);
        PressKeys();
    }

    ~Session() { Processor->releaseResources(); }

    void ProcessBlock()
    {
        Buffer.clear();
        Processor->processBlock (Buffer, Midi);
        Midi.clear();
    }

    // A released voice is still busy for its release tail, and with note stealing off a key
    // played again meanwhile would find no voice: the old notes are let go and die out first.
    void PressKeys()
    {
        for (const int key : Keys)
            Midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);

        for (int block = 0; block < ReleaseBlocks; ++block)
            ProcessBlock();

        for (const int key : Keys)
            Midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

        ProcessBlock();
    }

    bool HasKeys() const noexcept { return ! Keys.empty(); }

private:
    std::unique_ptr<juce::AudioProcessor> Processor;
    juce::AudioBuffer<float> Buffer;
    juce::MidiBuffer Midi;
    std::vector<int> Keys;
};

void RunBlocks (benchmark::State& state, Session& session)
{
    int blocks = 0;

    for (auto _ : state)
    {
        session.ProcessBlock();

        if (session.HasKeys() && ++blocks % BlocksBetweenRetriggers == 0)
        {
            state.PauseTiming();
            session.PressKeys();
            state.ResumeTiming();
        }
    }

    const double audioSeconds = (double) state.iterations() * BlockSize / HostRate;
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using ProcessorFactory = std::function<std::unique_ptr<GorlanAudioProcessor>()>;

std::unique_ptr<juce::AudioProcessor> MakeInstrument (const ProcessorFactory& make, int chord, int waveform)
{
    auto processor = make();
    processor->SeedVoices (1);
    processor->ChordParameter->setValueNotifyingHost ((float) chord / 19.0f);
    processor->WaveformParameter->setValueNotifyingHost ((float) waveform / 9.0f);
    return processor;
}

struct Peer
{
    std::string Name;
    const char* Identifier;   // a bundle path or a plug-in URI
    const char* Package;
};

const std::vector<Peer> Peers { { "synthv1", "/usr/lib/lv2/synthv1.lv2", "synthv1-lv2" },
                                { "jx10", "http://drobilla.net/plugins/mda/JX10", "mda-lv2" } };

std::unique_ptr<juce::AudioProcessor> MakePeer (const Peer& peer)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::LV2PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    formats.getFormat (0)->findAllTypesForFile (types, peer.Identifier);

    if (types.isEmpty())
        return {};

    juce::String error;
    return formats.createPluginInstance (*types[0], HostRate, BlockSize, error);
}

struct Case
{
    std::string Name;
    int Chord;
    int Waveform;
    std::vector<int> Keys;
    bool WithPeer;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases { { "NoKeysHeld", PolyChord, 0, {}, false },
                              { "OneDefaultNote", PolyChord, 0, { 57 }, false },
                              { "EightKeysDefault", PolyChord, 0, EightKeys, true } };
    const auto names = MakeWaveformNames();

    for (int waveform = 0; waveform <= 5; ++waveform)
        cases.push_back ({ "EightKeysMa4711/" + names[(size_t) waveform], Major4711Chord, waveform, EightKeys, false });

    return cases;
}

void RegisterCases()
{
    std::vector<std::pair<std::string, ProcessorFactory>> paths;
   #if GORLAN_HAS_REFERENCE
    paths.emplace_back ("reference", [] { return std::make_unique<ReferenceProcessor>(); });
   #endif
    paths.emplace_back ("fast", [] { return std::make_unique<GorlanAudioProcessor>(); });

    for (const auto& c : Cases())
    {
        for (const auto& [pathName, make] : paths)
            benchmark::RegisterBenchmark ((c.Name + "/" + pathName).c_str(), [c, make = make] (benchmark::State& state)
                                          {
                                              Session session (MakeInstrument (make, c.Chord, c.Waveform), c.Keys);
                                              RunBlocks (state, session);
                                          })
                ->Unit (benchmark::kMicrosecond);

        for (const auto& peer : c.WithPeer ? Peers : std::vector<Peer> {})
            benchmark::RegisterBenchmark ((c.Name + "/" + peer.Name).c_str(), [c, peer] (benchmark::State& state)
                                          {
                                              auto synth = MakePeer (peer);
                                              if (synth == nullptr)
                                              {
                                                  state.SkipWithError ((std::string (peer.Package) + " is not installed").c_str());
                                                  return;
                                              }
                                              Session session (std::move (synth), c.Keys);
                                              RunBlocks (state, session);
                                          })
                ->Unit (benchmark::kMicrosecond);
    }
}

// Keeps every run's cpu_per_audio_second for the closing table.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find ("cpu_per_audio_second");
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred && counter != run.counters.end())
            {
                const auto name = run.benchmark_name();
                const auto slash = name.rfind ('/');
                auto& entry = Figures[name.substr (0, slash)][name.substr (slash + 1)];
                entry.first += counter->second.value;
                entry.second += 1;
            }
        }

        benchmark::ConsoleReporter::ReportRuns (runs);
    }

    void PrintTable() const
    {
        std::printf ("\n%-28s %12s %12s %9s %12s %12s   (cpu_per_audio_second)\n", "case", "reference", "fast",
                     "ratio", "synthv1", "jx10");

        for (const auto& c : Cases())
        {
            const auto found = Figures.find (c.Name);
            if (found == Figures.end())
                continue;

            const double reference = Mean (found->second, "reference");
            const double fast = Mean (found->second, "fast");
            std::printf ("%-28s %12s %12s %9s %12s %12s\n", c.Name.c_str(), Text (reference).c_str(),
                         Text (fast).c_str(), reference > 0 && fast > 0 ? (Text (reference / fast, "%.1fx")).c_str() : "",
                         Text (Mean (found->second, "synthv1")).c_str(), Text (Mean (found->second, "jx10")).c_str());
        }
    }

private:
    using PathFigures = std::map<std::string, std::pair<double, int>>;

    static double Mean (const PathFigures& figures, const std::string& path)
    {
        const auto found = figures.find (path);
        return found == figures.end() ? -1.0 : found->second.first / found->second.second;
    }

    static std::string Text (double value, const char* format = "%.5f")
    {
        if (value < 0)
            return "";

        char text[32];
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    std::map<std::string, PathFigures> Figures;
};
} // namespace

int main (int argc, char** argv)
{
    // synthv1 brings up Qt for its (unused) editor; the benchmark may run without a display.
    setenv ("QT_QPA_PLATFORM", "offscreen", 0);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RegisterCases();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
