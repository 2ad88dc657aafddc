// The job API that the command line and the Python module share, called in this process: note
// lists, the parameter list, renderers on two threads at once, refusals with the command line's
// messages.
#include "JobRenderer.h"
#include "RenderError.h"

#include <gtest/gtest.h>

#include <thread>

#ifndef GORLAN_VST3_BUNDLE
 // With no bundle path given at build time, the fixture skips every test instead of failing.
 #define GORLAN_VST3_BUNDLE ""
#endif

namespace
{
using gorlan::render::JobInput;
using gorlan::render::JobRenderer;
using gorlan::render::RenderJob;

// A type 0 file, 480 ticks a beat at MIDI's default 120 beats a minute: A3 from 0 to 0.5 s.
juce::MemoryBlock OneNoteFile()
{
    const unsigned char bytes[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 13,
                                    0x00, 0x90, 57, 100, 0x83, 0x60, 0x80, 57, 0, 0x00, 0xff, 0x2f, 0x00 };
    return { bytes, sizeof (bytes) };
}

// Every job here caps the release tail at one second to keep renders short. The seed is passed
// through, so two renders of one job with the same seed can be compared sample for sample.
RenderJob Job (JobInput input, std::int64_t seed)
{
    RenderJob job;
    job.Input = std::move (input);
    job.Seed = seed;
    job.MaxTailSeconds = 1.0;
    return job;
}

class JobRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked in SetUp, so a build without the VST3 reports these tests as skipped rather than
        // failed.
        if (juce::String (GORLAN_VST3_BUNDLE).isEmpty())
            GTEST_SKIP() << "the VST3 is not part of this build";
    }

    // The renderer's hosting thread makes itself JUCE's message thread; tests later in this
    // process that host plug-ins on this thread want it back.
    void TearDown() override { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }

    const juce::File Bundle { GORLAN_VST3_BUNDLE };
};
} // namespace

TEST_F (JobRendererTest, ANoteListPlaysAsAMidiFileOfTheSameNote)
{
    // The same note is given once as a list and once as a file, with seed 3 in both, so any
    // difference in the buffers can only come from how the input is read. More than 24000 samples
    // means the whole half second at 48 kHz plus some tail.
    JobRenderer renderer (Bundle, 48000.0, 512);
    const auto fromNotes = renderer.RenderToBuffer (Job (JobInput::FromNotes ({ { 0.0, 57, 100, 0.5 } }), 3));
    const auto fromFile = renderer.RenderToBuffer (Job (JobInput::FromBytes (OneNoteFile()), 3));

    EXPECT_GT (fromNotes[0].size(), 24000u);
    EXPECT_EQ (fromNotes, fromFile);
}

TEST_F (JobRendererTest, ListsTheParametersWithTheirDefaults)
{
    JobRenderer renderer (Bundle, 48000.0, 512);
    const auto parameters = renderer.Parameters();
    // Each entry holds the identifier, the display name, the default host value and the default
    // text. They are checked index by index, so the plug-in's parameter order is part of what is
    // tested.
    const std::tuple<const char*, const char*, float, const char*> expected[] {
        { "volume", "Volume", 0.5f, "+0.0 dB" }, { "cutoff", "Cutoff", 0.3333f, "200 Hz" },
        { "reso", "Resonance", 0.2f, "20 %" },   { "decay", "Decay", 0.3333f, "0.10 s" },
        { "length", "Length", 1.0f, "5.0 s" },   { "pwidth", "Pulsewidth", 0.5f, "50 %" },
        { "waveform", "Waveform", 0.0f, "Saw1" }, { "chord", "Chord", 1.0f / 19.0f, "Poly" },
        { "tuning", "Tuning", 0.5f, "0 %" },
    };

    ASSERT_EQ (parameters.size(), std::size (expected));

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& [identifier, name, value, text] = expected[i];
        EXPECT_EQ (parameters[i].Identifier, identifier);
        EXPECT_EQ (parameters[i].Name, name);
        EXPECT_NEAR (parameters[i].Default, value, 1.0e-6f) << identifier;
        // The text is trimmed before comparing, so padding in the shown value does not fail the
        // match.
        EXPECT_EQ (parameters[i].DefaultText.trim(), text) << identifier;
    }
}

TEST_F (JobRendererTest, RenderersOnTwoThreadsGiveWhatEachGivesAlone)
{
    // The two renderers also differ in block size, 512 and 256, so each job is compared only with
    // itself.
    JobRenderer first (Bundle, 48000.0, 512), second (Bundle, 48000.0, 256);
    auto bright = Job (JobInput::Demo(), 1);
    bright.Settings = { { "cutoff", "0.7" } };
    const auto dark = Job (JobInput::Demo(), 2);

    const auto brightAlone = first.RenderToBuffer (bright);
    const auto darkAlone = second.RenderToBuffer (dark);
    std::array<std::vector<float>, 2> brightTogether, darkTogether;
    // Each thread uses only its own renderer, and the lambdas write to separate arrays. The join
    // calls come before the comparisons.
    std::thread one ([&] { brightTogether = first.RenderToBuffer (bright); });
    std::thread other ([&] { darkTogether = second.RenderToBuffer (dark); });
    one.join();
    other.join();

    // The demo render must last more than ten seconds at 48 kHz, and the two settings and seeds
    // must give different audio, so the equality checks below cannot pass on a trivial render.
    EXPECT_GT (brightAlone[0].size(), 48000u * 10);
    EXPECT_NE (brightAlone, darkAlone);
    EXPECT_EQ (brightTogether, brightAlone);
    EXPECT_EQ (darkTogether, darkAlone);
}

TEST_F (JobRendererTest, RefusesBadJobsWithTheCommandLinesMessagesAndRendersOn)
{
    JobRenderer renderer (Bundle, 48000.0, 512);
    auto unknown = Job (JobInput::Demo(), 0);
    unknown.Settings = { { "colour", "1" } };
    auto outOfRange = Job (JobInput::Demo(), 0);
    outOfRange.Automation = { { "cutoff", false, { { 0.0, 1.5 } } } };
    auto unknownText = Job (JobInput::Demo(), 0);
    // The chord automation holds a text the parameter knows and then one it does not, so the
    // refusal names point 2.
    unknownText.Automation = { { "chord", true, { { 0.0, juce::String ("Poly") }, { 1.0, juce::String ("Thin Moog") } } } };

    // Each job is paired with the start of its expected message; startsWith below allows extra
    // text after it, such as the full parameter list.
    const std::pair<RenderJob, const char*> cases[] {
        { Job (JobInput::FromNotes ({ { 0.0, 57, 0, 1.0 } }), 0), "notes: note 1: the velocity must be from 1 to 127, got 0" },
        { Job (JobInput::FromNotes ({ { 0.0, 57, 100, 1.0 }, { 0.5, 128, 100, 1.0 } }), 0), "notes: note 2: the key must be from 0 to 127, got 128" },
        { Job (JobInput::FromNotes ({ { -1.0, 57, 100, 1.0 } }, "chords"), 0), "chords: note 1: the start must be from 0 to 86400 seconds, got -1" },
        { Job (JobInput::FromNotes ({}), 0), "notes: the MIDI file has no notes (--allow-silence writes the silence anyway)" },
        { unknown, "unknown parameter 'colour' (the parameters are: volume, cutoff" },
        { outOfRange, "automation: \"cutoff\" point 1: a bare number is the host value, from 0 to 1, got 1.5" },
        { unknownText, "automation: \"chord\" point 2: 'chord' cannot be 'Thin Moog'" },
    };

    for (const auto& [job, message] : cases)
    {
        try
        {
            renderer.RenderToBuffer (job);
            // Reaching this line means the job rendered although it should have been refused.
            ADD_FAILURE() << "rendered: " << message;
        }
        catch (const gorlan::render::RenderError& error)
        {
            // Any exception type other than RenderError escapes the loop and fails the test.
            EXPECT_TRUE (juce::String (error.what()).startsWith (message)) << error.what();
        }
    }

    // After seven refusals the same renderer still renders a good note, with more than 24000
    // samples in its second channel, so a refusal leaves it usable.
    EXPECT_GT (renderer.RenderToBuffer (Job (JobInput::FromNotes ({ { 0.0, 57, 100, 0.5 } }), 0))[1].size(), 24000u);
}
