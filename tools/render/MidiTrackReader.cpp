/*
 * Decodes one track chunk of a Standard MIDI File, one event per call to Next, and throws a
 * RenderError at the first fault. Next reads a delta-time and adds it to the tick count. It then
 * dispatches on the first byte: channel messages fill the event's bytes, tempo and end-of-track
 * meta events set its kind, and SysEx, escape and other meta events are passed over by their
 * length as kind Other. Position indexes the whole file's bytes; End bounds it to this track.
 */
#include "MidiTrackReader.h"

#include "RenderError.h"

#include <cstdio>

namespace gorlan::render
{
namespace
{
// Formats a byte for fault messages as two upper-case hex digits after "0x", e.g. 156 gives
// "0x9C".
juce::String HexByte (juce::uint8 value)
{
    char text[8];
    std::snprintf (text, sizeof (text), "0x%02X", (unsigned) value);
    return text;
}

const char* ChannelMessageName (juce::uint8 status)
{
    // Only the high nibble matters, the low one being the channel; callers pass statuses from 0x80
    // to 0xEF, so the default covers 0xE0 alone.
    switch (status & 0xf0)
    {
        case 0x80: return "note-off";
        case 0x90: return "note-on";
        case 0xa0: return "key pressure";
        case 0xb0: return "controller";
        case 0xc0: return "program change";
        case 0xd0: return "channel pressure";
        default:   return "pitch-wheel";
    }
}

int DataBytesOf (juce::uint8 status)
{
    const auto kind = status & 0xf0;
    // Program change and channel pressure carry one data byte; the other five kinds carry two.
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

// The lengths the standard gives meta events of fixed size, or -1 where any length is allowed.
struct MetaLength
{
    // A length read passes when it equals Length or Alternative; an Alternative of -1 leaves
    // Length the only one, and types not listed pass at any length.
    int Type;
    int Length, Alternative;
    const char* Name;
};

const MetaLength FixedMetaLengths[] = {
    { 0x00, 2, 0, "sequence number" }, { 0x20, 1, -1, "channel prefix" }, { 0x21, 1, -1, "port" },
    { 0x2f, 0, -1, "end of track" },   { 0x51, 3, -1, "tempo" },          { 0x54, 5, -1, "SMPTE offset" },
    { 0x58, 4, -1, "time signature" }, { 0x59, 2, -1, "key signature" },
};
} // namespace

// Positions start at the track's offset in the file's bytes, so faults are placed from the start
// of the file; trackIndex is not checked here.
MidiTrackReader::MidiTrackReader (const StandardMidiFile& fileToRead, size_t trackIndex)
    : File (fileToRead), Bytes (fileToRead.Bytes()), Position (fileToRead.Tracks()[trackIndex].Offset),
      End (Position + fileToRead.Tracks()[trackIndex].Size), TrackNumber ((int) trackIndex + 1)
{
}

void MidiTrackReader::Fail (size_t at, const juce::String& what) const
{
    throw RenderError (File.Name() + ": track " + juce::String (TrackNumber) + ", byte "
                       + juce::String ((juce::int64) at) + ": " + what);
}

juce::uint8 MidiTrackReader::ByteAt (size_t at, const char* runningPast) const
{
    if (at >= End)
        Fail (at, juce::String (runningPast) + " runs past the end of the track");

    return Bytes[at];
}

juce::uint32 MidiTrackReader::ReadVariableLength (const char* what)
{
    const auto start = Position;
    juce::uint32 value = 0;

    // Seven bits a byte, most significant first, until a byte with its top bit clear: 0x81 0x00
    // gives 1, then 1<<7 = 128.
    for (int i = 0; i < 4; ++i)
    {
        const auto byte = ByteAt (Position++, what);
        value = (value << 7) | (byte & 0x7fu);

        if ((byte & 0x80) == 0)
            return value;
    }

    Fail (start, juce::String (what) + " is longer than the four bytes a variable-length number may take");
}

bool MidiTrackReader::Next (MidiFileEvent& event)
{
    if (Ended)
        return false;

    if (Position >= End)
    {
        Ended = true; // no end-of-track event: the track ends with its last byte
        return false;
    }

    Ticks += ReadVariableLength ("a delta-time");
    // Cleared so SysEx and meta events that fill nothing come back as kind Other with size 0.
    event = {};
    event.Tick = Ticks;

    const auto at = Position;
    const auto first = ByteAt (Position, "an event");

    // Reuses the last status; Position is not advanced, so this byte becomes data byte 1.
    if (first < 0x80)
    {
        if (RunningStatus == 0)
            Fail (at, "a data byte (" + HexByte (first) + ") where an event must start, with no running status to continue");

        ReadChannelMessage (RunningStatus, event);
        return true;
    }

    ++Position;

    if (first < 0xf0)
    {
        RunningStatus = first;
        ReadChannelMessage (first, event);
    }
    else if (first == 0xf0 || first == 0xf7)
    {
        SkipSysEx (first);
    }
    else if (first == 0xff)
    {
        ReadMeta (event);
    }
    else
    {
        Fail (at, "status byte " + HexByte (first) + " is a real-time or system common message, which a MIDI file cannot hold");
    }

    return true;
}

// Running status continues over meta and SysEx events as most readers (JUCE's among them) allow.
void MidiTrackReader::ReadChannelMessage (juce::uint8 status, MidiFileEvent& event)
{
    const auto* name = ChannelMessageName (status);
    event.Kind = MidiFileEvent::Kind::Channel;
    event.Bytes[0] = status;
    event.Size = (juce::uint8) (1 + DataBytesOf (status));

    // Only data bytes are accepted here, so a status byte inside a message is refused rather than
    // started as a new event.
    for (int i = 1; i < event.Size; ++i)
    {
        const auto at = Position;
        const auto data = ByteAt (Position++, "a channel message");

        if (data >= 0x80)
            Fail (at, "data byte " + juce::String (i) + " of a " + name + " is " + HexByte (data)
                          + "; data bytes run from 0x00 to 0x7F");

        event.Bytes[i] = data;
    }
}

void MidiTrackReader::SkipSysEx (juce::uint8 status)
{
    const auto* what = status == 0xf0 ? "a SysEx event" : "an escape (F7) event";
    const auto at = Position - 1;
    const auto length = ReadVariableLength (what);

    // Compared with the room left rather than added to Position, which cannot overflow; ByteAt
    // leaves Position no further than End.
    if (length > End - Position)
        Fail (at, juce::String (what) + " of " + juce::String ((juce::int64) length) + " bytes runs past the end of the track");

    Position += length;
}

void MidiTrackReader::ReadMeta (MidiFileEvent& event)
{
    const auto at = Position - 1;
    const auto type = ByteAt (Position++, "a meta event");

    if (type >= 0x80)
        Fail (at, "meta event type " + HexByte (type) + " is not one; types run from 0x00 to 0x7F");

    const auto length = ReadVariableLength ("a meta event's length");

    if (length > End - Position)
        Fail (at, "a meta event of " + juce::String ((juce::int64) length) + " bytes runs past the end of the track");

    for (const auto& fixed : FixedMetaLengths)
        if (fixed.Type == type && (int) length != fixed.Length && (int) length != fixed.Alternative)
            Fail (at, "a meta event of type " + HexByte (type) + " (" + fixed.Name + ") has length "
                          + juce::String ((juce::int64) length) + "; it takes " + juce::String (fixed.Length)
                          + (fixed.Alternative >= 0 ? " or " + juce::String (fixed.Alternative) : juce::String())
                          + (fixed.Length == 1 ? " byte" : " bytes"));

    const auto* data = Bytes + Position;
    Position += length;

    if (type == 0x51)
    {
        event.Kind = MidiFileEvent::Kind::Tempo;
        // Three big-endian bytes, which the length check guarantees; 07 A1 20 gives 500000, 120
        // beats a minute.
        event.Tempo = (juce::uint32) data[0] << 16 | (juce::uint32) data[1] << 8 | data[2];

        if (event.Tempo == 0)
            Fail (at, "a tempo of 0 microseconds a quarter note gives no length to a tick");
    }
    else if (type == 0x2f)
    {
        event.Kind = MidiFileEvent::Kind::EndOfTrack;
        // Next returns false from here on; any byte still left before End is a fault reported at
        // the first of them.
        Ended = true;

        if (Position < End)
            Fail (Position, juce::String ((juce::int64) (End - Position))
                                + " bytes follow the track's end-of-track event, which must come last");
    }
}
} // namespace gorlan::render
