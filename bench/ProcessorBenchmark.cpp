// processBlock at 48000 Hz in stereo blocks, as a host drives it: the instrument's engine
// ("fast"), the plain render path it replaced ("reference", from tests/reference) and two peers
// loaded through JUCE's LV2 hosting on their default patches: Debian's synthv1 and mda JX10
// ("jx10", from mda-lv2: an eight-voice two-oscillator synth rendering at the host rate).
// Held keys and played music (the demo phrase, struck keys, a one-voice line) in 512-sample
// blocks give cpu_per_audio_second, CPU seconds per second of audio (1.0 = one core); the demo
// phrase in 64-sample blocks gives the median and the slowest block; one strike of eight keys
// gives the cost of each tenth of a second, from the attack to well after the tails. The run
// ends with tables of the paths side by side.
#include "BlockTimes.h"
#include "Instruments.h"
#include "Workloads.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace gorlan::bench;

namespace
{
constexpr int BlockSize = 512;
constexpr int SmallBlockSize = 64;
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
    Session (std::unique_ptr<juce::AudioProcessor> processor, int blockSize = BlockSize)
        : Processor (std::move (processor))
    {
        Prepare (*Processor, blockSize);
        Buffer.setSize (std::max ({ Processor->getTotalNumInputChannels(), Processor->getTotalNumOutputChannels(), 2 }),
                        blockSize);
        Midi.ensureSize (4096);
    }

    ~Session() { Processor->releaseResources(); }

    void ProcessBlock()
    {
        Buffer.clear();
        Processor->processBlock (Buffer, Midi);
        Midi.clear();
    }

    juce::MidiBuffer Midi;

private:
    std::unique_ptr<juce::AudioProcessor> Processor;
    juce::AudioBuffer<float> Buffer;
};

// A released voice is still busy for its release tail, and with note stealing off a key played
// again meanwhile would find no voice: the old notes are let go and die out first.
void PressKeys (Session& session, const std::vector<int>& keys)
{
    for (const int key : keys)
        session.Midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);

    for (int block = 0; block < ReleaseBlocks; ++block)
        session.ProcessBlock();

    for (const int key : keys)
        session.Midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

    session.ProcessBlock();
}

void CountAudio (benchmark::State& state)
{
    const double audioSeconds = (double) state.iterations() * BlockSize / HostRate;
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void HoldKeys (benchmark::State& state, Session& session, const std::vector<int>& keys)
{
    PressKeys (session, keys);
    int blocks = 0;

    for (auto _ : state)
    {
        session.ProcessBlock();

        if (! keys.empty() && ++blocks % BlocksBetweenRetriggers == 0)
        {
            state.PauseTiming();
            PressKeys (session, keys);
            state.ResumeTiming();
        }
    }

    CountAudio (state);
}

void Play (benchmark::State& state, Session& session, const Timeline& timeline)
{
    juce::int64 position = 0;

    for (auto _ : state)
    {
        timeline.EventsIn (position, BlockSize, session.Midi);
        session.ProcessBlock();
        position += BlockSize;
    }

    CountAudio (state);
}

// An instrument to measure: a path of ours on a patch, or a peer.
struct Player
{
    std::string Name;
    std::function<std::unique_ptr<juce::AudioProcessor> (int blockSize)> Make;
    const char* Package = nullptr;
};

std::vector<Player> Players (int chord, int waveform, bool withPeers)
{
    std::vector<Player> players;

    for (const auto& path : InstrumentPaths())
        players.push_back ({ path.Name, [path, chord, waveform] (int) { return MakeInstrument (path, chord, waveform); } });

    for (const auto& peer : withPeers ? Peers() : std::vector<Peer> {})
        players.push_back ({ peer.Name, [peer] (int blockSize) { return MakePeer (peer, blockSize); }, peer.Package });

    return players;
}

template <typename Measure>
void Register (const std::string& name, const Player& player, Measure measure)
{
    benchmark::RegisterBenchmark ((name + "/" + player.Name).c_str(), [player, measure] (benchmark::State& state)
                                  {
                                      auto processor = player.Make (BlockSize);
                                      if (processor == nullptr)
                                      {
                                          state.SkipWithError ((std::string (player.Package) + " is not installed").c_str());
                                          return;
                                      }
                                      Session session (std::move (processor));
                                      measure (state, session);
                                  })
        ->Unit (benchmark::kMicrosecond);
}

struct HeldCase
{
    std::string Name;
    int Chord;
    int Waveform;
    std::vector<int> Keys;
    bool WithPeers;
};

std::vector<HeldCase> HeldCases()
{
    std::vector<HeldCase> cases { { "NoKeysHeld", PolyChord, 0, {}, false },
                                  { "OneDefaultNote", PolyChord, 0, { 57 }, false },
                                  { "EightKeysDefault", PolyChord, 0, EightKeys, true } };
    const auto names = MakeWaveformNames();

    for (int waveform = 0; waveform <= 5; ++waveform)
        cases.push_back ({ "EightKeysMa4711/" + names[(size_t) waveform], Major4711Chord, waveform, EightKeys, false });

    return cases;
}

struct PlayedCase
{
    std::string Name;
    Timeline (*Make) (double sampleRate);
};

const std::vector<PlayedCase> PlayedCases { { "DemoPhrase", DemoPhrase },
                                            { "StruckKeys", StruckKeys },
                                            { "OneVoiceLine", OneVoiceLine } };

std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;

    for (const auto& c : HeldCases())
        names.push_back (c.Name);

    for (const auto& c : PlayedCases)
        names.push_back (c.Name);

    return names;
}

BlockTimeTables Tables;

void RegisterCases()
{
    for (const auto& c : HeldCases())
        for (const auto& player : Players (c.Chord, c.Waveform, c.WithPeers))
            Register (c.Name, player, [keys = c.Keys] (benchmark::State& state, Session& session)
                      { HoldKeys (state, session, keys); });

    for (const auto& c : PlayedCases)
        for (const auto& player : Players (PolyChord, 0, true))
            Register (c.Name, player, [timeline = c.Make (HostRate)] (benchmark::State& state, Session& session)
                      { Play (state, session, timeline); });

    // Block by block, once each, outside Google Benchmark's loop.
    for (const auto& player : Players (PolyChord, 0, true))
        benchmark::RegisterBenchmark (("BlockTimes/" + player.Name).c_str(), [player] (benchmark::State& state)
                                      {
                                          for (auto _ : state)
                                              if (! Tables.Measure (player.Name, player.Make, SmallBlockSize, BlockSize))
                                                  state.SkipWithError ((std::string (player.Package) + " is not installed").c_str());
                                      })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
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
        std::printf ("\n%-28s %12s %12s %9s %12s %12s %9s   (cpu_per_audio_second)\n", "case", "reference", "fast",
                     "ratio", "synthv1", "jx10", "/synthv1");

        for (const auto& name : CaseNames())
        {
            const auto found = Figures.find (name);
            if (found == Figures.end())
                continue;

            const double reference = Mean (found->second, "reference");
            const double fast = Mean (found->second, "fast");
            const double synthv1 = Mean (found->second, "synthv1");
            std::printf ("%-28s %12s %12s %9s %12s %12s %9s\n", name.c_str(), Text (reference).c_str(),
                         Text (fast).c_str(), Ratio (reference, fast).c_str(), Text (synthv1).c_str(),
                         Text (Mean (found->second, "jx10")).c_str(), Ratio (fast, synthv1, "%.2f").c_str());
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

    static std::string Ratio (double a, double b, const char* format = "%.1fx")
    {
        return a > 0 && b > 0 ? Text (a / b, format) : "";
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
    Tables.Print();
    benchmark::Shutdown();
    return 0;
}
