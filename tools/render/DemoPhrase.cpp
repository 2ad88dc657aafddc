/*
 * Builds, in code, a five-bar MIDI phrase in 4/4 at 112 beats per minute. It has a conductor track
 * with a name, tempo and time signature, a bass line, held chords, and a lead with a pitch bend
 * and a modulation-wheel swell. The phrase is offered three ways: as a juce::MidiFile, as the
 * bytes of a type-1 Standard MIDI File, and as one time-sorted sequence in seconds without meta
 * events. Each call builds the phrase again from scratch.
 */
#include "DemoPhrase.h"

#include <array>
#include <cmath>

namespace gorlan::render
{
namespace
{
// The file header uses this value as ticks per quarter note, so every position below is in these
// ticks.
constexpr int TicksPerBeat = 960;
constexpr int TicksPerBar = 4 * TicksPerBeat;
constexpr double BeatsPerMinute = 112.0;

constexpr int BassChannel = 1;
constexpr int ChordChannel = 2;
constexpr int LeadChannel = 3;

void AddNote (juce::MidiMessageSequence& track, int channel, int note, int startTick, int lengthTicks, int velocity)
{
    track.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), startTick);
    track.addEvent (juce::MidiMessage::noteOff (channel, note), startTick + lengthTicks);
}

juce::MidiMessageSequence ConductorTrack (int lengthTicks)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, "Gorlan demo"), 0);
    // The tempo is given in microseconds per quarter note: 60,000,000 / 112 ≈ 535714.
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / BeatsPerMinute)), 0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0);
    // The end of track falls at five bars (19200 ticks), so the file's length includes the closing
    // bar.
    track.addEvent (juce::MidiMessage::endOfTrack(), lengthTicks);
    return track;
}

// Roots of Am, F, C, G, then Am again for the closing bar.
constexpr std::array<int, 5> BassRoots { 33, 29, 36, 31, 33 };

juce::MidiMessageSequence BassTrack()
{
    // Eighth notes over each bar's root: root, root, octave, root, fifth, root, octave, fifth.
    constexpr std::array<int, 8> Pattern { 0, 0, 12, 0, 7, 0, 12, 7 };
    juce::MidiMessageSequence track;
    const int eighth = TicksPerBeat / 2;

    for (int bar = 0; bar < 4; ++bar)
        for (int step = 0; step < 8; ++step)
            AddNote (track, BassChannel, BassRoots[(size_t) bar] + Pattern[(size_t) step],
                     bar * TicksPerBar + step * eighth, eighth * 3 / 4, step % 2 == 0 ? 104 : 84);

    // The closing bar holds a single root note for the whole bar.
    AddNote (track, BassChannel, BassRoots[4], 4 * TicksPerBar, TicksPerBar, 100);
    return track;
}

juce::MidiMessageSequence ChordTrack()
{
    constexpr std::array<std::array<int, 3>, 5> Chords {{ { 57, 60, 64 }, { 57, 60, 65 }, { 55, 60, 64 },
                                                          { 55, 59, 62 }, { 57, 60, 64 } }};
    juce::MidiMessageSequence track;

    for (int bar = 0; bar < 4; ++bar)
        for (int half = 0; half < 2; ++half)
            for (auto note : Chords[(size_t) bar])
                AddNote (track, ChordChannel, note, bar * TicksPerBar + half * 2 * TicksPerBeat,
                         TicksPerBeat * 3 / 2, 72);

    for (auto note : Chords[4])
        AddNote (track, ChordChannel, note, 4 * TicksPerBar, TicksPerBar, 80);

    return track;
}

// A smooth 0 … 1 … 0 or 0 … 1 shape sampled every 32nd of a beat.
template <typename MakeEvent>
void AddRamp (juce::MidiMessageSequence& track, int startTick, int lengthTicks, bool backDown, MakeEvent makeEvent)
{
    // Samples are 960 / 32 = 30 ticks apart, and the loop includes lengthTicks itself. The lengths
    // used, 1920 and 2880, give 65 and 97 events, the last at the shape's end.
    const int step = TicksPerBeat / 32;

    for (int tick = 0; tick <= lengthTicks; tick += step)
    {
        const double position = (double) tick / lengthTicks;
        // sin(π·p) rises to 1 at the middle and returns to 0. 0.5 − 0.5·cos(π·p) rises from 0 to 1
        // with flat ends.
        const double shape = backDown ? std::sin (juce::MathConstants<double>::pi * position)
                                      : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * position);
        track.addEvent (makeEvent (shape), startTick + tick);
    }
}

juce::MidiMessageSequence LeadTrack()
{
    juce::MidiMessageSequence track;
    const int bendStart = 2 * TicksPerBar;
    const int swellStart = 3 * TicksPerBar;

    // Bar 3: D5, bent up a whole tone to E5 and back.
    AddNote (track, LeadChannel, 74, bendStart, TicksPerBar - TicksPerBeat / 4, 96);
    // The bend starts one beat into the bar and lasts two beats, so it is back at centre three
    // beats in.
    AddRamp (track, bendStart + TicksPerBeat, 2 * TicksPerBeat, true, [] (double shape)
    {
        // 8192 is the pitch wheel's centre; adding up to 8191 reaches 16383, the wheel's top.
        return juce::MidiMessage::pitchWheel (LeadChannel, 8192 + (int) std::lround (shape * 8191.0));
    });

    // Bar 4: B4 with the modulation wheel swelling in, released at the bar's end.
    AddNote (track, LeadChannel, 71, swellStart, TicksPerBar - TicksPerBeat / 4, 96);
    AddRamp (track, swellStart, 3 * TicksPerBeat, false, [] (double shape)
    {
        return juce::MidiMessage::controllerEvent (LeadChannel, 1, (int) std::lround (shape * 127.0));
    });
    // Sets the wheel back to 0 at the start of bar 5, so the swell does not carry into the closing
    // bar.
    track.addEvent (juce::MidiMessage::controllerEvent (LeadChannel, 1, 0), 4 * TicksPerBar);
    return track;
}
} // namespace

juce::MidiFile CreateDemoPhrase()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (TicksPerBeat);
    file.addTrack (ConductorTrack (5 * TicksPerBar));
    file.addTrack (BassTrack());
    file.addTrack (ChordTrack());
    file.addTrack (LeadTrack());
    return file;
}

juce::MemoryBlock DemoPhraseFileData()
{
    juce::MemoryOutputStream stream;
    // Format 1 writes each added track as its own track in the file.
    CreateDemoPhrase().writeTo (stream, 1);
    return stream.getMemoryBlock();
}

juce::MidiMessageSequence DemoPhraseInSeconds()
{
    auto file = CreateDemoPhrase();
    // Times are converted with the conductor track's tempo, so they are in seconds at 112 BPM.
    file.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence events;

    for (int track = 0; track < file.getNumTracks(); ++track)
        for (const auto* event : *file.getTrack (track))
            if (! event->message.isMetaEvent())
                events.addEvent (event->message);

    events.sort();
    return events;
}
} // namespace gorlan::render
