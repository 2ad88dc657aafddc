#!/usr/bin/env python3
"""without-modwheel.py IN.mid OUT.mid: copies a Standard MIDI File without its modulation-wheel
(controller 1) events, their time added to the next event, so that every other event keeps its tick."""
import struct
import sys


def read_number(data, at):
    value = 0
    while True:
        byte = data[at]
        at += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, at


def write_number(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def event_length(data, at, status):
    """Bytes of the event's body from `at` (after its status byte, if written)."""
    if status == 0xFF:
        length, start = read_number(data, at + 1)
        return start - at + length
    if status in (0xF0, 0xF7):
        length, start = read_number(data, at)
        return start - at + length
    return 1 if (status & 0xF0) in (0xC0, 0xD0) else 2


def filter_track(data):
    out, at, status, pending = bytearray(), 0, 0, 0
    while at < len(data):
        delta, at = read_number(data, at)
        explicit = data[at] >= 0x80
        if explicit:
            status = data[at]
            at += 1
        length = event_length(data, at, status)
        body = data[at:at + length]
        at += length
        if (status & 0xF0) == 0xB0 and body[0] == 1:
            pending += delta
            continue
        # Every kept event carries its own status byte, so no dropped one is relied on.
        out += write_number(pending + delta) + bytes([status]) + body
        pending = 0
    return bytes(out)


def main(source, target):
    data = open(source, "rb").read()
    assert data[:4] == b"MThd", f"{source} is not a Standard MIDI File"
    header_length = struct.unpack(">I", data[4:8])[0]
    out, at = bytearray(data[:8 + header_length]), 8 + header_length
    while at < len(data):
        kind, length = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + length]
        if kind == b"MTrk":
            body = filter_track(body)
        out += kind + struct.pack(">I", len(body)) + body
        at += 8 + length
    open(target, "wb").write(out)


if __name__ == "__main__":
    main(*sys.argv[1:])
