#pragma once

// Standard MIDI Files written byte by byte, so that a test can make the unusual ones
// (unknown chunks, long headers, odd divisions) that no MIDI library writes.

#include <initializer_list>
#include <string>

namespace midibytes
{
inline std::string BigEndian (unsigned value, int bytes)
{
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text += (char) ((value >> (8 * i)) & 0xff);
    return text;
}

inline std::string VariableLength (unsigned value)
{
    std::string text (1, (char) (value & 0x7f));
    while ((value >>= 7) > 0)
        text.insert (text.begin(), (char) (0x80 | (value & 0x7f)));
    return text;
}

inline std::string Chunk (const std::string& type, const std::string& body)
{
    return type + BigEndian ((unsigned) body.size(), 4) + body;
}

// extra: bytes a later revision of the format might add to the header.
inline std::string Header (int type, int tracks, int division, const std::string& extra = {})
{
    return Chunk ("MThd", BigEndian ((unsigned) type, 2) + BigEndian ((unsigned) tracks, 2)
                          + BigEndian ((unsigned) division, 2) + extra);
}

struct Event
{
    unsigned ticksAfterPrevious;
    std::string bytes;
};

inline std::string NoteOn (int key, int channel = 0)  { return { (char) (0x90 | channel), (char) key, (char) 100 }; }
inline std::string NoteOff (int key, int channel = 0) { return { (char) (0x80 | channel), (char) key, (char) 64 }; }
inline std::string Tempo (unsigned microsecondsPerBeat) { return std::string ("\xff\x51\x03", 3) + BigEndian (microsecondsPerBeat, 3); }

inline std::string LittleEndian32 (unsigned value)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += (char) ((value >> (8 * i)) & 0xff);
    return text;
}

// An RMID file: the MIDI file as the data chunk of a RIFF container.
inline std::string RiffWrapped (const std::string& midi)
{
    return "RIFF" + LittleEndian32 ((unsigned) midi.size() + 12) + "RMID" + "data" + LittleEndian32 ((unsigned) midi.size()) + midi;
}

// The end-of-track event comes the given number of ticks after the last event.
inline std::string Track (std::initializer_list<Event> events, unsigned endAfter = 0)
{
    std::string body;
    for (const auto& event : events)
        body += VariableLength (event.ticksAfterPrevious) + event.bytes;
    body += VariableLength (endAfter) + std::string ("\xff\x2f\x00", 3);
    return Chunk ("MTrk", body);
}
} // namespace midibytes
