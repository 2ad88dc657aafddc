#include "MergedMidiEvents.h"

#include "RenderError.h"

#include <algorithm>

namespace gorlan::render
{
namespace
{
constexpr int mostCounted = 127;

PlayedMidiEvent played (const MidiFileEvent& event)
{
    PlayedMidiEvent result;
    result.size = event.size;
    std::copy (event.bytes, event.bytes + 3, result.bytes);
    return result;
}

PlayedMidiEvent noteOffFor (const PlayedMidiEvent& noteOn)
{
    PlayedMidiEvent off;
    off.bytes[0] = (juce::uint8) (0x80 | noteOn.channel());
    off.bytes[1] = noteOn.bytes[1];
    off.size = 3;
    return off;
}
} // namespace

//==============================================================================
int MergedMidiEvents::TrackKeys::count (int key) const noexcept
{
    const auto found = std::lower_bound (entries.begin(), entries.end(), (juce::uint32) key << 8);
    return found != entries.end() && (int) (*found >> 8) == key ? (int) (*found & 0x7f) : 0;
}

bool MergedMidiEvents::TrackKeys::isOpen (int key) const noexcept
{
    const auto found = std::lower_bound (entries.begin(), entries.end(), (juce::uint32) key << 8);
    return found != entries.end() && (int) (*found >> 8) == key && (*found & 0x80) != 0;
}

void MergedMidiEvents::TrackKeys::set (int key, int count, bool open)
{
    const auto found = std::lower_bound (entries.begin(), entries.end(), (juce::uint32) key << 8);
    const bool present = found != entries.end() && (int) (*found >> 8) == key;
    const auto entry = (juce::uint32) key << 8 | (open ? 0x80u : 0u) | (juce::uint32) juce::jmin (count, mostCounted);

    if (count == 0 && ! open)
    {
        if (present)
            entries.erase (found);
    }
    else if (present)
    {
        *found = entry;
    }
    else
    {
        entries.insert (found, entry);
    }
}

//==============================================================================
namespace
{
// At one instant, for each key: the offs that end notes already held, then the ons, then the
// offs left over; the key's events keep the places they had among the others. heldOf(key) gives
// the notes held before the instant, storeHeld(key, count) takes the count after it.
template <typename HeldOf, typename StoreHeld>
void orderNotesOfEachKey (std::vector<PlayedMidiEvent>& events, std::vector<juce::uint32>& slots,
                          std::vector<PlayedMidiEvent>& ons, std::vector<PlayedMidiEvent>& offs,
                          HeldOf&& heldOf, StoreHeld&& storeHeld)
{
    slots.clear();

    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].isNoteOn() || events[i].isNoteOff())
            slots.push_back ((juce::uint32) i);

    std::stable_sort (slots.begin(), slots.end(),
                      [&] (juce::uint32 a, juce::uint32 b) { return events[a].key() < events[b].key(); });

    for (size_t run = 0; run < slots.size();)
    {
        const auto key = events[slots[run]].key();
        size_t runEnd = run;
        ons.clear();
        offs.clear();

        for (; runEnd < slots.size() && events[slots[runEnd]].key() == key; ++runEnd)
        {
            const auto& event = events[slots[runEnd]];
            (event.isNoteOn() ? ons : offs).push_back (event);
        }

        const auto held = heldOf (key);
        const auto endingHeld = (size_t) juce::jmin ((int) offs.size(), held);
        size_t slot = run;

        for (size_t i = 0; i < endingHeld; ++i)
            events[slots[slot++]] = offs[i];

        for (const auto& on : ons)
            events[slots[slot++]] = on;

        for (size_t i = endingHeld; i < offs.size(); ++i)
            events[slots[slot++]] = offs[i];

        storeHeld (key, juce::jmax (0, held + (int) ons.size() - (int) offs.size()));
        run = runEnd;
    }
}
} // namespace

//==============================================================================
MergedMidiEvents::MergedMidiEvents (const StandardMidiFile& fileToRead)
    : file (fileToRead), trackKeys (fileToRead.tracks().size())
{
    cursors.reserve (file.tracks().size());

    for (size_t t = 0; t < file.tracks().size(); ++t)
    {
        cursors.push_back ({ MidiTrackReader (file, t), {}, false });
        auto& cursor = cursors.back();
        cursor.hasEvent = cursor.reader.next (cursor.pending);
    }

    for (size_t t = 0; t < cursors.size(); ++t)
        if (cursors[t].hasEvent)
            queue.push_back (t);

    std::make_heap (queue.begin(), queue.end(), [this] (size_t a, size_t b) { return laterThan (a, b); });
}

bool MergedMidiEvents::laterThan (size_t a, size_t b) const noexcept
{
    const auto tickA = cursors[a].pending.tick, tickB = cursors[b].pending.tick;
    return tickA != tickB ? tickA > tickB : a > b;
}

void MergedMidiEvents::refuseCrowdedInstant (juce::uint64 tick) const
{
    throw RenderError (file.name() + ": more than " + juce::String ((int) mostEventsAtOneInstant)
                       + " events at one instant (tick " + juce::String ((juce::int64) tick)
                       + "), more than gorlan-render plays at once");
}

double MergedMidiEvents::secondsAt (juce::uint64 tick)
{
    tempoSeconds += (double) (tick - tempoTick) * file.secondsPerTick (tempo);
    tempoTick = tick;
    return tempoSeconds;
}

bool MergedMidiEvents::nextInstant (double& seconds, std::vector<PlayedMidiEvent>& events)
{
    if (queue.empty())
        return false;

    const auto later = [this] (size_t a, size_t b) { return laterThan (a, b); };
    const auto tick = cursors[queue.front()].pending.tick;
    seconds = secondsAt (tick);
    events.clear();

    // The heap gives the tracks at this tick in track order; each goes back with a later tick.
    while (! queue.empty() && cursors[queue.front()].pending.tick == tick)
    {
        std::pop_heap (queue.begin(), queue.end(), later);
        const auto track = queue.back();
        queue.pop_back();
        readTrackAtTick (track, tick, events);

        if (events.size() > mostEventsAtOneInstant)
            refuseCrowdedInstant (tick);

        if (cursors[track].hasEvent)
        {
            queue.push_back (track);
            std::push_heap (queue.begin(), queue.end(), later);
        }
    }

    orderNotesOfEachKey (events, noteSlots, keyOns, keyOffs, [this] (int key) { return held[(size_t) key]; },
                         [this] (int key, int count)
                         {
                             heldInAll += count - held[(size_t) key];
                             held[(size_t) key] = count;
                         });

    // A tempo event takes effect after its own tick.
    tempo = nextTempo;
    return true;
}

void MergedMidiEvents::readTrackAtTick (size_t track, juce::uint64 tick, std::vector<PlayedMidiEvent>& events)
{
    auto& cursor = cursors[track];
    auto& keys = trackKeys[track];
    trackEvents.clear();

    while (cursor.hasEvent && cursor.pending.tick == tick)
    {
        if (cursor.pending.kind == MidiFileEvent::Kind::channel && trackEvents.size() <= mostEventsAtOneInstant)
            trackEvents.push_back (played (cursor.pending));
        else if (cursor.pending.kind == MidiFileEvent::Kind::channel)
            refuseCrowdedInstant (tick);
        else if (cursor.pending.kind == MidiFileEvent::Kind::tempo && ! file.countsSmpteFrames())
            nextTempo = cursor.pending.tempo;

        cursor.hasEvent = cursor.reader.next (cursor.pending);
    }

    orderNotesOfEachKey (trackEvents, noteSlots, keyOns, keyOffs, [&] (int key) { return keys.count (key); },
                         [&] (int key, int count) { keys.set (key, count, keys.isOpen (key)); });

    for (const auto& event : trackEvents)
    {
        if (event.isNoteOn())
        {
            if (keys.isOpen (event.key()))
                events.push_back (noteOffFor (event));

            keys.set (event.key(), keys.count (event.key()), true);
        }
        else if (event.isNoteOff())
        {
            keys.set (event.key(), keys.count (event.key()), false);
        }

        events.push_back (event);
    }
}
} // namespace gorlan::render
