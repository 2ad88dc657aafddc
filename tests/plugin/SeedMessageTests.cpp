/*
 * Checks that a system-exclusive seed message sent in the MIDI stream seeds the voices exactly as
 * SeedVoices does. PreparedProcessor builds a processor with a given seed on a chord row with four
 * oscillators per key. Play sends an optional message at sample 0, strikes three keys at sample 10
 * and collects the first channel over eight blocks. Tests compare whole outputs sample for sample,
 * so rendering must depend only on the seed and the MIDI.
 */
#include "PluginProcessor.h"
#include "SeedMessage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Eight blocks of 512 give 4096 samples per Play.
constexpr int BlockSize = 512;
constexpr int Blocks = 8;
// Chord index 9 of 20 steps, set as 9/19 normalised.
constexpr int Major4711Chord = 9;
constexpr int ChordSteps = 20;

std::unique_ptr<GorlanAudioProcessor> PreparedProcessor (juce::int64 seed)
{
    auto processor = std::make_unique<GorlanAudioProcessor>();
    processor->SeedVoices (seed);
    // Four oscillators a key: every voice draws all of its start phases.
    processor->ChordParameter->setValueNotifyingHost ((float) Major4711Chord / (float) (ChordSteps - 1));
    PrepareAsHost (*processor);
    return processor;
}

Bytes SeedBytes (std::int64_t seed)
{
    // Copied into a byte vector so tests can alter single bytes before sending.
    const auto message = gorlan::SeedMessage::Encode (seed);
    return { message.begin(), message.end() };
}

// Three keys struck after the message, played for a while; the first channel.
std::vector<float> Play (GorlanAudioProcessor& processor, const Bytes& message)
{
    std::vector<float> output;

    for (int block = 0; block < Blocks; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
        {
            // An empty vector sends nothing, leaving the constructor seed in force.
            if (! message.empty())
                midi.addEvent (message.data(), (int) message.size(), 0);

            // The keys come at sample 10, after the message at 0, so their start phases are drawn
            // from the new seed.
            for (int key : { 36, 43, 48 })
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 10);
        }

        juce::AudioBuffer<float> buffer (2, BlockSize);
        buffer.clear();
        processor.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + BlockSize);
    }

    return output;
}

TEST (SeedMessage, SeedsTheVoicesAsSeedingThemDirectlyDoes)
{
    // The messaged processor starts from seed 99, so matching the directly seeded output can only
    // come from the message. The seeds include 0 and the largest encodable one.
    for (const std::int64_t seed : { std::int64_t { 0 }, std::int64_t { 1 }, std::int64_t { 123456789012 },
                                     gorlan::SeedMessage::LargestSeed })
    {
        auto messaged = PreparedProcessor (99);
        auto seeded = PreparedProcessor (seed);
        const auto heard = Play (*messaged, SeedBytes (seed));
        EXPECT_GT (PeakLevel (heard), 0.01f);
        // The peak check keeps two silent outputs from matching trivially.
        EXPECT_EQ (heard, Play (*seeded, {})) << "seed " << seed;
    }
}

TEST (SeedMessage, DifferentSeedsGiveDifferentPhases)
{
    auto first = PreparedProcessor (5);
    // Both start from seed 5 and differ only in the message they receive.
    auto second = PreparedProcessor (5);
    EXPECT_NE (Play (*first, SeedBytes (1)), Play (*second, SeedBytes (2)));
}

TEST (SeedMessage, OtherSystemExclusiveMessagesLeaveTheSeedAlone)
{
    const std::vector<std::function<void (Bytes&)>> spoil {
        [] (Bytes& m) { m[1] = 0x7e; },            // another manufacturer
        [] (Bytes& m) { m[7] = 'N'; },             // another name
        [] (Bytes& m) { m[8] = 0x02; },            // another kind of message
        [] (Bytes& m) { m.erase (m.end() - 2); },  // a group short
        [] (Bytes& m) { m.insert (m.end() - 1, 0x00); },
        [] (Bytes& m) { m[12] = 0x80; },           // not a 7-bit group
    };

    for (size_t i = 0; i < spoil.size(); ++i)
    {
        // Seed 9 is sent against a constructor seed of 5, so if a spoiled message were still
        // accepted, the output would differ from the untouched one.
        auto message = SeedBytes (9);
        spoil[i] (message);
        auto spoiled = PreparedProcessor (5);
        auto untouched = PreparedProcessor (5);
        EXPECT_EQ (Play (*spoiled, message), Play (*untouched, {})) << "case " << i;
    }
}
} // namespace
