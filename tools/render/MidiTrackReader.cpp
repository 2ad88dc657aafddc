#include "MidiTrackReader.h"

#include "RenderError.h"

#include <cstdio>

namespace gorlan::render
{
namespace
{
juce::String hexByte (juce::uint8 value)
{
    char text[8];
    std::snprintf (text, sizeof (text), "0x%02X", (unsigned) value);
    return text;
}

const char* channelMessageName (juce::uint8 status)
{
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

int dataBytesOf (juce::uint8 status)
{
    const auto kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

// The lengths the standard gives meta events of fixed size, or -1 where any length is allowed.
struct MetaLength
{
    int type;
    int length, alternative;
    const char* name;
};

const MetaLength fixedMetaLengths[] = {
    { 0x00, 2, 0, "sequence number" }, { 0x20, 1, -1, "channel prefix" }, { 0x21, 1, -1, "port" },
    { 0x2f, 0, -1, "end of track" },   { 0x51, 3, -1, "tempo" },          { 0x54, 5, -1, "SMPTE offset" },
    { 0x58, 4, -1, "time signature" }, { 0x59, 2, -1, "key signature" },
};
} // namespace

MidiTrackReader::MidiTrackReader (const StandardMidiFile& fileToRead, size_t trackIndex)
    : file (fileToRead), bytes (fileToRead.bytes()), position (fileToRead.tracks()[trackIndex].offset),
      end (position + fileToRead.tracks()[trackIndex].size), trackNumber ((int) trackIndex + 1)
{
}

void MidiTrackReader::fail (size_t at, const juce::String& what) const
{
    throw RenderError (file.name() + ": track " + juce::String (trackNumber) + ", byte "
                       + juce::String ((juce::int64) at) + ": " + what);
}

juce::uint8 MidiTrackReader::byteAt (size_t at, const char* runningPast) const
{
    if (at >= end)
        fail (at, juce::String (runningPast) + " runs past the end of the track");

    return bytes[at];
}

juce::uint32 MidiTrackReader::readVariableLength (const char* what)
{
    const auto start = position;
    juce::uint32 value = 0;

    for (int i = 0; i < 4; ++i)
    {
        const auto byte = byteAt (position++, what);
        value = (value << 7) | (byte & 0x7fu);

        if ((byte & 0x80) == 0)
            return value;
    }

    fail (start, juce::String (what) + " is longer than the four bytes a variable-length number may take");
}

bool MidiTrackReader::next (MidiFileEvent& event)
{
    if (ended)
        return false;

    if (position >= end)
    {
        ended = true; // no end-of-track event: the track ends with its last byte
        return false;
    }

    ticks += readVariableLength ("a delta-time");
    event = {};
    event.tick = ticks;

    const auto at = position;
    const auto first = byteAt (position, "an event");

    if (first < 0x80)
    {
        if (runningStatus == 0)
            fail (at, "a data byte (" + hexByte (first) + ") where an event must start, with no running status to continue");

        readChannelMessage (runningStatus, event);
        return true;
    }

    ++position;

    if (first < 0xf0)
    {
        runningStatus = first;
        readChannelMessage (first, event);
    }
    else if (first == 0xf0 || first == 0xf7)
    {
        skipSysEx (first);
    }
    else if (first == 0xff)
    {
        readMeta (event);
    }
    else
    {
        fail (at, "status byte " + hexByte (first) + " is a real-time or system common message, which a MIDI file cannot hold");
    }

    return true;
}

// Running status continues over meta and SysEx events as most readers (JUCE's among them) allow.
void MidiTrackReader::readChannelMessage (juce::uint8 status, MidiFileEvent& event)
{
    const auto* name = channelMessageName (status);
    event.kind = MidiFileEvent::Kind::channel;
    event.bytes[0] = status;
    event.size = (juce::uint8) (1 + dataBytesOf (status));

    for (int i = 1; i < event.size; ++i)
    {
        const auto at = position;
        const auto data = byteAt (position++, "a channel message");

        if (data >= 0x80)
            fail (at, "data byte " + juce::String (i) + " of a " + name + " is " + hexByte (data)
                          + "; data bytes run from 0x00 to 0x7F");

        event.bytes[i] = data;
    }
}

void MidiTrackReader::skipSysEx (juce::uint8 status)
{
    const auto* what = status == 0xf0 ? "a SysEx event" : "an escape (F7) event";
    const auto at = position - 1;
    const auto length = readVariableLength (what);

    if (length > end - position)
        fail (at, juce::String (what) + " of " + juce::String ((juce::int64) length) + " bytes runs past the end of the track");

    position += length;
}

void MidiTrackReader::readMeta (MidiFileEvent& event)
{
    const auto at = position - 1;
    const auto type = byteAt (position++, "a meta event");

    if (type >= 0x80)
        fail (at, "meta event type " + hexByte (type) + " is not one; types run from 0x00 to 0x7F");

    const auto length = readVariableLength ("a meta event's length");

    if (length > end - position)
        fail (at, "a meta event of " + juce::String ((juce::int64) length) + " bytes runs past the end of the track");

    for (const auto& fixed : fixedMetaLengths)
        if (fixed.type == type && (int) length != fixed.length && (int) length != fixed.alternative)
            fail (at, "a meta event of type " + hexByte (type) + " (" + fixed.name + ") has length "
                          + juce::String ((juce::int64) length) + "; it takes " + juce::String (fixed.length)
                          + (fixed.alternative >= 0 ? " or " + juce::String (fixed.alternative) : juce::String())
                          + (fixed.length == 1 ? " byte" : " bytes"));

    const auto* data = bytes + position;
    position += length;

    if (type == 0x51)
    {
        event.kind = MidiFileEvent::Kind::tempo;
        event.tempo = (juce::uint32) data[0] << 16 | (juce::uint32) data[1] << 8 | data[2];

        if (event.tempo == 0)
            fail (at, "a tempo of 0 microseconds a quarter note gives no length to a tick");
    }
    else if (type == 0x2f)
    {
        event.kind = MidiFileEvent::Kind::endOfTrack;
        ended = true;

        if (position < end)
            fail (position, juce::String ((juce::int64) (end - position))
                                + " bytes follow the track's end-of-track event, which must come last");
    }
}
} // namespace gorlan::render
