#include "MidiTimeline.h"

#include "InputFile.h"

#include <algorithm>
#include <array>

namespace gorlan::render
{
namespace
{
// A note that starts where the file ends and is never released still sounds this long.
constexpr double startedAtTheEndSeconds = 1.0;

constexpr int sustainPedal = 64, sostenutoPedal = 66;

// One note-off for each note still held, but no more than this for one key: no instrument sounds
// more notes of one key than that, and a file striking a key thousands of times without release
// would otherwise end with thousands of events at one instant.
constexpr int mostReleasesAKey = 8;

bool isPedal (const PlayedMidiEvent& event, int controller)
{
    return (event.bytes[0] & 0xf0) == 0xb0 && event.bytes[1] == controller;
}

PlayedMidiEvent message (juce::uint8 status, juce::uint8 first, juce::uint8 second)
{
    PlayedMidiEvent event;
    event.bytes[0] = status;
    event.bytes[1] = first;
    event.bytes[2] = second;
    event.size = 3;
    return event;
}

// What the first reading learns: where the file ends, whether notes sound, what is left held.
class HeldAtTheEnd
{
public:
    void noteInstant (double seconds, const std::vector<PlayedMidiEvent>& events, const MergedMidiEvents& merged)
    {
        bool startsNote = false;

        for (const auto& event : events)
        {
            if (event.isNoteOn())
            {
                lastStart[(size_t) event.key()] = seconds;
                startsNote = true;
                ++noteOns;
            }
            else if (isPedal (event, sustainPedal) || isPedal (event, sostenutoPedal))
            {
                const auto bit = isPedal (event, sustainPedal) ? 1 : 2;
                auto& down = pedalDown[(size_t) event.channel()];
                down = event.bytes[2] >= 64 ? (down | bit) : (down & ~bit);
            }
        }

        // A note held past this instant lasts, as does one that starts while a pedal is down.
        const bool pedalHolds = std::any_of (pedalDown.begin(), pedalDown.end(), [] (int down) { return down != 0; });
        aNoteLasts = aNoteLasts || merged.totalHeld() > 0 || (startsNote && pedalHolds);
    }

    // Note-offs for every note still held and a sustain release for every pedal still down.
    std::vector<TimedMidiEvent> releasesAt (double end, const MergedMidiEvents& merged) const
    {
        std::vector<TimedMidiEvent> releases, late;

        for (int channel = 0; channel < 16; ++channel)
        {
            for (int note = 0; note < 128; ++note)
            {
                const auto key = (size_t) (channel * 128 + note);
                const bool startsAtTheEnd = lastStart[key] >= end;
                auto& list = startsAtTheEnd ? late : releases;

                for (int i = 0; i < juce::jmin (merged.heldNotes()[key], mostReleasesAKey); ++i)
                    list.push_back ({ startsAtTheEnd ? end + startedAtTheEndSeconds : end,
                                      message ((juce::uint8) (0x80 | channel), (juce::uint8) note, 0) });
            }

            if ((pedalDown[(size_t) channel] & 1) != 0)
                releases.push_back ({ end, message ((juce::uint8) (0xb0 | channel), sustainPedal, 0) });

            if ((pedalDown[(size_t) channel] & 2) != 0)
                releases.push_back ({ end, message ((juce::uint8) (0xb0 | channel), sostenutoPedal, 0) });
        }

        releases.insert (releases.end(), late.begin(), late.end());
        return releases;
    }

    juce::int64 noteOns = 0;
    bool aNoteLasts = false;

private:
    std::array<double, MergedMidiEvents::numKeys> lastStart {};
    std::array<int, 16> pedalDown {}; // bit 0: sustain, bit 1: sostenuto
};
} // namespace

MidiTimeline::MidiTimeline (juce::MemoryBlock fileData, const juce::String& sourceName)
    : file (std::make_unique<StandardMidiFile> (std::move (fileData), sourceName))
{
    MergedMidiEvents merged (*file);
    HeldAtTheEnd held;
    std::vector<PlayedMidiEvent> instant;
    double seconds = 0.0;

    while (merged.nextInstant (seconds, instant))
    {
        held.noteInstant (seconds, instant, merged);
        end = juce::jmax (end, seconds);
    }

    releases = held.releasesAt (end, merged);
    noteOns = held.noteOns;
    aNoteLasts = held.aNoteLasts;

    for (const auto& release : releases)
        end = juce::jmax (end, release.seconds);
}

MidiTimeline::Events::Events (const MidiTimeline& timelineToPlay)
    : timeline (timelineToPlay), merged (*timelineToPlay.file)
{
}

bool MidiTimeline::Events::next (TimedMidiEvent& event)
{
    while (! fileDone && nextInInstant >= instant.size())
    {
        nextInInstant = 0;
        fileDone = ! merged.nextInstant (instantSeconds, instant);

        if (fileDone)
            instant.clear();
    }

    if (nextInInstant < instant.size())
    {
        event = { instantSeconds, instant[nextInInstant++] };
        return true;
    }

    if (nextRelease < timeline.releases.size())
    {
        event = timeline.releases[nextRelease++];
        return true;
    }

    return false;
}

MidiTimeline loadMidiFile (const juce::File& file)
{
    return { InputFile::read (file, "MIDI file", mostMidiFileBytes), file.getFileName() };
}

MidiTimeline loadMidiFromStandardInput()
{
    return { InputFile::readStandardInput ("the MIDI file", mostMidiFileBytes), "standard input" };
}
} // namespace gorlan::render
