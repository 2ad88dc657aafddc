#include "MidiInput.h"

#include "MidiChunks.h"
#include "RenderError.h"

#include <array>
#include <map>
#include <vector>

namespace gorlan::render
{
namespace
{
// A note that starts where the file ends and is never released still sounds this long.
constexpr double startedAtTheEndSeconds = 1.0;

size_t keyIndex (const juce::MidiMessage& message)
{
    return (size_t) ((message.getChannel() - 1) * 128 + message.getNoteNumber());
}

using KeyCounts = std::array<int, 16 * 128>;

// At one time, offs that end notes already held come first, then the note-ons, then the
// offs left over: those end notes that begin and end at that time (zero-length notes).
void orderKeyAtOneTime (juce::MidiMessageSequence& events, const std::vector<int>& slots, int& held)
{
    std::vector<juce::MidiMessage> ons, offs;

    for (const auto slot : slots)
    {
        const auto& message = events.getEventPointer (slot)->message;
        (message.isNoteOn() ? ons : offs).push_back (message);
    }

    const auto endingHeld = (size_t) juce::jmin ((int) offs.size(), held);
    std::vector<juce::MidiMessage> ordered (offs.begin(), offs.begin() + (std::ptrdiff_t) endingHeld);
    ordered.insert (ordered.end(), ons.begin(), ons.end());
    ordered.insert (ordered.end(), offs.begin() + (std::ptrdiff_t) endingHeld, offs.end());

    for (size_t i = 0; i < slots.size(); ++i)
        events.getEventPointer (slots[i])->message = ordered[i];

    held = juce::jmax (0, held + (int) ons.size() - (int) offs.size());
}

void orderEventsAtOneTime (juce::MidiMessageSequence& events, int start, int end, KeyCounts& held)
{
    std::map<size_t, std::vector<int>> slotsByKey; // where each key's note events sit, in order

    for (int i = start; i < end; ++i)
        if (const auto& message = events.getEventPointer (i)->message; message.isNoteOn() || message.isNoteOff())
            slotsByKey[keyIndex (message)].push_back (i);

    for (const auto& [key, slots] : slotsByKey)
        orderKeyAtOneTime (events, slots, held[key]);
}

// JUCE's reader puts note-offs before note-ons at equal times, which turns a zero-length
// note into one held to the end of the file.
void orderNotesAtEqualTimes (juce::MidiMessageSequence& events)
{
    KeyCounts held {};

    for (int start = 0; start < events.getNumEvents();)
    {
        const auto time = events.getEventTime (start);
        int end = start + 1;

        while (end < events.getNumEvents() && juce::exactlyEqual (events.getEventTime (end), time))
            ++end;

        orderEventsAtOneTime (events, start, end, held);
        start = end;
    }
}

juce::MidiFile parseMidiFile (const juce::MemoryBlock& fileData, const juce::String& sourceName)
{
    const auto cleaned = headerAndTracksOnly (fileData, sourceName);
    juce::MidiFile midiFile;
    juce::MemoryInputStream stream (cleaned, false);
    int fileType = -1;

    if (! midiFile.readFrom (stream, false, &fileType))
        throw RenderError (sourceName + ": not a Standard MIDI File");

    if (fileType != 0 && fileType != 1)
        throw RenderError (sourceName + ": MIDI file type " + juce::String (fileType)
                           + " is not supported (only types 0 and 1)");

    midiFile.convertTimestampTicksToSeconds();
    return midiFile;
}

// Notes and pedals still down when the file ends would otherwise ring until the tail limit.
class HeldNotes
{
public:
    void track (const juce::MidiMessage& message)
    {
        const auto channel = message.getChannel() - 1;

        if (message.isNoteOn())
        {
            ++noteCounts[keyIndex (message)];
            lastStart[keyIndex (message)] = message.getTimeStamp();
        }
        else if (message.isNoteOff() && noteCounts[keyIndex (message)] > 0)
        {
            --noteCounts[keyIndex (message)];
        }
        else if (message.isSustainPedalOn() || message.isSustainPedalOff())
        {
            pedalDown[(size_t) channel] = message.isSustainPedalOn();
        }
    }

    // Released where the file ends, unless that is where they start: they would never sound.
    void releaseAll (juce::MidiMessageSequence& events, double time) const
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            for (int note = 0; note < 128; ++note)
            {
                const auto key = (size_t) (channel * 128 + note);
                const auto release = lastStart[key] < time ? time : time + startedAtTheEndSeconds;

                for (int i = 0; i < noteCounts[key]; ++i)
                    events.addEvent (juce::MidiMessage::noteOff (channel + 1, note).withTimeStamp (release));
            }

            if (pedalDown[(size_t) channel])
                events.addEvent (juce::MidiMessage::controllerEvent (channel + 1, 64, 0).withTimeStamp (time));
        }
    }

private:
    KeyCounts noteCounts {};
    std::array<double, 16 * 128> lastStart {};
    std::array<bool, 16> pedalDown {};
};

bool hasNotes (const juce::MidiMessageSequence& events)
{
    for (const auto* holder : events)
        if (holder->message.isNoteOn())
            return true;

    return false;
}

juce::MidiMessageSequence mergedTracks (const juce::MidiFile& midiFile, double& endSeconds)
{
    juce::MidiMessageSequence merged;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        auto track = *midiFile.getTrack (t);
        orderNotesAtEqualTimes (track);
        track.updateMatchedPairs(); // a note-on of a key already down ends the earlier note

        for (const auto* holder : track)
        {
            endSeconds = juce::jmax (endSeconds, holder->message.getTimeStamp());

            if (! holder->message.isMetaEvent())
                merged.addEvent (holder->message);
        }
    }

    orderNotesAtEqualTimes (merged);
    return merged;
}
} // namespace

MidiTimeline readMidiTimeline (const juce::MemoryBlock& fileData, const juce::String& sourceName,
                               WithoutNotes withoutNotes)
{
    const auto midiFile = parseMidiFile (fileData, sourceName);
    MidiTimeline timeline;
    timeline.events = mergedTracks (midiFile, timeline.endSeconds);

    if (withoutNotes == WithoutNotes::refuse && ! hasNotes (timeline.events))
        throw RenderError (sourceName + ": the MIDI file has no notes");

    HeldNotes heldNotes;

    for (const auto* holder : timeline.events)
        heldNotes.track (holder->message);

    heldNotes.releaseAll (timeline.events, timeline.endSeconds);
    timeline.endSeconds = juce::jmax (timeline.endSeconds, timeline.events.getEndTime());
    return timeline;
}

MidiTimeline loadMidiFile (const juce::File& file, WithoutNotes withoutNotes)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        throw RenderError ("cannot read MIDI file '" + file.getFullPathName() + "'");

    return readMidiTimeline (data, file.getFileName(), withoutNotes);
}
} // namespace gorlan::render
