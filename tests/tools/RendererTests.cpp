// Runs the built gorlan-render as a child process on MIDI files written here and checks
// the files it leaves behind.
#include "ChildRun.h"
#include "MidiBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <csignal>
#include <set>
#include <sys/stat.h>

#ifndef GORLAN_RENDER_EXE
 // With no executable path given at build time, RendererTest skips.
 #define GORLAN_RENDER_EXE ""
#endif
#ifndef GORLAN_VST3_BUNDLE
 #define GORLAN_VST3_BUNDLE ""
#endif
#ifndef GORLAN_LV2_BUNDLE
 #define GORLAN_LV2_BUNDLE ""
#endif

namespace
{
constexpr int TicksPerBeat = 480;

#if defined (__SANITIZE_ADDRESS__)
// The sanitizer is detected by GCC's predefined macro or by Clang's __has_feature. The memory test
// drops its absolute bound when it is set.
constexpr bool UnderAddressSanitizer = true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
 #else
constexpr bool UnderAddressSanitizer = false;
 #endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

struct RenderRun
{
    // Stays -1 when the child could not be started.
    int ExitCode = -1;
    juce::String Output;
};

// Most rendering tests need both bundles, even when they host only the default VST3.
bool PluginsBuilt()
{
    return juce::String (GORLAN_VST3_BUNDLE).isNotEmpty() && juce::String (GORLAN_LV2_BUNDLE).isNotEmpty();
}

// A refused or failed render: a non-zero exit and one line that names the problem.
void ExpectOneLineFailure (const RenderRun& run, const juce::String& start, const juce::String& message)
{
    EXPECT_NE (run.ExitCode, 0);
    EXPECT_TRUE (run.Output.startsWith (start)) << run.Output;
    EXPECT_TRUE (run.Output.contains (message)) << run.Output;
    // The output, trimmed at the end and split into lines, must hold exactly one line: a second
    // line of warning or trace fails the case.
    EXPECT_EQ (juce::StringArray::fromLines (run.Output.trimEnd()).size(), 1) << run.Output;
}

// Arguments starting with @ name files in the working folder and become absolute paths; all others
// pass through unchanged. The child is given up to 120 seconds to finish.
RenderRun RunRenderer (const juce::File& workingFolder, const juce::StringArray& arguments)
{
    juce::StringArray command { GORLAN_RENDER_EXE };
    command.addArray (arguments);

    // ChildProcess has no working-folder option: give every path absolute.
    juce::StringArray absolute;
    for (const auto& argument : command)
        absolute.add (argument.startsWith ("@") ? workingFolder.getChildFile (argument.substring (1)).getFullPathName()
                                                : argument);

    juce::ChildProcess process;
    RenderRun run;

    if (! process.start (absolute))
        return run;

    // All output is read before the wait. Output reaches the caller even if the child is still
    // running when the 120-second wait ends, because the exit code is read after it regardless.
    run.Output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.ExitCode = (int) process.getExitCode();
    return run;
}

// Tempo meta events carry microseconds per quarter note; 120 beats a minute gives 60e6 / 120 =
// 500000.
juce::MidiMessageSequence TempoTrack (std::initializer_list<std::pair<int, double>> tempoChanges)
{
    juce::MidiMessageSequence track;

    for (const auto& [tick, beatsPerMinute] : tempoChanges)
        track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / beatsPerMinute)), tick);

    return track;
}

juce::MidiMessageSequence NoteTrack (int note, int startTick, int endTick, int channel = 1)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), startTick);
    track.addEvent (juce::MidiMessage::noteOff (channel, note), endTick);
    return track;
}

// Type 0 merges every sequence into one track and re-pairs note-ons with their note-offs; type 1
// writes each sequence as its own track. The old file is deleted first because FileOutputStream
// writes at the end of an existing file.
void WriteMidi (const juce::File& file, const std::vector<juce::MidiMessageSequence>& tracks, int type = 1)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (TicksPerBeat);

    if (type == 0)
    {
        juce::MidiMessageSequence merged;
        for (const auto& track : tracks)
            merged.addSequence (track, 0.0);
        merged.updateMatchedPairs();
        midi.addTrack (merged);
    }
    else
    {
        for (const auto& track : tracks)
            midi.addTrack (track);
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);
    // A failed ASSERT here returns from this helper only, not from the calling test.
    ASSERT_TRUE (midi.writeTo (stream, type));
}

// One note at 120 beats per minute, ending after the given number of beats.
void WriteSingleNote (const juce::File& file, int note, double beats, int pitchWheel = 8192)
{
    // At 480 ticks a beat and 120 beats a minute, one beat ends at tick 480, half a second, which
    // is 24000 samples at 48 kHz. A pitch-wheel value of 8192 is the centre position.
    auto track = NoteTrack (note, 0, (int) std::lround (beats * TicksPerBeat));
    track.addEvent (juce::MidiMessage::pitchWheel (1, pitchWheel), 0);
    track.sort();
    WriteMidi (file, { TempoTrack ({ { 0, 120.0 } }), track });
}

struct WavFile
{
    double SampleRate = 0.0;
    int Channels = 0;
    int BitsPerSample = 0;
    bool IsFloat = false;
    juce::AudioBuffer<float> Audio;
};

// An unreadable or missing file returns rate 0, zero channels and an empty buffer, so later checks
// on rate or length fail rather than crash. The true argument hands the released stream to the
// reader.
WavFile ReadWav (const juce::File& file)
{
    WavFile wav;
    juce::WavAudioFormat format;
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return wav;

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return wav;

    wav.SampleRate = reader->sampleRate;
    wav.Channels = (int) reader->numChannels;
    wav.BitsPerSample = (int) reader->bitsPerSample;
    wav.IsFloat = reader->usesFloatingPointData;
    wav.Audio.setSize (wav.Channels, (int) reader->lengthInSamples);
    reader->read (&wav.Audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return wav;
}

// The strongest frequency of the mono mix between two times, to a small fraction of a hertz.
double DominantFrequency (const WavFile& wav, double fromSeconds, double toSeconds)
{
    const auto from = (int) (fromSeconds * wav.SampleRate);
    // The window is cut to the samples left after from, so a window past the end shrinks. The mix
    // averages channels 0 and 1, so the WAV must have two channels.
    const auto length = juce::jmin ((int) ((toSeconds - fromSeconds) * wav.SampleRate), wav.Audio.getNumSamples() - from);
    std::vector<float> mix ((size_t) length);

    for (int i = 0; i < length; ++i)
        mix[(size_t) i] = 0.5f * (wav.Audio.getSample (0, from + i) + wav.Audio.getSample (1, from + i));

    return StrongestFrequency (mix, wav.SampleRate);
}

// Reads the plug-in's binary state as XML and maps each attribute of the root element to a number.
// An unreadable file gives an empty map, and a lookup with [] then gives 0 for any identifier.
std::map<juce::String, double> SavedParameters (const juce::File& stateFile)
{
    juce::MemoryBlock data;
    std::map<juce::String, double> values;
    stateFile.loadFileAsData (data);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            values[xml->getAttributeName (i)] = xml->getAttributeValue (i).getDoubleValue();

    return values;
}

// Folders are listed too, and the case-sensitive sort makes two listings compare equal only when
// they hold the same names.
juce::StringArray FilesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

// Each test gets its own temporary folder, created in SetUp and deleted with everything in it in
// TearDown.
class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::String (GORLAN_RENDER_EXE).isEmpty())
            GTEST_SKIP() << "gorlan-render is not part of this build";

        ASSERT_TRUE (juce::File (GORLAN_RENDER_EXE).existsAsFile()) << "gorlan-render is not built";
        ASSERT_TRUE (Folder.createDirectory());
    }

    void TearDown() override { Folder.deleteRecursively(); }

    juce::File File (const juce::String& name) const { return Folder.getChildFile (name); }

    RenderRun Render (const juce::StringArray& arguments) const { return RunRenderer (Folder, arguments); }

    // createTempFile only picks an unused name; SetUp's createDirectory is what makes it a folder.
    const juce::File Folder { juce::File::createTempFile ("gorlan-render-test") };
};

enum class PluginFormat { Vst3, Lv2 };

class RendererFormatTest : public RendererTest, public ::testing::WithParamInterface<PluginFormat>
{
protected:
    void SetUp() override
    {
        // The base SetUp may already have skipped; GTEST_SKIP returns only from that function, so
        // the bundle check still runs and skips as well.
        RendererTest::SetUp();

        if (! PluginsBuilt())
            GTEST_SKIP() << "the plug-in bundles are not built";
    }

    // The VST3 is what the renderer hosts when no --plugin is given.
    juce::StringArray WithPlugin (juce::StringArray arguments) const
    {
        // Only the LV2 case adds --plugin, so the VST3 case also checks that the default plug-in
        // is used.
        if (GetParam() == PluginFormat::Lv2)
            arguments.addArray ({ "--plugin", GORLAN_LV2_BUNDLE });

        return arguments;
    }

    RenderRun RenderWithPlugin (const juce::StringArray& arguments) const { return Render (WithPlugin (arguments)); }
};

// Gives the instantiated tests readable suffixes, VST3 and LV2, instead of parameter indices.
std::string FormatName (const ::testing::TestParamInfo<PluginFormat>& info)
{
    return info.param == PluginFormat::Vst3 ? "VST3" : "LV2";
}
} // namespace

// Tempo 120 for the first beat and 60 after it; the second note, on another track, ends at
// 0.5 + 1.0 s. Both file types give the same 1.5 s and play each note at its own time.
TEST_F (RendererTest, HonoursTempoMapAndMergesTracksOfBothFileTypes)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    for (const int type : { 0, 1 })
    {
        SCOPED_TRACE ("MIDI file type " + std::to_string (type));
        WriteMidi (File ("tempo.mid"), { TempoTrack ({ { 0, 120.0 }, { TicksPerBeat, 60.0 } }),
                                         NoteTrack (57, 0, TicksPerBeat),
                                         NoteTrack (69, TicksPerBeat, 2 * TicksPerBeat) }, type);

        // With the tail cut to 0, the length is the end of the last note: 66150 samples is 1.5 s
        // at 44100 Hz.
        const auto run = Render ({ "@tempo.mid", "-o", "@tempo.wav", "--rate", "44100", "--block", "256",
                                   "--max-tail", "0", "--set", "waveform=Sine1" });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;

        const auto wav = ReadWav (File ("tempo.wav"));
        EXPECT_EQ (wav.SampleRate, 44100.0);
        EXPECT_EQ (wav.Channels, 2);
        EXPECT_TRUE (wav.IsFloat);
        EXPECT_EQ (wav.BitsPerSample, 32);
        EXPECT_EQ (wav.Audio.getNumSamples(), 66150);
        // Key 57 sounds 220 Hz in the first half second and key 69 sounds 440 Hz in the next
        // second. The windows stay clear of the note boundaries, and each frequency must be within
        // 0.3 percent.
        EXPECT_NEAR (DominantFrequency (wav, 0.1, 0.45), 220.0, 220.0 * 0.003);
        EXPECT_NEAR (DominantFrequency (wav, 0.65, 1.45), 440.0, 440.0 * 0.003);
    }
}

TEST_F (RendererTest, WritesTheRequestedSampleFormat)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    WriteSingleNote (File ("note.mid"), 60, 1.0);
    const struct { const char* Bits; int ExpectedBits; bool IsFloat; } cases[] = {
        { "16", 16, false }, { "24", 24, false }, { "32", 32, true } };

    for (const auto& format : cases)
    {
        SCOPED_TRACE (format.Bits);
        const auto run = Render ({ "@note.mid", "-o", "@note.wav", "--bits", format.Bits, "--max-tail", "0" });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;

        const auto wav = ReadWav (File ("note.wav"));
        EXPECT_EQ (wav.BitsPerSample, format.ExpectedBits);
        EXPECT_EQ (wav.IsFloat, format.IsFloat);
        EXPECT_EQ (wav.SampleRate, 48000.0);
        // At the default 48 kHz rate, one beat at 120 beats a minute is 24000 samples, whatever
        // the bit depth. The peak check makes sure each format holds sound, not only a header.
        EXPECT_EQ (wav.Audio.getNumSamples(), 24000);
        EXPECT_GT (PeakLevelBetween (wav.Audio, 0, 24000), 0.01f);
    }
}

TEST_P (RendererFormatTest, NotesSoundAtTheirPitch)
{
    // At the wheel's extremes the pitch moves two semitones: 16383 gives 440 × 2^(2/12), about
    // 493.9 Hz, and 0 gives about 392.0 Hz.
    const struct { int Note; int PitchWheel; double Hertz; } cases[] = {
        { 45, 8192, 110.0 }, { 69, 8192, 440.0 }, { 81, 8192, 880.0 },
        { 69, 16383, 440.0 * std::pow (2.0, 2.0 / 12.0) }, { 69, 0, 440.0 * std::pow (2.0, -2.0 / 12.0) } };

    for (const auto& note : cases)
    {
        SCOPED_TRACE ("note " + std::to_string (note.Note) + ", wheel " + std::to_string (note.PitchWheel));
        WriteSingleNote (File ("pitch.mid"), note.Note, 2.0, note.PitchWheel);

        const auto run = RenderWithPlugin ({ "@pitch.mid", "-o", "@pitch.wav", "--max-tail", "0",
                                             "--set", "waveform=0.4444", "--set", "cutoff=1", "--set", "chord=0.05" });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;

        const auto wav = ReadWav (File ("pitch.wav"));
        ASSERT_EQ (wav.Audio.getNumSamples(), 48000);
        EXPECT_NEAR (DominantFrequency (wav, 0.2, 0.9), note.Hertz, note.Hertz * 0.003);
    }
}

// Frequencies of successive cycles of the left channel, from interpolated upward zero crossings.
std::vector<double> CycleFrequencies (const WavFile& wav, double fromSeconds, double toSeconds)
{
    // The range starts one sample early, so an upward crossing at the first sample of the window
    // has a sample before it to interpolate from.
    const auto from = (int) (fromSeconds * wav.SampleRate) - 1, to = (int) (toSeconds * wav.SampleRate);
    return CycleFrequencies (wav.Audio.getReadPointer (0, from), to - from, wav.SampleRate);
}

// The modulation wheel reaches the plug-in (a VST3 host sends it through parameters) and
// its vibrato bends the default saw by about two percent.
TEST_P (RendererFormatTest, ModulationWheelBringsVibrato)
{
    for (const int wheel : { 0, 127 })
    {
        SCOPED_TRACE ("wheel " + std::to_string (wheel));
        auto track = NoteTrack (57, 0, 2 * TicksPerBeat);
        // The wheel moves at tick 96, 0.1 s, before the measured window starts at 0.2 s.
        track.addEvent (juce::MidiMessage::controllerEvent (1, 1, wheel), TicksPerBeat / 5);
        track.sort();
        WriteMidi (File ("wheel.mid"), { TempoTrack ({ { 0, 120.0 } }), track });

        const auto run = RenderWithPlugin ({ "@wheel.mid", "-o", "@wheel.wav", "--max-tail", "0", "--set", "cutoff=0.1" });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;

        const auto frequencies = CycleFrequencies (ReadWav (File ("wheel.wav")), 0.2, 0.95);
        ASSERT_FALSE (frequencies.empty());
        const auto [lowest, highest] = std::minmax_element (frequencies.begin(), frequencies.end());
        EXPECT_NEAR (*lowest, 220.0, 0.5);
        // With the wheel up, the highest cycle reaches about 224.4 Hz, 2 percent above 220; the
        // lowest stays at 220 in both cases.
        EXPECT_NEAR (*highest, wheel == 0 ? 220.0 : 224.4, 0.5);
    }
}

// The tail runs on after the last note until the output has died away to -120 dBFS,
// unless --max-tail cuts it shorter.
TEST_P (RendererFormatTest, RendersTheReleaseTailUntilSilence)
{
    WriteSingleNote (File ("tail.mid"), 57, 1.0);
    // The note ends after one beat, at 24000 samples at 48 kHz.
    const int noteEnd = 24000;

    const auto run = RenderWithPlugin ({ "@tail.mid", "-o", "@tail.wav" });
    ASSERT_EQ (run.ExitCode, 0) << run.Output;
    const auto wav = ReadWav (File ("tail.wav"));
    const int length = wav.Audio.getNumSamples();
    ASSERT_GT (length, noteEnd + 480);
    EXPECT_LT (length, noteEnd + 30 * 48000);
    EXPECT_GT (PeakLevelBetween (wav.Audio, noteEnd, noteEnd + 480), 1.0e-3f) << "the release is heard";
    // The last 48 samples are one millisecond at 48 kHz. 3.2e-6 is 20 log10(3.2e-6), about -110
    // dBFS.
    EXPECT_LT (PeakLevelBetween (wav.Audio, length - 48, length), 3.2e-6f) << "the last millisecond is below -110 dBFS";

    const auto cut = RenderWithPlugin ({ "@tail.mid", "-o", "@cut.wav", "--max-tail", "0.005" });
    ASSERT_EQ (cut.ExitCode, 0) << cut.Output;
    // A cap of 0.005 s adds exactly 240 samples at 48 kHz after the note's end.
    EXPECT_EQ (ReadWav (File ("cut.wav")).Audio.getNumSamples(), noteEnd + 240);
}

TEST_P (RendererFormatTest, SetsParametersAndSavesTheState)
{
    WriteSingleNote (File ("set.mid"), 57, 0.5);
    // Only the VST3 shows value texts, so the LV2 case sets the same values as host numbers.
    const auto textsShown = GetParam() == PluginFormat::Vst3;
    const auto run = RenderWithPlugin ({ "@set.mid", "-o", "@set.wav", "--max-tail", "0", "--save-state", "@state.bin",
                                         "--set", "cutoff=0.6", "--set", "tuning=0",
                                         "--set", textsShown ? "chord=Fat Moog" : "chord=0.6316",
                                         "--set", textsShown ? "waveform=sine1" : "waveform=0.4444",
                                         "--set", textsShown ? "volume=-6 dB" : "volume=0.4",
                                         "--set", textsShown ? "length=2.0 s" : "length=0.8" });
    ASSERT_EQ (run.ExitCode, 0) << run.Output;

    auto saved = SavedParameters (File ("state.bin"));
    EXPECT_NEAR (saved["cutoff"], 0.6, 5.0e-5);
    EXPECT_NEAR (saved["tuning"], 0.0, 5.0e-5);
    // Steps are checked by rounding: chord × 19 = 12 and waveform × 9 = 4. For example, 0.6316 ×
    // 19 = 12.0.
    EXPECT_EQ (std::lround (saved["chord"] * 19.0), 12);
    EXPECT_EQ (std::lround (saved["waveform"] * 9.0), 4);

    if (textsShown)
    {
        // The volume law this assumes is dB = 20 log10(8v³); the default v = 0.5 gives 8 × 0.125 =
        // 1, which is 0 dB. The length law gives 0.03 × (5 / 0.03)^1 = 5.0 s at v = 1, the listed
        // default.
        EXPECT_NEAR (20.0 * std::log10 (8.0 * std::pow (saved["volume"], 3.0)), -6.0, 0.05);
        EXPECT_NEAR (0.03 * std::pow (5.0 / 0.03, saved["length"]), 2.0, 0.01);
    }
    else
    {
        // JUCE's LV2 hosting sees no value texts, so a text cannot be matched there.
        const auto text = RenderWithPlugin ({ "@set.mid", "-o", "@text.wav", "--set", "chord=Fat Moog" });
        EXPECT_NE (text.ExitCode, 0);
        EXPECT_TRUE (text.Output.contains ("'chord' shows no value texts")) << text.Output;
        EXPECT_FALSE (File ("text.wav").exists());
    }

    // The saved blob loads back and is saved again with the same values.
    const auto reload = RenderWithPlugin ({ "@set.mid", "-o", "@again.wav", "--max-tail", "0",
                                            "--state", "@state.bin", "--save-state", "@again.bin" });
    ASSERT_EQ (reload.ExitCode, 0) << reload.Output;
    auto again = SavedParameters (File ("again.bin"));

    // All nine identifiers are compared after the reload, not only the ones set, so a state that
    // drifts on load and save fails.
    for (const auto* identifier : { "volume", "cutoff", "reso", "decay", "length", "pwidth", "waveform", "chord", "tuning" })
        EXPECT_NEAR (again[identifier], saved[identifier], 5.0e-5) << identifier;
}

TEST_P (RendererFormatTest, LoadsASettingsDocument)
{
    WriteSingleNote (File ("doc.mid"), 57, 0.5);
    File ("settings.xml").replaceWithText ("<?xml version=\"1.0\"?>\n"
                                           "<settings cutoff=\"0.25\" reso=\"0.7\" chord=\"0.0\" waveform=\"0.3333\"/>\n");

    const auto run = RenderWithPlugin ({ "@doc.mid", "-o", "@doc.wav", "--max-tail", "0",
                                         "--state", "@settings.xml", "--save-state", "@doc.bin" });
    ASSERT_EQ (run.ExitCode, 0) << run.Output;

    auto saved = SavedParameters (File ("doc.bin"));
    EXPECT_NEAR (saved["cutoff"], 0.25, 5.0e-5);
    EXPECT_NEAR (saved["reso"], 0.7, 5.0e-5);
    EXPECT_NEAR (saved["chord"], 0.0, 5.0e-5);
    EXPECT_NEAR (saved["waveform"], 0.3333, 5.0e-5);
    // The document names four parameters; the state saved after loading it keeps the other five at
    // their defaults, and volume checks one of them.
    EXPECT_NEAR (saved["volume"], 0.5, 5.0e-5) << "a parameter the document leaves out keeps its default";
}

// The help and --list name the parameters as the hosted plug-in does, in its own order.
TEST_P (RendererFormatTest, HelpAndListNameThePluginsParameters)
{
    const juce::StringArray identifiers { "volume", "cutoff", "reso", "decay", "length",
                                          "pwidth", "waveform", "chord", "tuning" };
    const auto help = RenderWithPlugin ({ "--help" });
    ASSERT_EQ (help.ExitCode, 0) << help.Output;
    // The help must name the identifiers joined by ", " on a line of their own, in the plug-in's
    // order.
    EXPECT_TRUE (help.Output.contains ("\nIdentifiers: " + identifiers.joinIntoString (", ") + ".\n")) << help.Output;

    const auto list = RenderWithPlugin ({ "--list" });
    ASSERT_EQ (list.ExitCode, 0) << list.Output;
    const auto lines = juce::StringArray::fromLines (list.Output.trimEnd());
    ASSERT_EQ (lines.size(), identifiers.size()) << list.Output;

    for (int i = 0; i < identifiers.size(); ++i)
        EXPECT_EQ (lines[i].upToFirstOccurrenceOf (" ", false, false), identifiers[i]) << list.Output;
}

TEST_F (RendererTest, HelpWithoutAPluginPointsToTheList)
{
    // --help still succeeds when the plug-in cannot load, and points to --list instead of the
    // identifiers.
    const auto help = Render ({ "--help", "--plugin", "@missing.vst3" });
    ASSERT_EQ (help.ExitCode, 0) << help.Output;
    EXPECT_TRUE (help.Output.contains ("\nIdentifiers: --list shows them, from a plug-in that loads.\n")) << help.Output;
}

TEST_P (RendererFormatTest, DrawsAPicture)
{
    WriteSingleNote (File ("picture.mid"), 45, 2.0);
    const auto run = RenderWithPlugin ({ "@picture.mid", "-o", "@picture.wav", "--png", "@picture.png", "--max-tail", "0" });
    ASSERT_EQ (run.ExitCode, 0) << run.Output;

    const auto image = juce::ImageFileFormat::loadFrom (File ("picture.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 640);

    std::set<juce::uint32> colours;
    // Every seventh pixel in each direction is sampled, about 15000 points; more than 50 distinct
    // colours rule out a blank or flat image.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 50u) << "a spectrogram has many shades";
}

// A note at time t starts at sample t·rate of the WAV, within a sample, at every rate: the
// instrument's sound leaves it exactly the latency it reports after the note, and the renderer
// takes that latency off. A centred square through the open filter at a low key (a half period
// of 30 ms) is at full level from its first sample, so the attack's linear rise, extended back to
// zero, shows where the note begins; before it there is nothing but the down filters' faint
// ringing ahead. A note at time 0 then starts the WAV from silence.
TEST_P (RendererFormatTest, NotesStartOnTheirTime)
{
    constexpr int Key = 12; // 16.35 Hz
    const int noteTicks[] = { 240, 491, 746 }; // a quarter, a half and three quarters of a second, off block boundaries
    WriteMidi (File ("zero.mid"), { TempoTrack ({ { 0, 120.0 } }), NoteTrack (Key, 0, 240) });

    for (const int rate : { 44100, 48000, 96000 })
    {
        SCOPED_TRACE (rate);
        int measured = 0;

        for (const auto tick : noteTicks)
        {
            SCOPED_TRACE ("note at tick " + std::to_string (tick));
            WriteMidi (File ("time.mid"), { TempoTrack ({ { 0, 120.0 } }), NoteTrack (Key, tick, tick + 240) });
            const auto run = RenderWithPlugin ({ "@time.mid", "-o", "@time.wav", "--rate", juce::String (rate), "--max-tail", "0",
                                                 "--set", "waveform=0.2222", "--set", "cutoff=1", "--set", "reso=0" });
            ASSERT_EQ (run.ExitCode, 0) << run.Output;
            const auto wav = ReadWav (File ("time.wav"));
            // At 960 ticks a second, tick 240 lands at 0.25 s, 12000 samples at 48 kHz; ticks 491
            // and 746 give starts that fall between samples at some rates.
            const double start = tick / (2.0 * TicksPerBeat) * rate;
            const auto* samples = wav.Audio.getReadPointer (0);

            // The check stops one sample before the note, so the faint ringing just ahead of it is
            // allowed.
            EXPECT_LT (PeakLevelBetween (wav.Audio, 0, (int) start - 1), 1.0e-4f) << "sound before the note";

            // The line through the attack's first dozen samples, and where it crosses zero.
            const int from = (int) std::ceil (start) + 2, count = 12;
            double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
            bool oneSign = true;
            for (int i = from; i < from + count; ++i)
            {
                // Every fitted sample must share the sign of the first; the fit uses absolute
                // values, which only form a line if no edge falls inside.
                oneSign = oneSign && (samples[i] > 0.0f) == (samples[from] > 0.0f);
                const double y = std::abs (samples[i]);
                sumX += i; sumY += y; sumXY += i * y; sumXX += (double) i * i;
            }

            if (! oneSign)
                continue; // the square changed sign there: its random phase put an edge in the way

            const double slope = (count * sumXY - sumX * sumY) / (count * sumXX - sumX * sumX);
            // The least-squares line is y = a + slope × x, with a = (sumY - slope × sumX) / count;
            // it reaches zero at x = -a / slope, which must lie within one sample of start.
            const double onset = (sumY - slope * sumX) / count / -slope;
            EXPECT_NEAR (onset, start, 1.0);
            ++measured;
        }

        // At least two of the three notes must give a usable fit at each rate; one may be skipped
        // for an edge.
        EXPECT_GE (measured, 2);

        const auto atZero = RenderWithPlugin ({ "@zero.mid", "-o", "@zero.wav", "--rate", juce::String (rate), "--max-tail", "0" });
        ASSERT_EQ (atZero.ExitCode, 0) << atZero.Output;
        const auto zero = ReadWav (File ("zero.wav"));
        // The first sample of a note at time 0 must be close to silence, while the first 20 ms,
        // rate / 50 samples, must already hold sound.
        EXPECT_LT (std::abs (zero.Audio.getSample (0, 0)), 1.0e-4f) << "the WAV must start from silence, not a click";
        EXPECT_GT (PeakLevelBetween (zero.Audio, 0, rate / 50), 0.001f) << "the note sounds from the start";
    }
}

INSTANTIATE_TEST_SUITE_P (Renderer, RendererFormatTest, ::testing::Values (PluginFormat::Vst3, PluginFormat::Lv2), FormatName);

// JUCE's LV2 hosting scans ~/.lv2 and the system's LV2 folders (/usr/lib/lv2, where the package
// installs the plug-in); a copy of the plug-in installed there must not hide the bundle asked
// for. The copies here (in ~/.lv2, and in a folder LV2_PATH names, standing in for the system's)
// have the same URI and a module that cannot load: the render works only if it hosts the bundle
// named with --plugin.
TEST_F (RendererTest, LoadsTheLv2BundleAskedForWithACopyInstalled)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    const juce::File bundle (GORLAN_LV2_BUNDLE);
    const auto home = File ("home"), searched = File ("lv2");

    for (const auto& installed : { home.getChildFile (".lv2"), searched })
    {
        const auto copy = installed.getChildFile (bundle.getFileName());
        ASSERT_TRUE (bundle.copyDirectoryTo (copy));

        // Each copied module is overwritten with text, so a copy found instead of the named bundle
        // fails to load and the render exits non-zero.
        for (const auto& module : copy.findChildFiles (juce::File::findFiles, false, "*.so"))
            ASSERT_TRUE (module.replaceWithText ("not a shared object"));
    }

    WriteSingleNote (File ("note.mid"), 57, 0.5);

    RenderRun run;
    {
        // The block limits the changed home folder and LV2_PATH to this one render.
        const ScopedHome installedCopy (home);
        const ScopedEnvironmentVariable searchPath ("LV2_PATH", searched.getFullPathName().toRawUTF8());
        run = Render ({ "@note.mid", "-o", "@note.wav", "--max-tail", "0", "--plugin", bundle.getFullPathName() });
    }

    ASSERT_EQ (run.ExitCode, 0) << run.Output;
    const auto wav = ReadWav (File ("note.wav"));
    // 12000 samples is the half beat, 0.25 s at 48 kHz; only a loaded, working plug-in gives the
    // peak above 0.01.
    EXPECT_EQ (wav.Audio.getNumSamples(), 12000);
    EXPECT_GT (PeakLevel (wav.Audio), 0.01f);
}

// Each failure is one line naming the problem, a non-zero exit, and no output file.
TEST_F (RendererTest, FailuresLeaveNoOutputBehind)
{
    WriteSingleNote (File ("good.mid"), 57, 0.5);
    File ("garbage.mid").replaceWithText ("this is not MIDI");
    WriteMidi (File ("silent.mid"), { TempoTrack ({ { 0, 120.0 } }) });
    File ("garbage.state").replaceWithText ("\x01\x02 not a state");
    File ("other.xml").replaceWithText ("<preset cutoff=\"0.5\"/>");
    ASSERT_TRUE (File ("folder.mid").createDirectory());

    // States held to what the plug-in writes: every parameter a number from 0 to 1, named as it is.
    const std::pair<const char*, const char*> documents[] = {
        { "units.xml", "<settings cutoff=\"2 kHz\"/>" },          { "name.xml", "<settings chord=\"Fat Moog\"/>" },
        { "abc.xml", "<settings pwidth=\"abc\"/>" },              { "inf.xml", "<settings decay=\"inf\"/>" },
        { "nan.xml", "<settings volume=\"nan\"/>" },              { "above.xml", "<settings volume=\"1.5\"/>" },
        { "empty.xml", "<settings volume=\"\"/>" },               { "upper.xml", "<settings Volume=\"0.8\"/>" },
        { "typo.xml", "<settings cutof=\"0.2\"/>" },              { "child.xml", "<settings><volume>0.5</volume></settings>" },
        { "silent.xml", "<settings volume=\"0\"/>" },
    };
    for (const auto& [name, text] : documents)
        File (name).replaceWithText (text);

    const std::string settingsText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings volume=\"0.5000\"/>");
    // The size field is set far beyond the text the blob holds, while the file keeps only the text
    // and nine more bytes, so the field disagrees with the file's length.
    File ("long.state").replaceWithData (SavedStateBlob (settingsText, SavedStateMarker, 0x7fffffff - (int) settingsText.size()).getData(),
                                         settingsText.size() + 9);
    File ("short.state").replaceWithData (SavedStateBlob (settingsText, SavedStateMarker, -1).getData(), settingsText.size() + 9);
    // 70000 copies of a 16-byte comment make 1120000 bytes, past the 1 MB, 1048576-byte, limit for
    // state files.
    File ("huge.state").replaceWithText (juce::String::repeatedString ("<!-- padding -->", 70000) + "<settings/>");
    // 17 MB of zero bytes passes the 16 MB limit for MIDI input, so the size is refused before the
    // content is read.
    File ("huge.mid").replaceWithData (std::string (17 * 1024 * 1024, '\0').data(), 17 * 1024 * 1024);

    const struct { juce::StringArray Arguments; const char* Message; bool NeedsPlugin; } cases[] = {
        { { "@missing.mid" }, "cannot read MIDI file", false },
        { { "@garbage.mid" }, "not a Standard MIDI File", false },
        { { "@silent.mid" }, "has no notes", false },
        { { "@good.mid", "--rate", "10" }, "--rate expects a number from 8000 to 384000", false },
        { { "@good.mid", "--bits", "8" }, "--bits expects 16, 24 or 32", false },
        { { "@good.mid", "--frobnicate" }, "unknown option '--frobnicate'", false },
        { { "@good.mid", "--set", "cutoff" }, "--set expects ID=VALUE", false },
        { { "@good.mid", "-o", "@no-such-folder/out.wav" }, "the folder does not exist", false },
        { { "@good.mid", "--plugin", "@missing.vst3" }, "plug-in not found", false },
        { { "@good.mid", "--plugin", "@good.mid" }, "is not a VST3 or LV2 bundle", false },
        { { "@good.mid", "--set", "bogus=0.5" }, "unknown parameter 'bogus'", true },
        { { "@good.mid", "--set", "cutoff=loud" }, "'cutoff' cannot be 'loud'", true },
        { { "@good.mid", "--set", "cutoff=50 kHz" }, "'cutoff' cannot be '50 kHz'", true },
        { { "@good.mid", "--set", "chord=Fat Mog" }, "'chord' cannot be 'Fat Mog'", true },
        { { "@good.mid", "--state", "@missing.state" }, "cannot read state file", true },
        { { "@good.mid", "--state", "@garbage.state" }, "neither a state blob nor an XML document", true },
        { { "@good.mid", "--state", "@other.xml" }, "not a <settings> state", true },

        // Inputs the system cannot read name its reason; inputs beyond the stated limits are refused.
        { { "@missing.mid" }, "missing.mid': no such file or directory", false },
        { { "@folder.mid" }, "folder.mid': it is a folder", false },
        { { "@huge.mid" }, "holds more than 16 MB, the most gorlan-render reads (see --help)", false },
        { { "@good.mid", "--state", "@huge.state" }, "holds more than 1 MB, the most gorlan-render reads", false },

        // One rule for values: a bare number is the host value 0 … 1; anything else carries its unit or name.
        { { "@good.mid", "--set", "volume=2" }, "--set volume=2: a bare number is the host value, from 0 to 1", true },
        { { "@good.mid", "--set", "volume=1.0001" }, "--set volume=1.0001: a bare number is the host value", true },
        { { "@good.mid", "--set", "reso=2" }, "--set reso=2: a bare number is the host value", true },
        { { "@good.mid", "--set", "tuning=2" }, "--set tuning=2: a bare number is the host value", true },
        { { "@good.mid", "--set", "volume=-6" }, "e.g. volume=\"+0.0 dB\"", true },
        { { "@good.mid", "--set", "volume=nan" }, "'volume' cannot be 'nan'", true },
        { { "@good.mid", "--set", "volume=0x0.8" }, "'volume' cannot be '0x0.8'", true },
        { { "@good.mid", "--set", "cutoff=2 kWh" }, "'cutoff' cannot be '2 kWh'", true },

        // States: refused before the plug-in is loaded, naming the attribute.
        { { "@good.mid", "--state", "@units.xml" }, "cutoff=\"2 kHz\" is not a value the state can hold", false },
        { { "@good.mid", "--state", "@name.xml" }, "chord=\"Fat Moog\" is not a value the state can hold", false },
        { { "@good.mid", "--state", "@abc.xml" }, "pwidth=\"abc\" is not a value", false },
        { { "@good.mid", "--state", "@inf.xml" }, "decay=\"inf\" is not a value", false },
        { { "@good.mid", "--state", "@nan.xml" }, "volume=\"nan\" is not a value", false },
        { { "@good.mid", "--state", "@above.xml" }, "volume=\"1.5\" is not a value", false },
        { { "@good.mid", "--state", "@empty.xml" }, "volume=\"\" is not a value", false },
        { { "@good.mid", "--state", "@upper.xml" }, "attribute 'Volume' is not a parameter; the identifiers are lower case", false },
        { { "@good.mid", "--state", "@typo.xml" }, "attribute 'cutof' is not one of the plug-in's settings", false },
        { { "@good.mid", "--state", "@child.xml" }, "holds its values as attributes, not as <volume> elements", false },
        { { "@good.mid", "--state", "@long.state" }, "whose size field (2147483647 bytes of text) disagrees with its length", false },
        { { "@good.mid", "--state", "@short.state" }, "disagrees with its length", false },

        // A render that would be silent is no success.
        { { "@good.mid", "--set", "volume=0" }, "the render is silent: the volume is OFF", true },
        { { "@good.mid", "--state", "@silent.xml" }, "the render is silent: the volume is OFF", true },

        // Standard streams only where an option says so.
        { { "@good.mid", "--png", "-" }, "--png takes a file, not standard output (./- names a file called -)", false },
        { { "@good.mid", "--save-state", "-" }, "--save-state takes a file, not standard output", false },
        { { "@good.mid", "--state", "-" }, "--state takes a file, not standard input", false },
    };

    // The folder is listed once, before any run; every case must leave exactly these names.
    const auto inputs = FilesIn (Folder);

    for (const auto& failure : cases)
    {
        // Cases that must load the plug-in to give their message are skipped when the bundles are
        // missing.
        if (failure.NeedsPlugin && ! PluginsBuilt())
            continue;

        SCOPED_TRACE (failure.Arguments.joinIntoString (" "));
        auto arguments = failure.Arguments;
        // Cases without -o are given a WAV, a picture and a state to write, so a run that got
        // through would leave new files that the listing check catches.
        if (! arguments.contains ("-o"))
            arguments.addArray ({ "-o", "@out.wav", "--png", "@out.png", "--save-state", "@out.state" });

        ExpectOneLineFailure (Render (arguments), "gorlan-render: ", failure.Message);
        // The listing after each refused run must match the one taken before all of them.
        EXPECT_EQ (FilesIn (Folder), inputs);
    }
}

// One rule for values: a bare number is always the host value from 0 to 1 (so "1" is the top of
// every range, "0" the bottom), and a value as the parameter shows it carries its unit or name.
// --list shows what each --set became.
TEST_F (RendererTest, ABareNumberIsTheHostValueAndAnythingElseCarriesItsUnit)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    // Each case pairs a --set with the host value --list must show and the text the line ends
    // with. For example, -6 dB becomes 0.3969, since 8 × 0.3969³ ≈ 0.500 and 20 log10(0.5) ≈ -6.0,
    // and +2 % tuning becomes 0.51, one hundredth above the 0 % middle.
    const struct { const char* Set; const char* Identifier; double Value; const char* Shown; } cases[] = {
        { "volume=0 dB", "volume", 0.5, "+0.0 dB" },       { "volume=-6dB", "volume", 0.3969, "-6.0 dB" },
        { "volume=1", "volume", 1.0, "+18.1 dB" },          { "volume=0.5", "volume", 0.5, "+0.0 dB" },
        { "reso=2 %", "reso", 0.02, "2 %" },                { "reso=1", "reso", 1.0, "100 %" },
        { "tuning=+2 %", "tuning", 0.51, "+2 %" },          { "tuning=1", "tuning", 1.0, "+100 %" },
        { "cutoff=2 kHz", "cutoff", 0.6667, "2.0 kHz" },    { "cutoff=0", "cutoff", 0.0, "20.0 Hz" },
        { "decay=200 ms", "decay", 0.541, "0.20 s" },       { "chord=Fat Moog", "chord", 0.6316, "Fat Moog" },
        { "waveform=square", "waveform", 0.2222, "Square" }, { "pwidth=1e-1", "pwidth", 0.1, "10 %" },
    };

    for (const auto& value : cases)
    {
        SCOPED_TRACE (value.Set);
        const auto run = Render ({ "--list", "--set", value.Set });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;

        // The line is picked by the identifier's index in the plug-in's order, so the test assumes
        // --list prints one line per parameter in that order.
        const auto line = juce::StringArray::fromLines (run.Output)[juce::StringArray { "volume", "cutoff", "reso", "decay", "length",
                                                                                         "pwidth", "waveform", "chord", "tuning" }
                                                                         .indexOf (value.Identifier)];
        auto fields = juce::StringArray::fromTokens (line, true);
        fields.removeEmptyStrings();
        ASSERT_GE (fields.size(), 3) << line;
        // Splitting on whitespace with quotes kept together puts the host value in the third
        // field; 6e-4 allows for values given to four places.
        EXPECT_NEAR (fields[2].getDoubleValue(), value.Value, 6.0e-4) << line;
        EXPECT_TRUE (line.trimEnd().endsWith (value.Shown)) << line;
    }
}

// Notes at 0.3 s and 1.7 s fall inside 2048-sample blocks (at offsets 64 and 1728): they must
// start where they were played, as with small blocks. A centred square through the open filter
// is at its full level from the first sample whatever its (random) start phase, so the onset
// is where the 3 ms attack first reaches -40 dBFS, far above anything that rings ahead through
// the oversampler's filters.
TEST_F (RendererTest, NoteOnsetsDoNotDependOnTheBlockSize)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    // Key 69 starts at tick 288 (0.3 s) and key 76 at tick 1632 (1.7 s); both notes end on the
    // next beat.
    WriteMidi (File ("two.mid"), { TempoTrack ({ { 0, 120.0 } }),
                                   NoteTrack (69, (int) (0.6 * TicksPerBeat), TicksPerBeat),
                                   NoteTrack (76, (int) (3.4 * TicksPerBeat), 4 * TicksPerBeat) });

    const auto onsetsWithBlock = [this] (const char* block)
    {
        const auto run = Render ({ "@two.mid", "-o", "@two.wav", "--block", block, "--max-tail", "0",
                                   "--set", "waveform=Square", "--set", "cutoff=1" });
        EXPECT_EQ (run.ExitCode, 0) << run.Output;
        const auto wav = ReadWav (File ("two.wav"));
        std::vector<int> onsets;
        // Each search finds the first sample louder than 1e-2 from its start time; starting the
        // second at 1.2 s skips the first note.
        for (const double from : { 0.0, 1.2 })
            for (int i = (int) (from * wav.SampleRate); i < wav.Audio.getNumSamples(); ++i)
                if (std::abs (wav.Audio.getSample (0, i)) > 1.0e-2f)
                {
                    onsets.push_back (i);
                    break;
                }
        return onsets;
    };

    const auto small = onsetsWithBlock ("64");
    const auto large = onsetsWithBlock ("2048");
    ASSERT_EQ (small.size(), 2u);
    ASSERT_EQ (large.size(), 2u);
    EXPECT_NEAR (small[0], 0.3 * 48000, 100);
    EXPECT_NEAR (small[1], 1.7 * 48000, 100);
    // Large blocks may shift an onset by at most four samples from the small-block render.
    EXPECT_NEAR (large[0], small[0], 4);
    EXPECT_NEAR (large[1], small[1], 4);
}

// The demo phrase shows a bass line, chords and both wheels.
TEST_F (RendererTest, WritesTheDemoPhrase)
{
    const auto run = Render ({ "--write-demo-midi", "@demo.mid" });
    ASSERT_EQ (run.ExitCode, 0) << run.Output;

    juce::FileInputStream stream (File ("demo.mid"));
    juce::MidiFile midi;
    int type = -1;
    ASSERT_TRUE (midi.readFrom (stream, true, &type));
    EXPECT_EQ (type, 1);
    // Timestamps are turned into seconds, so getLastTimestamp can be compared with 5 s.
    midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence all;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        all.addSequence (*midi.getTrack (t), 0.0);
    // Tracks are merged so that note-ons and note-offs of every track count toward one running
    // total of held notes.
    all.updateMatchedPairs();

    int lowNotes = 0, pitchWheels = 0, modWheels = 0, mostHeld = 0, held = 0;
    for (const auto* holder : all)
    {
        const auto& message = holder->message;
        lowNotes += message.isNoteOn() && message.getNoteNumber() < 48 ? 1 : 0;
        pitchWheels += message.isPitchWheel() && message.getPitchWheelValue() != 8192 ? 1 : 0;
        modWheels += message.isControllerOfType (1) && message.getControllerValue() > 0 ? 1 : 0;
        // Each note-on adds one and each note-off takes one away; mostHeld keeps the peak, and at
        // least four means a chord sounds while other notes are held.
        held += message.isNoteOn() ? 1 : message.isNoteOff() ? -1 : 0;
        mostHeld = juce::jmax (mostHeld, held);
    }

    EXPECT_GE (lowNotes, 16) << "bass line";
    EXPECT_GE (mostHeld, 4) << "chords over the bass";
    EXPECT_GT (pitchWheels, 10);
    EXPECT_GT (modWheels, 10);
    EXPECT_GT (midi.getLastTimestamp(), 5.0);
}

//==============================================================================
// Files made byte by byte: what the MIDI file rules allow must render, what they do not
// must be refused with a reason, and a file that makes no sound must not pass as a render.
namespace
{
using namespace midibytes;

// One note of key 69 from tick 0 to tick 480: half a second at the default 120 beats a minute.
const std::string HalfSecondNote = Track ({ { 0, NoteOn (69) }, { 480, NoteOff (69) } });

void WriteBytes (const juce::File& file, const std::string& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
}

enum class Sound { None, Present, SilentFirstHalf, InSecondHalf, OnlyA440, InBothHalves };

struct MidiCase
{
    const char* Name;
    std::string Bytes;
    juce::StringArray Options;
    // A null pointer means the file must render; otherwise the text must appear in the one-line
    // refusal.
    const char* Failure;  // nullptr: must render
    int Samples;          // -1: not checked
    Sound Heard;
};

void CheckSound (const juce::AudioBuffer<float>& audio, Sound sound)
{
    const int length = audio.getNumSamples();

    switch (sound)
    {
        // None demands an exact zero peak, so even faint ringing fails a case that must stay
        // silent.
        case Sound::None:            EXPECT_EQ (PeakLevel (audio), 0.0f); break;
        case Sound::Present:         EXPECT_GT (PeakLevel (audio), 0.01f); break;
        // The first note has zero length, so the first 23000 samples, just under half a second,
        // must stay silent and the note at tick 480 must be heard from 25000 on.
        case Sound::SilentFirstHalf: EXPECT_LT (PeakLevelBetween (audio, 0, 23000), 1.0e-4f) << "the zero-length note held";
                                     EXPECT_GT (PeakLevelBetween (audio, 25000, length), 0.01f); break;
        case Sound::InSecondHalf:    EXPECT_GT (PeakLevelBetween (audio, 30000, 47000), 0.01f) << "the second note was cut"; break;
        case Sound::InBothHalves:    EXPECT_GT (PeakLevelBetween (audio, 2000, 22000), 0.01f) << "the first note is missing";
                                     EXPECT_GT (PeakLevelBetween (audio, 26000, 46000), 0.01f) << "the second note is missing"; break;
        // The mix takes channel 0 from sample 2000 up to at most sample 20000, inside the
        // half-second note, so one stray note of another key would shift the strongest frequency
        // or raise the level.
        case Sound::OnlyA440:
        {
            // One note of key 69 at the level one note has: no stray note from misread bytes.
            std::vector<float> mix ((size_t) juce::jmin (length, 20000) - 2000);
            for (size_t i = 0; i < mix.size(); ++i)
                mix[i] = audio.getSample (0, 2000 + (int) i);
            EXPECT_NEAR (StrongestFrequency (mix, 48000.0), 440.0, 440.0 * 0.01);
            EXPECT_GT (PeakLevel (audio), 0.01f);
            EXPECT_LT (PeakLevel (audio), 0.7f) << "louder than one note";
            break;
        }
    }
}
} // namespace

TEST_F (RendererTest, ReadsEveryValidMidiFileAndRefusesTheRest)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    const auto oneTrack = Header (1, 1, 480);
    // Each case gives a name, the file's bytes, extra options, the expected refusal (or null), the
    // expected length (or -1) and the sound check. For example, 25 frames of 40 ticks make 1000
    // ticks a second, so 500 ticks last 0.5 s, 24000 samples. 4 × 3600 × 960 ticks is four hours
    // at 960 ticks a second. The 11185 s in a later message is 2³² bytes over 48000 × 2 channels ×
    // 4 bytes, and at 8000 Hz in 16 bits the same limit is about 37 hours, still short of forty.
    const MidiCase cases[] = {
        { "unknown chunk before the tracks", Header (0, 1, 480) + Chunk ("XFIH", std::string ("abc\0", 4)) + HalfSecondNote,
          {}, nullptr, 24000, Sound::Present },
        { "unknown chunk after the tracks", oneTrack + HalfSecondNote + Chunk ("Junk", std::string (10, '\x7f')),
          {}, nullptr, 24000, Sound::Present },
        { "header longer than six bytes", Header (1, 1, 480, std::string (4, '\0')) + HalfSecondNote,
          {}, nullptr, 24000, Sound::Present },
        { "RIFF container (RMID)", RiffWrapped (oneTrack + HalfSecondNote), {}, nullptr, 24000, Sound::Present },
        { "SMPTE time: 25 frames of 40 ticks a second, note of 500 ticks", Header (1, 1, 0xe728)
              + Track ({ { 0, NoteOn (69) }, { 500, NoteOff (69) } }), {}, nullptr, 24000, Sound::Present },
        { "time division 0", Header (1, 1, 0) + HalfSecondNote, {}, "time division (0)", -1, Sound::None },
        { "track chunk cut short", oneTrack + HalfSecondNote.substr (0, HalfSecondNote.size() - 5), {}, "cut short", -1, Sound::None },
        { "tempo only", oneTrack + Track ({ { 0, Tempo (500000) } }, 1920), {}, "has no notes", -1, Sound::None },
        { "tempo only, silence asked for", oneTrack + Track ({ { 0, Tempo (500000) } }, 1920), { "--allow-silence" },
          nullptr, 96000, Sound::None },
        { "zero-length note alone at tick 0", oneTrack + Track ({ { 0, NoteOn (69) }, { 0, NoteOff (69) } }), {},
          "the render is empty", -1, Sound::None },
        { "zero-length note, then a note of the same key", oneTrack
              + Track ({ { 0, NoteOn (69) }, { 0, NoteOff (69) }, { 480, NoteOn (69) }, { 480, NoteOff (69) } }),
          {}, nullptr, 48000, Sound::SilentFirstHalf },
        { "a note ends on another track where the next of its key begins", Header (1, 2, 480)
              + Track ({ { 480, NoteOn (69) }, { 480, NoteOff (69) } }) + Track ({ { 0, NoteOn (69) }, { 480, NoteOff (69) } }),
          {}, nullptr, 48000, Sound::InSecondHalf },
        { "a lone note-on at tick 0", oneTrack + Track ({ { 0, NoteOn (69) } }), { "--max-tail", "30" }, nullptr, -1, Sound::Present },
        { "four hours, more than a WAV file holds", oneTrack + Track ({ { 0, NoteOn (69) }, { 4 * 3600 * 960, NoteOff (69) } }),
          {}, "more than a WAV file holds", -1, Sound::None },

        // SysEx: F0 and F7 events are skipped by their variable-length size, whatever their bytes.
        { "an escape (F7) event between the note's on and off", oneTrack
              + Track ({ { 0, NoteOn (69) }, { 0, std::string ("\xf7\x02\xf8\xfa", 4) }, { 480, NoteOff (69) } }),
          {}, nullptr, 24000, Sound::OnlyA440 },
        { "an escape (F7) event of three data bytes", oneTrack
              + Track ({ { 0, NoteOn (69) }, { 0, std::string ("\xf7\x03\x01\x02\x03", 5) }, { 480, NoteOff (69) } }),
          {}, nullptr, 24000, Sound::OnlyA440 },
        { "a SysEx event without a closing F7 byte", oneTrack
              + Track ({ { 0, std::string ("\xf0\x03\x43\x12\x00", 5) }, { 0, NoteOn (69) }, { 480, NoteOff (69) },
                         { 0, NoteOn (72) }, { 480, NoteOff (72) } }),
          {}, nullptr, 48000, Sound::InBothHalves },
        { "a SysEx packet continued by F7 packets", oneTrack
              + Track ({ { 0, NoteOn (69) }, { 0, std::string ("\xf0\x02\x43\x12", 4) }, { 10, std::string ("\xf7\x02\x00\x01", 4) },
                         { 10, std::string ("\xf7\x01\xf7", 3) }, { 460, NoteOff (69) } }),
          {}, nullptr, 24000, Sound::OnlyA440 },
        { "running status over a meta event", oneTrack
              + Track ({ { 0, NoteOn (69) }, { 0, std::string ("\xff\x01\x02hi", 5) }, { 480, std::string ("\x45\x00", 2) } }),
          {}, nullptr, 24000, Sound::OnlyA440 },

        // SMPTE time: -24, -25, -29 (29.97 frames a second, drop-frame) and -30 only.
        { "SMPTE time: 29.97 frames of 100 ticks, a note of 2997 ticks lasts one second", Header (1, 1, 0xe364)
              + Track ({ { 0, NoteOn (69) }, { 2997, NoteOff (69) } }), {}, nullptr, 48000, Sound::Present },
        { "SMPTE time: 24 frames of 40 ticks, a note of 960 ticks", Header (1, 1, 0xe828)
              + Track ({ { 0, NoteOn (69) }, { 960, NoteOff (69) } }), {}, nullptr, 48000, Sound::Present },
        { "SMPTE time: -20 frames a second", Header (1, 1, 0xec64) + HalfSecondNote, {},
          "(0xEC64) gives -20 SMPTE frames a second; only -24, -25, -29 (29.97) and -30 are SMPTE rates", -1, Sound::None },
        { "SMPTE time: 0 ticks a frame", Header (1, 1, 0xe700) + HalfSecondNote, {}, "0 ticks a frame", -1, Sound::None },
        { "type 2", Header (2, 1, 480) + HalfSecondNote, {}, "MIDI file type 2 is not supported", -1, Sound::None },

        // Malformed events: refused with the track and the byte where the fault lies.
        { "a meta event running past its track", oneTrack
              + Chunk ("MTrk", VariableLength (0) + NoteOn (69) + VariableLength (0) + std::string ("\xff\x01\x7f" "ab", 5)),
          {}, "track 1, byte 27: a meta event of 127 bytes runs past the end of the track", -1, Sound::None },
        { "a tempo event of length 1", oneTrack
              + Track ({ { 0, std::string ("\xff\x51\x01\x07", 4) }, { 0, NoteOn (69) }, { 480, NoteOff (69) } }),
          {}, "track 1, byte 23: a meta event of type 0x51 (tempo) has length 1; it takes 3 bytes", -1, Sound::None },
        { "a time signature of length 3", oneTrack
              + Track ({ { 0, std::string ("\xff\x58\x03\x04\x02\x18", 6) }, { 0, NoteOn (69) }, { 480, NoteOff (69) } }),
          {}, "track 1, byte 23: a meta event of type 0x58 (time signature) has length 3; it takes 4 bytes", -1, Sound::None },
        { "a tempo of 0", oneTrack + Track ({ { 0, Tempo (0) }, { 0, NoteOn (69) }, { 480, NoteOff (69) } }),
          {}, "track 1, byte 23: a tempo of 0 microseconds a quarter note", -1, Sound::None },
        { "a key of 0x80 in a note-on", oneTrack + Track ({ { 0, std::string ("\x90\x80\x64", 3) }, { 480, NoteOff (69) } }),
          {}, "track 1, byte 24: data byte 1 of a note-on is 0x80; data bytes run from 0x00 to 0x7F", -1, Sound::None },
        { "a velocity of 0xC0", oneTrack + Track ({ { 0, std::string ("\x90\x45\xc0", 3) }, { 480, NoteOff (69) } }),
          {}, "track 1, byte 25: data byte 2 of a note-on is 0xC0", -1, Sound::None },
        { "a SysEx event running past its track", oneTrack
              + Chunk ("MTrk", VariableLength (0) + NoteOn (69) + VariableLength (0) + std::string ("\xf0\x10\x01\x02", 4)),
          {}, "track 1, byte 27: a SysEx event of 16 bytes runs past the end of the track", -1, Sound::None },
        { "a delta-time of five bytes", oneTrack
              + Chunk ("MTrk", std::string ("\x81\x81\x81\x81\x01", 5) + NoteOn (69) + std::string ("\x00\xff\x2f\x00", 4)),
          {}, "track 1, byte 22: a delta-time is longer than the four bytes", -1, Sound::None },
        { "a note-off cut off by the end of its track", oneTrack
              + Chunk ("MTrk", VariableLength (0) + NoteOn (69) + VariableLength (480) + std::string ("\x80\x45", 2)),
          {}, "track 1, byte 30: a channel message runs past the end of the track", -1, Sound::None },
        { "a real-time status byte", oneTrack + Track ({ { 0, NoteOn (69) }, { 0, std::string ("\xf8") }, { 480, NoteOff (69) } }),
          {}, "track 1, byte 27: status byte 0xF8 is a real-time or system common message", -1, Sound::None },
        { "a data byte with no running status", oneTrack + Track ({ { 0, std::string ("\x45\x64", 2) }, { 480, NoteOff (69) } }),
          {}, "track 1, byte 23: a data byte (0x45) where an event must start", -1, Sound::None },
        { "events after the end of the track", oneTrack
              + Chunk ("MTrk", VariableLength (0) + NoteOn (69) + VariableLength (480) + NoteOff (69)
                                   + std::string ("\x00\xff\x2f\x00", 4) + VariableLength (0) + NoteOn (72)),
          {}, "track 1, byte 35: 4 bytes follow the track's end-of-track event", -1, Sound::None },
        { "a fault in the second track", Header (1, 2, 480) + HalfSecondNote
              + Track ({ { 0, std::string ("\xff\x51\x02\x07\xa1", 5) } }),
          {}, "track 2, byte 44: a meta event of type 0x51 (tempo) has length 2", -1, Sound::None },
        { "a chunk with an unprintable type cut short", oneTrack + HalfSecondNote + std::string ("X\x01\xff" "k\x00\x00\x00\x64" "ab", 10),
          {}, "its 'X\\x01\\xFFk' chunk at byte 35 runs past the end", -1, Sound::None },

        // Silence is not a render.
        { "a zero-length note alone at tick 480", oneTrack + Track ({ { 480, NoteOn (69) }, { 0, NoteOff (69) } }), {},
          "the render is silent, every note ends where it starts", -1, Sound::None },
        { "a zero-length note at tick 480, silence asked for", oneTrack + Track ({ { 480, NoteOn (69) }, { 0, NoteOff (69) } }),
          { "--allow-silence" }, nullptr, 24000, Sound::None },
        { "four hours with no tail: the hint names what can help", oneTrack
              + Track ({ { 0, NoteOn (69) }, { 4 * 3600 * 960, NoteOff (69) } }),
          {}, "more than a WAV file holds at 48000 Hz in 32 bits (11185 s): lower --bits or --rate", -1, Sound::None },
        { "forty hours: no rate, sample format or tail can help", oneTrack
              + Track ({ { 0, NoteOn (69) }, { 40 * 3600 * 960, NoteOff (69) } }),
          { "--rate", "8000", "--bits", "16" }, "no rate, sample format or tail makes it fit", -1, Sound::None },
    };

    for (const auto& midiCase : cases)
    {
        SCOPED_TRACE (midiCase.Name);
        WriteBytes (File ("case.mid"), midiCase.Bytes);
        // The WAV of the previous case is deleted, so a refusal that must leave no file is not
        // fooled by an older one.
        File ("case.wav").deleteFile();

        // Every case caps the tail at 0, so the expected lengths equal the notes' ends.
        auto arguments = juce::StringArray { "@case.mid", "-o", "@case.wav", "--max-tail", "0" };
        arguments.addArray (midiCase.Options);
        const auto run = Render (arguments);

        if (midiCase.Failure != nullptr)
        {
            ExpectOneLineFailure (run, "gorlan-render: ", midiCase.Failure);
            EXPECT_FALSE (File ("case.wav").exists());
            continue;
        }

        ASSERT_EQ (run.ExitCode, 0) << run.Output;
        const auto wav = ReadWav (File ("case.wav"));

        // A length of -1 skips the length check for cases whose length depends on the tail.
        if (midiCase.Samples >= 0)
        {
            EXPECT_EQ (wav.Audio.getNumSamples(), midiCase.Samples);
        }

        // Even an allowed silent render must write samples, not only a header.
        ASSERT_GT (wav.Audio.getNumSamples(), 0) << "an empty WAV passed as a render";
        CheckSound (wav.Audio, midiCase.Heard);
    }
}

//==============================================================================
// Output paths: nothing that was there is lost, and a path that cannot safely be written is
// refused before anything is rendered.
namespace
{
// Each entry's kind and, for regular files, its contents; FIFOs are never opened.
std::map<juce::String, std::string> FolderSnapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> entries;

    const auto kinds = juce::File::findFilesAndDirectories; // hidden ones too: a temporary file left behind must show

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", kinds, juce::File::FollowSymlinks::no))
    {
        const auto path = entry.getFile().getFullPathName();
        struct stat info {};
        ::lstat (path.toRawUTF8(), &info);

        // lstat does not follow links, so a link is recorded as a link even if its target is
        // missing.
        if (S_ISLNK (info.st_mode))
            entries[entry.getFile().getFileName()] = "link to " + entry.getFile().getLinkedTarget().getFullPathName().toStdString();
        else if (S_ISREG (info.st_mode))
            entries[entry.getFile().getFileName()] = entry.getFile().loadFileAsString().toStdString();
        else
            entries[entry.getFile().getFileName()] = "kind " + std::to_string (info.st_mode & S_IFMT);
    }

    return entries;
}

bool IsSymbolicLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

TEST_F (RendererTest, WritesThroughSymbolicLinks)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    WriteSingleNote (File ("song.mid"), 57, 1.0);
    File ("take1.wav").replaceWithText ("the first take");
    // out.wav links to an existing file and new.wav to one that does not exist yet; both must stay
    // links after the render.
    ASSERT_TRUE (File ("take1.wav").createSymbolicLink (File ("out.wav"), false));
    ASSERT_TRUE (File ("not-yet.wav").createSymbolicLink (File ("new.wav"), false));

    for (const auto* link : { "out.wav", "new.wav" })
    {
        SCOPED_TRACE (link);
        const auto run = Render ({ "@song.mid", "-o", juce::String ("@") + link, "--max-tail", "0" });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;
        EXPECT_TRUE (IsSymbolicLink (File (link))) << "the link was replaced";
    }

    // The rendered audio must have gone through the links into their targets: half a second, 24000
    // samples at 48 kHz.
    EXPECT_EQ (ReadWav (File ("take1.wav")).Audio.getNumSamples(), 24000);
    EXPECT_EQ (ReadWav (File ("not-yet.wav")).Audio.getNumSamples(), 24000);
}

TEST_F (RendererTest, RefusesOutputsThatWouldLoseData)
{
    WriteSingleNote (File ("song.mid"), 57, 0.5);
    File ("out.wav").replaceWithText ("an earlier render");
    File ("keep.state").replaceWithText ("a saved state");
    ASSERT_TRUE (File ("takes").createDirectory());
    ASSERT_TRUE (File ("song.mid").createSymbolicLink (File ("alias.mid"), false));
    // A FIFO as output could block forever on open; it must be refused by name.
    ASSERT_EQ (::mkfifo (File ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);

    // The last name is 252 n's plus ".wav", 256 bytes, one more than the 255 that
    // OutputNamesKeepTheirBytesAndLength writes.
    const struct { juce::StringArray Arguments; const char* Message; } cases[] = {
        { { "-o", "@pipe.wav" }, "it is a FIFO" },
        { { "-o", "@takes" }, "it is a folder" },
        { { "-o", "@song.mid" }, "it is the same file as the MIDI input" },
        { { "-o", "@alias.mid" }, "it is the same file as the MIDI input" },
        { { "-o", "@out.wav", "--png", "@out.wav" }, "it is the same file as -o" },
        { { "-o", "@new.wav", "--png", "@new.png", "--save-state", "@new.png" }, "it is the same file as --png" },
        { { "-o", "@new.wav", "--state", "@keep.state", "--save-state", "@keep.state" }, "the same file as the --state input" },
        { { "-o", "@new.wav", "--png", "@takes" }, "it is a folder" },
        { { "-o", "@song.mid/new.wav" }, "the folder does not exist" },
        { { "-o", juce::String ("@") + juce::String::repeatedString ("n", 252) + ".wav" }, "': file name too long" },
    };

    const auto before = FolderSnapshot (Folder);

    for (const auto& refusal : cases)
    {
        SCOPED_TRACE (refusal.Arguments.joinIntoString (" "));
        auto arguments = refusal.Arguments;
        // The MIDI input is put first on every command, so each case differs only in its output
        // options.
        arguments.insert (0, "@song.mid");

        ExpectOneLineFailure (Render (arguments), "gorlan-render: cannot write '", refusal.Message);
        // Nothing in the folder may change: no file replaced, truncated or left half-written, and
        // no link replaced.
        EXPECT_EQ (FolderSnapshot (Folder), before);
    }
}

// "-o -" streams the WAV to standard output; the summary goes to standard error.
TEST_F (RendererTest, StreamsTheWavToStandardOutput)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    WriteSingleNote (File ("song.mid"), 57, 1.0);
    const auto run = RunChild ({ GORLAN_RENDER_EXE, File ("song.mid").getFullPathName().toStdString(), "-o", "-",
                                 "--max-tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_NE (run.standardError.find ("standard output: 0.50 s stereo"), std::string::npos) << run.standardError;
    EXPECT_EQ (FilesIn (Folder), juce::StringArray { "song.mid" }) << "the WAV went to standard output only";

    // A pipe cannot be rewound to put the length in: the sizes say "unknown" (all ones).
    const auto& bytes = run.standardOutput;
    // The sample data starts eight bytes after the "data" tag, past the tag and its four-byte
    // size.
    const auto data = bytes.find ("data");
    ASSERT_EQ (bytes.substr (0, 4), "RIFF");
    ASSERT_NE (data, std::string::npos);
    EXPECT_EQ (bytes.substr (4, 4), std::string (4, '\xff'));
    EXPECT_EQ (bytes.substr (data + 4, 4), std::string (4, '\xff'));
    // Half a second at 48 kHz in stereo 32-bit float is 24000 × 2 × 4 = 192000 bytes after the
    // header.
    EXPECT_EQ (bytes.size() - (data + 8), 24000u * 2 * 4) << "stereo 32-bit float, half a second";

    // The bytes are copied into floats rather than cast in place, since the data offset need not
    // be aligned.
    std::vector<float> samples ((bytes.size() - (data + 8)) / sizeof (float));
    std::memcpy (samples.data(), bytes.data() + data + 8, samples.size() * sizeof (float));
    EXPECT_GT (PeakLevel (samples), 0.01f);
}

// A write the system refuses (here the file size limit, as a full disk would) names the
// target and the system's reason, and leaves the file that was there.
TEST_F (RendererTest, AFailedWriteNamesTheTargetAndTheReason)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    WriteSingleNote (File ("song.mid"), 57, 1.0);
    File ("out.wav").replaceWithText ("an earlier render");
    const auto before = FolderSnapshot (Folder);

    const auto run = RunChild ({ GORLAN_RENDER_EXE, File ("song.mid").getFullPathName().toStdString(),
                                 "-o", File ("out.wav").getFullPathName().toStdString(), "--max-tail", "0" },
                               64 * 1024);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.standardError.find ("cannot write '" + File ("out.wav").getFullPathName().toStdString() + "': file too large"),
               std::string::npos) << run.standardError;
    EXPECT_EQ (FolderSnapshot (Folder), before);
    // Only song.mid and out.wav may remain; the snapshot above also shows that out.wav still holds
    // its earlier text.
    EXPECT_EQ (FilesIn (Folder).size(), 2) << "no temporary file left";
}

// A render stopped by a signal (Ctrl-C, a script's timeout) deletes its temporary files and
// leaves the earlier outputs as they were.
TEST_F (RendererTest, AnInterruptedRenderLeavesNothingBehind)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    // 1200 beats at 120 beats a minute is ten minutes of audio, which takes seconds to render,
    // time enough to interrupt.
    WriteSingleNote (File ("long.mid"), 45, 10.0 * 120.0); // ten minutes: seconds to render
    File ("out.wav").replaceWithText ("an earlier render");
    const auto before = FolderSnapshot (Folder);
    const auto hiddenFiles = [this]
    {
        return Folder.findChildFiles (juce::File::findFiles, false, ".*").size();
    };

    // Every signal that ends a process: the usual ones, and those a script or a tool may send.
    for (const int signalNumber : { SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGHUP, SIGRTMIN + 3 })
    {
        SCOPED_TRACE (signalNumber);
        const auto run = RunChild ({ GORLAN_RENDER_EXE, File ("long.mid").getFullPathName().toStdString(),
                                     "-o", File ("out.wav").getFullPathName().toStdString(),
                                     "--png", File ("out.png").getFullPathName().toStdString() },
                                   0, [&] (pid_t child)
                                   {
                                       // Polls up to 400 times every 25 ms, ten seconds in all,
                                       // until a hidden temporary file appears, so the signal
                                       // arrives during the render.
                                       for (int wait = 0; wait < 400 && hiddenFiles() == 0; ++wait)
                                           juce::Thread::sleep (25);
                                       ::kill (child, signalNumber);
                                   });

        // A render that finished before the signal reports no stop signal, which fails here.
        EXPECT_EQ (run.stopSignal, signalNumber) << "the render ended before it was interrupted";
        EXPECT_EQ (hiddenFiles(), 0);
        EXPECT_EQ (FolderSnapshot (Folder), before);
    }
}

// Sixteen keys at once at full volume go far past full scale: an integer WAV clips them,
// says how many, and still succeeds; the float WAV keeps them and says so too, as whatever plays
// it or converts it to integers will clip them then. The summary gives the levels the file holds.
TEST_F (RendererTest, CountsTheSamplesAnIntegerFormatClips)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    std::vector<juce::MidiMessageSequence> tracks { TempoTrack ({ { 0, 120.0 } }) };
    // Sixteen keys, 48 to 63, all start at tick 0 and are held for two beats.
    for (int key = 48; key < 64; ++key)
        tracks.push_back (NoteTrack (key, 0, 2 * TicksPerBeat));
    WriteMidi (File ("keys.mid"), tracks);

    const auto floatRun = Render ({ "@keys.mid", "-o", "@float.wav", "--max-tail", "0", "--set", "volume=1" });
    ASSERT_EQ (floatRun.ExitCode, 0) << floatRun.Output;
    ASSERT_GT (PeakLevel (ReadWav (File ("float.wav")).Audio), 1.0f) << "the case no longer goes past full scale";
    EXPECT_FALSE (floatRun.Output.contains ("clipped")) << floatRun.Output;
    // The float WAV keeps the overs; its summary must report them as beyond full scale, never as
    // clipped.
    EXPECT_TRUE (floatRun.Output.contains (" samples beyond full scale in the 32-bit float WAV (peak +")) << floatRun.Output;
    EXPECT_TRUE (floatRun.Output.contains ("32-bit float, peak +")) << floatRun.Output;

    for (const auto* bits : { "16", "24" })
    {
        SCOPED_TRACE (bits);
        const auto run = RunChild ({ GORLAN_RENDER_EXE, File ("keys.mid").getFullPathName().toStdString(),
                                     "-o", File ("keys.wav").getFullPathName().toStdString(), "--bits", bits, "--max-tail", "0",
                                     "--set", "volume=1" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto message = juce::String (run.standardError);
        // The number after "warning: " is the count of clipped samples; getLargeIntValue reads the
        // digits that start the text.
        const auto clipped = message.fromFirstOccurrenceOf ("warning: ", false, false).getLargeIntValue();
        EXPECT_GT (clipped, 0) << message;
        EXPECT_TRUE (message.contains (" samples clipped in the " + juce::String (bits) + "-bit WAV (peak +")) << message;
        EXPECT_NE (run.standardOutput.find ("-bit, peak 0.0 dBFS, RMS"), std::string::npos)
            << "the summary gives the peak the file holds: " << run.standardOutput;

        // In 24 bits only a clipped sample lands on full scale (or within 2^-23 of it).
        if (juce::String (bits) == "24")
        {
            const auto wav = ReadWav (File ("keys.wav"));
            juce::int64 atFullScale = 0;
            // In 24 bits full scale is 8388607 / 8388608, 1 - 2⁻²³, and a sample reaches it only
            // by clipping, so the count of such samples must equal the reported count.
            for (int c = 0; c < wav.Channels; ++c)
                for (int i = 0; i < wav.Audio.getNumSamples(); ++i)
                    atFullScale += std::abs (wav.Audio.getSample (c, i)) >= 8388607.0f / 8388608.0f ? 1 : 0;
            EXPECT_EQ (clipped, atFullScale);
        }
    }
}

// Ten minutes cost no more memory than ten seconds: the WAV and the picture are made as the
// render goes. Holding the audio would add 0.77 MB a second, 460 MB here; the bound leaves
// room for the picture's fixed summaries (about 5 MB) and the allocator.
TEST_F (RendererTest, MemoryStaysFlatWithTheLength)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    // The ten-minute render may use at most 24 MB more at its peak than the ten-second one.
    constexpr long BoundKilobytes = 24 * 1024;
    long peak[2] = {};
    // In beats at 120 a minute, the lengths are 20 and 1200 beats.
    const double minutes[] = { 10.0 / 60.0, 10.0 };

    for (int i = 0; i < 2; ++i)
    {
        WriteSingleNote (File ("long.mid"), 45, minutes[i] * 120.0);
        const auto run = RunChild ({ GORLAN_RENDER_EXE, File ("long.mid").getFullPathName().toStdString(),
                                     "-o", File ("long.wav").getFullPathName().toStdString(),
                                     "--png", File ("long.png").getFullPathName().toStdString(), "--max-tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        peak[i] = run.peakResidentKilobytes;
    }

    // The last render left is the ten-minute one: 600 × 48000 samples.
    EXPECT_EQ (ReadWav (File ("long.wav")).Audio.getNumSamples(), 600 * 48000);
    EXPECT_LT (peak[1] - peak[0], BoundKilobytes) << "peak memory: " << peak[0] / 1024 << " MB for ten seconds, "
                                                   << peak[1] / 1024 << " MB for ten minutes";
    std::cout << "peak memory: " << peak[0] / 1024 << " MB for ten seconds, " << peak[1] / 1024 << " MB for ten minutes\n";
}

// A MIDI file of 15 MB (five million events) takes no more memory than a small one: the events
// are read as they are played, not held. Beyond the stated limits (16 MB of MIDI, 65536 events
// at one instant) a file is refused before anything is rendered.
TEST_F (RendererTest, MemoryStaysBoundedWhateverTheInput)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    using namespace midibytes;
    // Key 45 held while the given events pass, and half a second after them.
    const auto note = [] (const std::string& between)
    {
        return Header (0, 1, 480) + Chunk ("MTrk", VariableLength (0) + NoteOn (45) + between + VariableLength (480) + NoteOff (45)
                                                       + std::string ("\x00\xff\x2f\x00", 4));
    };

    // Five million empty escape events, five hundred at each of ten thousand ticks.
    std::string escapes;
    escapes.reserve (15000000);
    for (int tick = 0; tick < 10000; ++tick)
    {
        // Each tick holds 499 empty escapes at delta 0 and one more at delta 1, so 10000 ticks
        // give 5000000 events of 3 bytes, 15000000 bytes.
        for (int i = 0; i < 499; ++i)
            escapes.append ("\x00\xf7\x00", 3);
        escapes.append ("\x01\xf7\x00", 3);
    }

    // The small file waits the same 10000 ticks with one empty escape, so both render the same
    // length.
    WriteBytes (File ("small.mid"), note (VariableLength (10000) + std::string ("\xf7\x00", 2)));
    WriteBytes (File ("large.mid"), note (escapes));
    ASSERT_GT (File ("large.mid").getSize(), 15000000);

    long peak[2] = {};
    const char* names[] = { "small.mid", "large.mid" };

    for (int i = 0; i < 2; ++i)
    {
        const auto run = RunChild ({ GORLAN_RENDER_EXE, File (names[i]).getFullPathName().toStdString(),
                                     "-o", File ("out.wav").getFullPathName().toStdString(), "--max-tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        peak[i] = run.peakResidentKilobytes;
    }

    // 10000 ticks at 960 a second last 10.417 s, 500000 samples at 48 kHz, and the closing 480
    // ticks add 24000.
    EXPECT_EQ (ReadWav (File ("out.wav")).Audio.getNumSamples(), 500000 + 24000);
    EXPECT_LT (peak[1] - peak[0], 24 * 1024) << "peak memory: " << peak[0] / 1024 << " MB for a small file, "
                                             << peak[1] / 1024 << " MB for five million events";
    if (! UnderAddressSanitizer) // which adds hundreds of MB of its own
    {
        // 100 MB bounds the large file's peak memory outright, apart from the sanitizer build.
        EXPECT_LT (peak[1], 100 * 1024) << "more than the help states";
    }

    // One instant of 65536 events plays; one more is refused.
    const auto crowded = [&] (int events) // the note-on and events - 1 controller changes at tick 0
    {
        // The first controller sets running status, so each later event needs only its delta and
        // two data bytes.
        std::string body = VariableLength (0) + std::string ("\xb0\x07\x64", 3);
        // The loop adds events - 2 more controllers, so tick 0 holds the note-on, the first
        // controller and these: events in all.
        for (int i = 1; i < events - 1; ++i)
            body.append ("\x00\x07\x64", 3);
        return note (body);
    };

    WriteBytes (File ("crowded.mid"), crowded (65536));
    const auto fits = Render ({ "@crowded.mid", "-o", "@crowded.wav", "--max-tail", "0" });
    EXPECT_EQ (fits.ExitCode, 0) << fits.Output;

    WriteBytes (File ("crowded.mid"), crowded (65537));
    ExpectOneLineFailure (Render ({ "@crowded.mid", "-o", "@crowded.wav", "--max-tail", "0" }), "gorlan-render: crowded.mid: ",
                          "more than 65536 events at one instant (tick 0)");
}

//==============================================================================
// Names and standard streams, as a script hands them over.

// The default output name replaces only the last extension and keeps the name's bytes, whatever
// encoding they are in; an output name as long as the system allows is written (its temporary
// name shortened to fit beside it).
TEST_F (RendererTest, OutputNamesKeepTheirBytesAndLength)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    WriteSingleNote (File ("song.mid"), 57, 0.5);
    // The working folder is switched to the test folder only around the child's run, so names are
    // passed as given, without the @ expansion.
    const auto runIn = [this] (const std::vector<std::string>& arguments)
    {
        // The child's working folder is the test's: ChildRun runs in this process's folder.
        std::vector<std::string> command { GORLAN_RENDER_EXE };
        command.insert (command.end(), arguments.begin(), arguments.end());
        const auto previous = juce::File::getCurrentWorkingDirectory();
        Folder.setAsCurrentWorkingDirectory();
        const auto run = RunChild (command);
        previous.setAsCurrentWorkingDirectory();
        return run;
    };

    const std::string latin1 ("caf\xe9.mid"), latin1Wav ("caf\xe9.wav");
    ASSERT_TRUE (File ("song.mid").copyFileTo (File ("a.b.mid")));
    {
        // JUCE's files take names as UTF-8 text: this one is written by its bytes.
        juce::MemoryBlock midi;
        ASSERT_TRUE (File ("song.mid").loadFileAsData (midi));
        // The file is written through a standard stream with the name as raw bytes, so the byte
        // that is not valid UTF-8 reaches the file system unchanged.
        std::ofstream latin1File (Folder.getFullPathName().toStdString() + "/" + latin1, std::ios::binary);
        latin1File.write (static_cast<const char*> (midi.getData()), (std::streamsize) midi.getSize());
        ASSERT_TRUE (latin1File.good());
    }

    // Only the last extension is replaced: a.b.mid becomes a.b.wav.
    const struct { std::string Input, Expected; } names[] = {
        { latin1, latin1Wav }, { "a.b.mid", "a.b.wav" }, { "song.mid", "song.wav" } };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.Expected);
        const auto run = runIn ({ name.Input, "--max-tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        struct stat info {};
        EXPECT_EQ (::stat ((Folder.getFullPathName().toStdString() + "/" + name.Expected).c_str(), &info), 0);
    }

    // The Latin-1 name is shown with its byte escaped, not as broken text.
    const auto shown = runIn ({ latin1, "--max-tail", "0" });
    // The summary must start with the escaped name; rfind at position 0 tests for a prefix.
    EXPECT_EQ (shown.standardOutput.rfind ("caf\\xE9.wav: 0.25 s stereo", 0), 0u) << shown.standardOutput;

    // Names of 241, 250 and 255 bytes; at 255 no longer name fits, so the temporary name written
    // beside it must be shortened.
    for (const size_t length : { (size_t) 241, (size_t) 250, (size_t) 255 })
    {
        SCOPED_TRACE (length);
        const auto name = std::string (length - 4, 'n') + ".wav";
        const auto run = runIn ({ "song.mid", "-o", name, "--max-tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (ReadWav (File (name)).Audio.getNumSamples(), 12000);
        File (name).deleteFile();
    }

    // No hidden temporary file may remain after any of these renders.
    EXPECT_EQ (Folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary file was left";
}

TEST_F (RendererTest, StandardStreamsOnlyWhereAsked)
{
    // --write-demo-midi - writes the MIDI file to standard output, and no file called "-".
    const auto demo = RunChild ({ GORLAN_RENDER_EXE, "--write-demo-midi", "-" });
    ASSERT_EQ (demo.exitCode, 0) << demo.standardError;
    EXPECT_EQ (demo.standardOutput.substr (0, 4), "MThd");
    // The dash must mean standard output, not a file named "-" in the working folder.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("-").exists());

    // Standard output closed, or open for reading only: refused at once, with a line saying so.
    const struct { ChildOptions::Output Output; const char* Message; } unusable[] = {
        { ChildOptions::Output::closed, "gorlan-render: -o -: standard output is closed" },
        { ChildOptions::Output::readOnly, "gorlan-render: -o -: standard output is not open for writing" } };

    for (const auto& stream : unusable)
    {
        SCOPED_TRACE (stream.Message);
        ChildOptions options;
        options.standardOutput = stream.Output;
        const auto started = juce::Time::getMillisecondCounter();
        const auto run = RunChild ({ GORLAN_RENDER_EXE, "-o", "-" }, options);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.standardError.rfind (stream.Message, 0), 0u) << run.standardError;
        // Each refusal must come within ten seconds, before any rendering.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u) << "not at once";

        // The same stream setting is applied again for the --write-demo-midi run, which must
        // refuse the same way.
        options.standardOutput = stream.Output;
        const auto written = RunChild ({ GORLAN_RENDER_EXE, "--write-demo-midi", "-" }, options);
        EXPECT_EQ (written.exitCode, 1);
        EXPECT_NE (written.standardError.find ("--write-demo-midi -: standard output is"), std::string::npos) << written.standardError;
    }

    if (! PluginsBuilt())
        return;

    // A render with standard output closed still writes its file; the summary goes nowhere.
    WriteSingleNote (File ("-n.mid"), 57, 0.5);
    ChildOptions closed;
    closed.standardOutput = ChildOptions::Output::closed;
    // With standard output closed, the render must still succeed and write its file; only the
    // summary is lost.
    const auto quiet = RunChild ({ GORLAN_RENDER_EXE, File ("-n.mid").getFullPathName().toStdString(),
                                   "-o", File ("closed.wav").getFullPathName().toStdString(), "--max-tail", "0" }, closed);
    EXPECT_EQ (quiet.exitCode, 0) << quiet.standardError;
    EXPECT_EQ (ReadWav (File ("closed.wav")).Audio.getNumSamples(), 12000);

    // "--" ends the options: a file whose name starts with "-" is a MIDI file after it.
    const auto dashed = Render ({ "-o", "@dashed.wav", "--max-tail", "0", "--", "@-n.mid" });
    EXPECT_EQ (dashed.ExitCode, 0) << dashed.Output;
    const auto unknown = Render ({ "-o", "@dashed.wav", "--", "--frobnicate" });
    // "--frobnicate" after "--" is read as a file name, so the error is a missing MIDI file, not
    // an unknown option.
    EXPECT_TRUE (unknown.Output.contains ("cannot read MIDI file")) << unknown.Output;

    // "-" as the input reads standard input, and then needs -o.
    ChildOptions fromInput;
    fromInput.standardInputFile = File ("-n.mid").getFullPathName().toStdString();
    const auto piped = RunChild ({ GORLAN_RENDER_EXE, "-", "-o", File ("piped.wav").getFullPathName().toStdString(),
                                   "--max-tail", "0" }, fromInput);
    EXPECT_EQ (piped.exitCode, 0) << piped.standardError;
    EXPECT_EQ (ReadWav (File ("piped.wav")).Audio.getNumSamples(), 12000);

    // Input from standard input has no name to derive a WAV name from, so -o is required.
    const auto unnamed = RunChild ({ GORLAN_RENDER_EXE, "-", "--max-tail", "0" }, fromInput);
    EXPECT_EQ (unnamed.exitCode, 1);
    EXPECT_NE (unnamed.standardError.find ("has no name to give the WAV: name it with -o"), std::string::npos) << unnamed.standardError;
}

namespace
{
juce::MemoryBlock FileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Whether any shared library in the bundle holds the text (an environment variable it reads).
bool BundleMentions (const juce::File& bundle, const std::string& text)
{
    for (const auto& library : bundle.findChildFiles (juce::File::findFiles, true, "*.so"))
    {
        const auto data = FileBytes (library);
        const auto* begin = static_cast<const char*> (data.getData());

        // A plain byte search over each library, recursing into the bundle's folders; the first
        // match ends the search.
        if (std::search (begin, begin + data.getSize(), text.begin(), text.end()) != begin + data.getSize())
            return true;
    }

    return false;
}

// The amplitude-weighted mean frequency of the mono mix over 4096 samples from a time, Hann-windowed.
double SpectralCentroid (const WavFile& wav, double fromSeconds)
{
    // 2¹² = 4096 samples per window; the array holds twice that because the frequency-only
    // transform needs the room.
    constexpr int Order = 12, Size = 1 << Order;
    const auto from = (int) (fromSeconds * wav.SampleRate);
    std::vector<float> data (2 * Size, 0.0f);

    for (int i = 0; i < Size; ++i)
    {
        // The Hann window tapers the window's ends, so the cut edges add little spread to the
        // spectrum.
        const auto hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (Size - 1));
        data[(size_t) i] = (float) (hann * 0.5 * (wav.Audio.getSample (0, from + i) + wav.Audio.getSample (1, from + i)));
    }

    juce::dsp::FFT (Order).performFrequencyOnlyForwardTransform (data.data());
    double weighted = 0.0, total = 0.0;

    // Bin 0, the DC level, is left out; bin k stands for k × rate / 4096, for example bin 100 at
    // 48 kHz is about 1172 Hz.
    for (int bin = 1; bin < Size / 2; ++bin)
    {
        weighted += bin * wav.SampleRate / Size * data[(size_t) bin];
        total += data[(size_t) bin];
    }

    return weighted / total;
}

} // namespace

// Every voice starts at a phase drawn from its own generator; the renderer seeds them (0 unless
// --seed says otherwise), so a render is the same file every time.
TEST_P (RendererFormatTest, TheSameSeedGivesTheSameBytesAndSeedsDiffer)
{
    WriteSingleNote (File ("seed.mid"), 57, 2.0);

    // Seed 0 is rendered twice and once left out, and seed 1 once. The default file must equal
    // seed 0, and seed 1 must differ.
    for (const auto& [name, seed] : std::vector<std::pair<juce::String, juce::String>> {
             { "first.wav", "0" }, { "again.wav", "0" }, { "other.wav", "1" }, { "default.wav", {} } })
    {
        // Chord 0.9 makes several oscillators sound, so their random start phases change the
        // bytes.
        juce::StringArray arguments { "@seed.mid", "-o", "@" + name, "--set", "chord=0.9" };

        if (seed.isNotEmpty())
            arguments.addArray ({ "--seed", seed });

        const auto run = RenderWithPlugin (arguments);
        ASSERT_EQ (run.ExitCode, 0) << run.Output;
    }

    EXPECT_GT (FileBytes (File ("first.wav")).getSize(), 48000u);
    EXPECT_EQ (FileBytes (File ("first.wav")), FileBytes (File ("again.wav")));
    EXPECT_EQ (FileBytes (File ("first.wav")), FileBytes (File ("default.wav")));
    EXPECT_NE (FileBytes (File ("first.wav")), FileBytes (File ("other.wav")));
}

TEST_F (RendererTest, RefusesASeedOutOfRange)
{
    // The refused seeds: a negative, 2⁶³ (one past the largest signed 64-bit value), a fraction,
    // hexadecimal and a word.
    for (const auto* seed : { "-1", "9223372036854775808", "1.5", "0x10", "seven" })
        ExpectOneLineFailure (Render ({ "-o", "@seed.wav", "--seed", seed }), "gorlan-render: --seed expects a whole number",
                              "or random, got");

    EXPECT_FALSE (File ("seed.wav").exists());
}

// The engine takes the widest instruction set the processor has when it loads; where it can be held
// to a narrower one, every set must give the same bytes.
TEST_F (RendererTest, InstructionSetsGiveTheSameBytes)
{
    if (! PluginsBuilt())
        GTEST_SKIP() << "the plug-in bundles are not built";

    if (! BundleMentions (juce::File (GORLAN_VST3_BUNDLE), "GORLAN_INSTRUCTION_SET"))
        GTEST_SKIP() << "the engine cannot be held to an instruction set (it reads no GORLAN_INSTRUCTION_SET)";

#if defined(__x86_64__)
    WriteSingleNote (File ("sets.mid"), 45, 2.0);
    // The baseline runs first and always, so every later file is compared with it.
    const std::pair<const char*, bool> sets[] { { "baseline", true },
                                                { "avx2", __builtin_cpu_supports ("avx2") != 0 },
                                                { "avx512", __builtin_cpu_supports ("avx512f") != 0 } };

    for (const auto& [set, supported] : sets)
    {
        if (! supported)
            continue;

        ::setenv ("GORLAN_INSTRUCTION_SET", set, 1);
        // The variable is set only for this child's run and cleared right after it.
        const auto run = Render ({ "@sets.mid", "-o", "@" + juce::String (set) + ".wav", "--set", "chord=0.9" });
        ::unsetenv ("GORLAN_INSTRUCTION_SET");
        ASSERT_EQ (run.ExitCode, 0) << run.Output;
        EXPECT_EQ (FileBytes (File (juce::String (set) + ".wav")), FileBytes (File ("baseline.wav"))) << set;
    }
#endif
}

// A cutoff swept up over a held saw note brightens it, swept down darkens it.
TEST_P (RendererFormatTest, AutomatedCutoffMovesTheSpectralCentroid)
{
    WriteSingleNote (File ("held.mid"), 45, 4.0);
    // Both sweeps run between 0.25 and 0.75 in two seconds; the up sweep is a bare point list, the
    // down sweep an object with linear interpolation.
    File ("up.json").replaceWithText (R"({"cutoff": [[0, 0.25], [2, 0.75]]})");
    File ("down.json").replaceWithText (R"({"cutoff": {"interpolation": "linear", "points": [[0, 0.75], [2, 0.25]]}})");

    std::map<juce::String, std::vector<double>> centroids;

    for (const auto* sweep : { "up", "down" })
    {
        const auto run = RenderWithPlugin ({ "@held.mid", "-o", "@" + juce::String (sweep) + ".wav", "--automation",
                                             "@" + juce::String (sweep) + ".json" });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;
        const auto wav = ReadWav (File (juce::String (sweep) + ".wav"));

        for (const auto seconds : { 0.3, 0.9, 1.5 })
            centroids[sweep].push_back (SpectralCentroid (wav, seconds));
    }

    const auto& up = centroids["up"];
    const auto& down = centroids["down"];
    // At each later time the centroid must move by more than a factor of 1.2: higher for the
    // upward sweep, lower for the downward one.
    EXPECT_LT (1.2 * up[0], up[1]);
    EXPECT_LT (1.2 * up[1], up[2]);
    EXPECT_GT (down[0], 1.2 * down[1]);
    EXPECT_GT (down[1], 1.2 * down[2]);
}

// Two renders that part only where one steps the cutoff, at one second: the audio differs from
// within 32 samples of that time on, and not before.
TEST_P (RendererFormatTest, AStepLandsWithin32SamplesOfItsTime)
{
    WriteSingleNote (File ("held.mid"), 45, 4.0);

    for (const auto* seconds : { "1.0", "1.8" })
    {
        // Both renders hold cutoff 0.2 until their step, 1.0 s or 1.8 s, so they are identical
        // until the earlier step.
        File ("step.json").replaceWithText (R"({"cutoff": {"interpolation": "step", "points": [[0, 0.2], [)"
                                            + juce::String (seconds) + ", 0.8]]}}");
        const auto run = RenderWithPlugin ({ "@held.mid", "-o", "@step" + juce::String (seconds) + ".wav",
                                             "--automation", "@step.json" });
        ASSERT_EQ (run.ExitCode, 0) << run.Output;
    }

    const auto early = ReadWav (File ("step1.0.wav")).Audio;
    const auto late = ReadWav (File ("step1.8.wav")).Audio;
    int firstDifference = -1;

    for (int i = 0; i < juce::jmin (early.getNumSamples(), late.getNumSamples()) && firstDifference < 0; ++i)
        if (early.getSample (0, i) != late.getSample (0, i) || early.getSample (1, i) != late.getSample (1, i))
            firstDifference = i;

    // One second is 48000 samples at 48 kHz; the first sample where either channel differs must
    // lie within 32 of it.
    EXPECT_GE (firstDifference, 48000 - 32);
    EXPECT_LE (firstDifference, 48000 + 32);
}

TEST_F (RendererTest, RefusesBadAutomationWithTheFilePlaceAndReason)
{
    const std::pair<const char*, const char*> cases[] {
        { R"({"colour": [[0, 0.5]]})", "automation.json: unknown parameter 'colour' (the parameters are: volume, cutoff" },
        { R"({"cutoff": [[1, 0.2], [0.5, 0.3]]})", R"(automation.json: "cutoff" point 2: times out of order (0.5 s after 1 s))" },
        { R"({"cutoff": [[-1, 0.2]]})", R"(automation.json: "cutoff" point 1: the time must be a number of seconds from 0)" },
        { R"({"cutoff": [[0, 1.5]]})", R"(automation.json: "cutoff" point 1: a bare number is the host value, from 0 to 1, got 1.5)" },
        { R"({"chord": [[0, "Fat Moog"], [1, "Thin Moog"]]})", R"(automation.json: "chord" point 2: 'chord' cannot be 'Thin Moog')" },
        { R"({"cutoff": [[0, 0.2])", "automation.json:1:21: not valid JSON: Expected ',' or ']'" },
        { R"({"cutoff": {"interpolation": "cubic", "points": [[0, 0.2]]}})", R"(automation.json: "cutoff": interpolation must be "linear" or "step")" },
        { R"([[0, 0.5]])", "automation.json: expected an object naming parameters" },
        { R"({"cutoff": []})", R"(automation.json: "cutoff": expected a list of at least one [seconds, value] point)" },
        { R"({"cutoff": [[0, true]]})", R"(automation.json: "cutoff" point 1: the value must be a host value from 0 to 1 or a text)" },
    };

    for (const auto& [document, message] : cases)
    {
        File ("automation.json").replaceWithText (document);
        ExpectOneLineFailure (Render ({ "-o", "@out.wav", "--automation", "@automation.json" }), "gorlan-render: ", message);
        // A refused automation document must leave no output file.
        EXPECT_FALSE (File ("out.wav").exists()) << document;
    }
}

// The good jobs of a batch give what they give alone, the broken one is named by its line.
TEST_P (RendererFormatTest, ABatchRendersEachJobAsAloneAndReportsTheBrokenOne)
{
    WriteSingleNote (File ("note.mid"), 57, 1.0);
    File ("sweep.json").replaceWithText (R"({"cutoff": [[0, 0.2], [0.5, 0.7]], "volume": {"interpolation": "step", "points": [[0, 0.4], [0.25, 0.6]]}})");
    File ("jobs.jsonl").replaceWithText (
        "# four jobs, one broken\n"
        R"({"midi": "note.mid", "output": "a.wav"})" "\n"
        R"({"midi": "note.mid", "output": "b.wav", "seed": 7, "set": {"cutoff": 0.6}, "bits": 24})" "\n"
        R"({"midi": "missing.mid", "output": "c.wav"})" "\n"
        "\n"
        R"({"midi": "note.mid", "output": "d.wav", "automation": "sweep.json", "rate": 44100, "block": 100})" "\n"
        R"({"midi": "demo", "output": "e.wav", "max-tail": 1, "automation": {"volume": [[0, 0.4], [1, 0.6]]}})" "\n");
    // inline.json holds the same volume points as job e's inline automation, so the single render
    // can match it.
    File ("inline.json").replaceWithText (R"({"volume": [[0, 0.4], [1, 0.6]]})");

    // Two jobs run at once; each result must still equal the same job rendered alone.
    const auto batch = RenderWithPlugin ({ "--batch", "@jobs.jsonl", "--jobs", "2" });
    EXPECT_NE (batch.ExitCode, 0);
    EXPECT_TRUE (batch.Output.contains ("gorlan-render: jobs.jsonl:4: cannot read MIDI file")) << batch.Output;
    EXPECT_TRUE (batch.Output.contains ("jobs.jsonl: 5 jobs: 4 done, 1 failed;")) << batch.Output;
    EXPECT_FALSE (File ("c.wav").exists());

    const std::pair<const char*, juce::StringArray> alone[] {
        { "a.wav", { "@note.mid" } },
        { "b.wav", { "@note.mid", "--seed", "7", "--set", "cutoff=0.6", "--bits", "24" } },
        { "d.wav", { "@note.mid", "--automation", "@sweep.json", "--rate", "44100", "--block", "100" } },
        { "e.wav", { "--max-tail", "1", "--automation", "@inline.json" } },
    };

    for (const auto& [output, arguments] : alone)
    {
        auto single = arguments;
        single.addArray ({ "-o", "@single.wav" });
        const auto run = RenderWithPlugin (single);
        ASSERT_EQ (run.ExitCode, 0) << run.Output;
        EXPECT_GT (File (output).getSize(), 1000) << output;
        // Each batch output must equal, byte for byte, a separate run with the equivalent options.
        EXPECT_EQ (FileBytes (File (output)), FileBytes (File ("single.wav"))) << output;
    }
}

TEST_F (RendererTest, RefusesBadJobLinesWithTheirLineAndReason)
{
    WriteSingleNote (File ("note.mid"), 57, 0.5);
    const std::pair<const char*, const char*> cases[] {
        { "not json", "not valid JSON: Expected '{' or '['" },
        { "[1, 2]", "expected a JSON object of options" },
        { R"({"midi": "note.mid", "output": "x.wav", "colour": 3})", R"(unknown key "colour" (the keys are: midi, output)" },
        { R"({"midi": "note.mid", "output": "x.wav", "rate": 5})", "--rate expects a number from 8000 to 384000, got '5'" },
        { R"({"midi": "note.mid", "output": "x.wav", "seed": -1})", "--seed expects a whole number from 0 to" },
        { R"({"midi": "note.mid", "output": "good.wav"})", "is written by line 1 too" },
        { R"({"midi": "note.mid", "output": "x.wav", "set": {"colour": 1}})", "unknown parameter 'colour'" },
        { R"({"midi": "note.mid", "output": "x.wav", "automation": {"cutoff": [[0, 2]]}})", R"(automation: "cutoff" point 1: a bare number is the host value)" },
        { R"({"midi": "-", "output": "x.wav"})", R"("midi": a batch job has no standard input)" },
        { R"({"midi": "note.mid", "output": "x.wav", "allow-silence": "yes"})", R"("allow-silence" expects true or false)" },
        { R"({"midi": "note.mid", "output": 3})", R"("output" expects a file name, got 3)" },
    };

    juce::String jobs = R"({"midi": "note.mid", "output": "good.wav"})" "\n";

    for (const auto& entry : cases)
        jobs << entry.first << "\n";

    File ("jobs.jsonl").replaceWithText (jobs);
    const auto run = Render ({ "--batch", "@jobs.jsonl" });
    EXPECT_NE (run.ExitCode, 0);
    // The good job must still be written, while no bad line writes x.wav.
    EXPECT_TRUE (File ("good.wav").existsAsFile());
    EXPECT_FALSE (File ("x.wav").exists());

    const auto lines = juce::StringArray::fromLines (run.Output.trimEnd());
    // One line per refused job plus one more line of output.
    EXPECT_EQ (lines.size(), (int) std::size (cases) + 1) << run.Output;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Case i sits on line i + 2 of the file, so its message must start with that line number.
        const auto start = "gorlan-render: jobs.jsonl:" + juce::String ((int) i + 2) + ": ";
        const auto line = std::find_if (lines.begin(), lines.end(), [&] (const auto& text) { return text.startsWith (start); });
        ASSERT_NE (line, lines.end()) << cases[i].first << "\n" << run.Output;
        EXPECT_TRUE (line->contains (cases[i].second)) << *line;
    }
}
