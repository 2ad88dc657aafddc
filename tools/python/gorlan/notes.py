"""Plain notes as a Standard MIDI File, the form every render input takes."""
import numbers
import struct

# 24000 ticks a quarter note at 120 beats a minute: 48000 ticks a second, one a sample at 48 kHz.
TICKS_PER_QUARTER = 24000
MICROSECONDS_PER_QUARTER = 500000
TICKS_PER_SECOND = TICKS_PER_QUARTER * 1000000 // MICROSECONDS_PER_QUARTER
# A time between events is written in at most four bytes of seven bits.
LAST_TICK = 0x0FFFFFFF


def _variable_length(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(groups))


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _is_whole(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _checked(index, note):
    """The note as (start tick, end tick, key, velocity); ValueError names the note and the fault."""
    try:
        time, key, velocity, length = note
    except (TypeError, ValueError):
        raise ValueError(f"note {index}: {note!r} is not (time, key, velocity, length)") from None
    if not _is_number(time) or not time >= 0 or time == float("inf"):
        raise ValueError(f"note {index}: the time {time!r} is not a number of seconds from 0")
    if not _is_whole(key) or not 0 <= key <= 127:
        raise ValueError(f"note {index}: the key {key!r} is not a MIDI key from 0 to 127")
    if not _is_whole(velocity) or not 1 <= velocity <= 127:
        raise ValueError(f"note {index}: the velocity {velocity!r} is not a whole number from 1 to 127")
    if not _is_number(length) or not length > 0 or length == float("inf"):
        raise ValueError(f"note {index}: the length {length!r} is not a number of seconds above 0")
    start = round(time * TICKS_PER_SECOND)
    end = max(round((time + length) * TICKS_PER_SECOND), start + 1)
    if end > LAST_TICK:
        raise ValueError(f"note {index}: it ends after {LAST_TICK // TICKS_PER_SECOND} s, "
                         "later than a MIDI file of this resolution reaches")
    return start, end, int(key), int(velocity)


def notes_to_midi(notes):
    """A type 0 Standard MIDI File (bytes) playing the notes on channel 1.

    notes: (time, key, velocity, length) tuples, times and lengths in seconds, keys 0 to 127,
    velocities 1 to 127. Times land on 1/48000 s. Where one note ends as another starts, the
    release comes first, so a key struck again sounds again.
    """
    events = []
    for index, note in enumerate(notes):
        start, end, key, velocity = _checked(index, note)
        events.append((start, 1, bytes((0x90, key, velocity))))
        events.append((end, 0, bytes((0x80, key, 0))))
    if not events:
        raise ValueError("no notes to play")
    events.sort(key=lambda event: (event[0], event[1]))

    track = bytearray(b"\x00\xff\x51\x03" + MICROSECONDS_PER_QUARTER.to_bytes(3, "big"))
    now = 0
    for tick, _, message in events:
        track += _variable_length(tick - now) + message
        now = tick
    track += b"\x00\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)
