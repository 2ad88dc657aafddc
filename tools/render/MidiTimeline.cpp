#include "MidiTimeline.h"

#include "InputFile.h"

#include <algorithm>
#include <array>

namespace gorlan::render
{
namespace
{
// A note that starts where the file ends and is never released still sounds this long.
constexpr double StartedAtTheEndSeconds = 1.0;

constexpr int SustainPedal = 64, SostenutoPedal = 66;

// One note-off for each note still held, but no more than this for one key: no instrument sounds
// more notes of one key than that, and a file striking a key thousands of times without release
// would otherwise end with thousands of events at one instant.
constexpr int MostReleasesAKey = 8;

bool IsPedal (const PlayedMidiEvent& event, int controller)
{
    return (event.Bytes[0] & 0xf0) == 0xb0 && event.Bytes[1] == controller;
}

PlayedMidiEvent Message (juce::uint8 status, juce::uint8 first, juce::uint8 second)
{
    PlayedMidiEvent event;
    event.Bytes[0] = status;
    event.Bytes[1] = first;
    event.Bytes[2] = second;
    event.Size = 3;
    return event;
}

// What the first reading learns: where the file ends, whether notes sound, what is left held.
class HeldAtTheEnd
{
public:
    void NoteInstant (double seconds, const std::vector<PlayedMidiEvent>& events, const MergedMidiEvents& merged)
    {
        bool startsNote = false;

        for (const auto& event : events)
        {
            if (event.IsNoteOn())
            {
                LastStart[(size_t) event.Key()] = seconds;
                startsNote = true;
                ++NoteOns;
            }
            else if (IsPedal (event, SustainPedal) || IsPedal (event, SostenutoPedal))
            {
                const auto bit = IsPedal (event, SustainPedal) ? 1 : 2;
                auto& down = PedalDown[(size_t) event.Channel()];
                down = event.Bytes[2] >= 64 ? (down | bit) : (down & ~bit);
            }
        }

        // A note held past this instant lasts, as does one that starts while a pedal is down.
        const bool pedalHolds = std::any_of (PedalDown.begin(), PedalDown.end(), [] (int down) { return down != 0; });
        ANoteLasts = ANoteLasts || merged.TotalHeld() > 0 || (startsNote && pedalHolds);
    }

    // Note-offs for every note still held and a sustain release for every pedal still down.
    std::vector<TimedMidiEvent> ReleasesAt (double end, const MergedMidiEvents& merged) const
    {
        std::vector<TimedMidiEvent> releases, late;

        for (int channel = 0; channel < 16; ++channel)
        {
            for (int note = 0; note < 128; ++note)
            {
                const auto key = (size_t) (channel * 128 + note);
                const bool startsAtTheEnd = LastStart[key] >= end;
                auto& list = startsAtTheEnd ? late : releases;

                for (int i = 0; i < juce::jmin (merged.HeldNotes()[key], MostReleasesAKey); ++i)
                    list.push_back ({ startsAtTheEnd ? end + StartedAtTheEndSeconds : end,
                                      Message ((juce::uint8) (0x80 | channel), (juce::uint8) note, 0) });
            }

            if ((PedalDown[(size_t) channel] & 1) != 0)
                releases.push_back ({ end, Message ((juce::uint8) (0xb0 | channel), SustainPedal, 0) });

            if ((PedalDown[(size_t) channel] & 2) != 0)
                releases.push_back ({ end, Message ((juce::uint8) (0xb0 | channel), SostenutoPedal, 0) });
        }

        releases.insert (releases.end(), late.begin(), late.end());
        return releases;
    }

    juce::int64 NoteOns = 0;
    bool ANoteLasts = false;

private:
    std::array<double, MergedMidiEvents::NumKeys> LastStart {};
    std::array<int, 16> PedalDown {}; // bit 0: sustain, bit 1: sostenuto
};
} // namespace

MidiTimeline::MidiTimeline (juce::MemoryBlock fileData, const juce::String& sourceName)
    : File (std::make_unique<StandardMidiFile> (std::move (fileData), sourceName))
{
    MergedMidiEvents merged (*File);
    HeldAtTheEnd held;
    std::vector<PlayedMidiEvent> instant;
    double seconds = 0.0;

    while (merged.NextInstant (seconds, instant))
    {
        held.NoteInstant (seconds, instant, merged);
        End = juce::jmax (End, seconds);
    }

    Releases = held.ReleasesAt (End, merged);
    NoteOns = held.NoteOns;
    ANoteLasts = held.ANoteLasts;

    for (const auto& release : Releases)
        End = juce::jmax (End, release.Seconds);
}

MidiTimeline::Events::Events (const MidiTimeline& timelineToPlay)
    : Timeline (timelineToPlay), Merged (*timelineToPlay.File)
{
}

bool MidiTimeline::Events::Next (TimedMidiEvent& event)
{
    while (! FileDone && NextInInstant >= Instant.size())
    {
        NextInInstant = 0;
        FileDone = ! Merged.NextInstant (InstantSeconds, Instant);

        if (FileDone)
            Instant.clear();
    }

    if (NextInInstant < Instant.size())
    {
        event = { InstantSeconds, Instant[NextInInstant++] };
        return true;
    }

    if (NextRelease < Timeline.Releases.size())
    {
        event = Timeline.Releases[NextRelease++];
        return true;
    }

    return false;
}

MidiTimeline LoadMidiFile (const juce::File& file)
{
    return { InputFile::Read (file, "MIDI file", MostMidiFileBytes), file.getFileName() };
}

MidiTimeline LoadMidiFromStandardInput()
{
    return { InputFile::ReadStandardInput ("the MIDI file", MostMidiFileBytes), "standard input" };
}
} // namespace gorlan::render
