/*
 * Each track's reader holds one pending event, and a heap of track indices ordered by tick, then
 * track number, picks the tracks due at the earliest tick; ReadTrackAtTick drains each of them
 * into one instant. Within a track, TrackKeys counts let OrderNotesOfEachKey order that track's
 * notes and let a repeated note-on be preceded by a generated note-off. The same ordering then
 * runs across the whole instant with the file-wide Held counts. Seconds for an instant are taken
 * before its tracks are read, and NextTempo is applied only afterwards.
 */
#include "MergedMidiEvents.h"

#include "RenderError.h"

#include <algorithm>

namespace gorlan::render
{
namespace
{
// A TrackKeys entry has seven bits for its count, so counts are clamped here; a key struck more
// often without release reads back as 127.
constexpr int MostCounted = 127;

PlayedMidiEvent Played (const MidiFileEvent& event)
{
    PlayedMidiEvent result;
    result.Size = event.Size;
    std::copy (event.Bytes, event.Bytes + 3, result.Bytes);
    return result;
}

PlayedMidiEvent NoteOffFor (const PlayedMidiEvent& noteOn)
{
    PlayedMidiEvent off;
    // Same channel and note as the note-on; the velocity byte stays 0 from the zero-initialised
    // Bytes.
    off.Bytes[0] = (juce::uint8) (0x80 | noteOn.Channel());
    off.Bytes[1] = noteOn.Bytes[1];
    off.Size = 3;
    return off;
}
} // namespace

//==============================================================================
int MergedMidiEvents::TrackKeys::Count (int key) const noexcept
{
    // Entries are sorted with the key in the bits above 8, so key << 8 is the lowest possible
    // entry for a key and lower_bound lands on it if present. Example: key 300 searches for 76800,
    // finds 76800 | 0x80 | 2 = 76930, and returns count 2.
    const auto found = std::lower_bound (Entries.begin(), Entries.end(), (juce::uint32) key << 8);
    return found != Entries.end() && (int) (*found >> 8) == key ? (int) (*found & 0x7f) : 0;
}

bool MergedMidiEvents::TrackKeys::IsOpen (int key) const noexcept
{
    const auto found = std::lower_bound (Entries.begin(), Entries.end(), (juce::uint32) key << 8);
    return found != Entries.end() && (int) (*found >> 8) == key && (*found & 0x80) != 0;
}

void MergedMidiEvents::TrackKeys::Set (int key, int count, bool open)
{
    const auto found = std::lower_bound (Entries.begin(), Entries.end(), (juce::uint32) key << 8);
    const bool present = found != Entries.end() && (int) (*found >> 8) == key;
    // A count above MostCounted is clamped rather than allowed to spill into the open bit.
    const auto entry = (juce::uint32) key << 8 | (open ? 0x80u : 0u) | (juce::uint32) juce::jmin (count, MostCounted);

    // A key with no count and no open note is removed, so Entries holds only keys with something
    // to remember; Count and IsOpen read absent keys as 0 and false.
    if (count == 0 && ! open)
    {
        if (present)
            Entries.erase (found);
    }
    else if (present)
    {
        *found = entry;
    }
    else
    {
        // Inserting at the lower_bound position keeps Entries sorted.
        Entries.insert (found, entry);
    }
}

//==============================================================================
namespace
{
// At one instant, for each key: the offs that end notes already held, then the ons, then the
// offs left over; the key's events keep the places they had among the others. heldOf(key) gives
// the notes held before the instant, storeHeld(key, count) takes the count after it.
template <typename HeldOf, typename StoreHeld>
void OrderNotesOfEachKey (std::vector<PlayedMidiEvent>& events, std::vector<juce::uint32>& slots,
                          std::vector<PlayedMidiEvent>& ons, std::vector<PlayedMidiEvent>& offs,
                          HeldOf&& heldOf, StoreHeld&& storeHeld)
{
    slots.clear();

    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].IsNoteOn() || events[i].IsNoteOff())
            slots.push_back ((juce::uint32) i);

    // The stable sort groups note events by key while keeping each key's events in file order, so
    // each key's run can be written back into exactly the positions it held.
    std::stable_sort (slots.begin(), slots.end(),
                      [&] (juce::uint32 a, juce::uint32 b) { return events[a].Key() < events[b].Key(); });

    for (size_t run = 0; run < slots.size();)
    {
        const auto key = events[slots[run]].Key();
        size_t runEnd = run;
        ons.clear();
        offs.clear();

        for (; runEnd < slots.size() && events[slots[runEnd]].Key() == key; ++runEnd)
        {
            const auto& event = events[slots[runEnd]];
            (event.IsNoteOn() ? ons : offs).push_back (event);
        }

        // held limits how many offs count as ending earlier notes. Example: held 1 and on, off,
        // off at this instant gives one off, the on, then the other off, and stores max(0, 1 + 1 -
        // 2) = 0.
        const auto held = heldOf (key);
        const auto endingHeld = (size_t) juce::jmin ((int) offs.size(), held);
        size_t slot = run;

        for (size_t i = 0; i < endingHeld; ++i)
            events[slots[slot++]] = offs[i];

        for (const auto& on : ons)
            events[slots[slot++]] = on;

        for (size_t i = endingHeld; i < offs.size(); ++i)
            events[slots[slot++]] = offs[i];

        // Clamped at zero so offs of notes never held cannot drive the count negative.
        storeHeld (key, juce::jmax (0, held + (int) ons.size() - (int) offs.size()));
        run = runEnd;
    }
}
} // namespace

//==============================================================================
MergedMidiEvents::MergedMidiEvents (const StandardMidiFile& fileToRead)
    : File (fileToRead), TrackKeys (fileToRead.Tracks().size())
{
    Cursors.reserve (File.Tracks().size());

    for (size_t t = 0; t < File.Tracks().size(); ++t)
    {
        Cursors.push_back ({ MidiTrackReader (File, t), {}, false });
        auto& cursor = Cursors.back();
        // Each cursor is primed with its first event so the heap can compare pending ticks; a
        // track with no events never enters Queue.
        cursor.HasEvent = cursor.Reader.Next (cursor.Pending);
    }

    for (size_t t = 0; t < Cursors.size(); ++t)
        if (Cursors[t].HasEvent)
            Queue.push_back (t);

    // LaterThan as the comparator turns the standard max-heap into one whose front is the earliest
    // tick, ties going to the lower track.
    std::make_heap (Queue.begin(), Queue.end(), [this] (size_t a, size_t b) { return LaterThan (a, b); });
}

bool MergedMidiEvents::LaterThan (size_t a, size_t b) const noexcept
{
    const auto tickA = Cursors[a].Pending.Tick, tickB = Cursors[b].Pending.Tick;
    // Breaking ties by track index is what yields track order among tracks at the same tick.
    return tickA != tickB ? tickA > tickB : a > b;
}

void MergedMidiEvents::RefuseCrowdedInstant (juce::uint64 tick) const
{
    throw RenderError (File.Name() + ": more than " + juce::String ((int) MostEventsAtOneInstant)
                       + " events at one instant (tick " + juce::String ((juce::int64) tick)
                       + "), more than gorlan-render plays at once");
}

double MergedMidiEvents::SecondsAt (juce::uint64 tick)
{
    // Seconds accumulate piecewise: ticks since the last tempo point at the tempo in force, then
    // the point moves to this tick. This relies on ticks arriving in increasing order.
    TempoSeconds += (double) (tick - TempoTick) * File.SecondsPerTick (Tempo);
    TempoTick = tick;
    return TempoSeconds;
}

bool MergedMidiEvents::NextInstant (double& seconds, std::vector<PlayedMidiEvent>& events)
{
    if (Queue.empty())
        return false;

    const auto later = [this] (size_t a, size_t b) { return LaterThan (a, b); };
    const auto tick = Cursors[Queue.front()].Pending.Tick;
    // Taken before any track at this tick is read, so a tempo event at this tick cannot change its
    // own time.
    seconds = SecondsAt (tick);
    events.clear();

    // The heap gives the tracks at this tick in track order; each goes back with a later tick.
    while (! Queue.empty() && Cursors[Queue.front()].Pending.Tick == tick)
    {
        std::pop_heap (Queue.begin(), Queue.end(), later);
        const auto track = Queue.back();
        Queue.pop_back();
        ReadTrackAtTick (track, tick, events);

        // Checked after each track, so the buffer grows by at most one track's events past the
        // limit before refusal.
        if (events.size() > MostEventsAtOneInstant)
            RefuseCrowdedInstant (tick);

        if (Cursors[track].HasEvent)
        {
            Queue.push_back (track);
            std::push_heap (Queue.begin(), Queue.end(), later);
        }
    }

    // The second ordering crosses tracks using Held; storeHeld keeps HeldInAll equal to the sum of
    // Held by adding each key's change.
    OrderNotesOfEachKey (events, NoteSlots, KeyOns, KeyOffs, [this] (int key) { return Held[(size_t) key]; },
                         [this] (int key, int count)
                         {
                             HeldInAll += count - Held[(size_t) key];
                             Held[(size_t) key] = count;
                         });

    // A tempo event takes effect after its own tick.
    Tempo = NextTempo;
    return true;
}

void MergedMidiEvents::ReadTrackAtTick (size_t track, juce::uint64 tick, std::vector<PlayedMidiEvent>& events)
{
    auto& cursor = Cursors[track];
    auto& keys = TrackKeys[track];
    TrackEvents.clear();

    while (cursor.HasEvent && cursor.Pending.Tick == tick)
    {
        // Only channel messages are kept. A tempo event sets NextTempo unless the file counts
        // SMPTE frames, where a tick's length does not depend on tempo; other kinds are dropped.
        if (cursor.Pending.Kind == MidiFileEvent::Kind::Channel && TrackEvents.size() <= MostEventsAtOneInstant)
            TrackEvents.push_back (Played (cursor.Pending));
        else if (cursor.Pending.Kind == MidiFileEvent::Kind::Channel)
            RefuseCrowdedInstant (tick);
        else if (cursor.Pending.Kind == MidiFileEvent::Kind::Tempo && ! File.CountsSmpteFrames())
            NextTempo = cursor.Pending.Tempo;

        cursor.HasEvent = cursor.Reader.Next (cursor.Pending);
    }

    // The track's own counts drive this ordering; storing keeps each key's open flag unchanged,
    // since openness is updated only in the loop below.
    OrderNotesOfEachKey (TrackEvents, NoteSlots, KeyOns, KeyOffs, [&] (int key) { return keys.Count (key); },
                         [&] (int key, int count) { keys.Set (key, count, keys.IsOpen (key)); });

    for (const auto& event : TrackEvents)
    {
        if (event.IsNoteOn())
        {
            // A note-on for a key whose last note-on on this track is still open gets a note-off
            // placed just before it.
            if (keys.IsOpen (event.Key()))
                events.push_back (NoteOffFor (event));

            // The count was already stored by the ordering above; only the open flag changes here.
            keys.Set (event.Key(), keys.Count (event.Key()), true);
        }
        else if (event.IsNoteOff())
        {
            keys.Set (event.Key(), keys.Count (event.Key()), false);
        }

        events.push_back (event);
    }
}
} // namespace gorlan::render
