"""Shared by the Python tests: the renderer under test and gorlan-render run as a user runs it,
its WAV files read back independently of the module."""
import os
import struct
import subprocess

import numpy as np
import pytest

import gorlan

# The command line the module is held to, and the LV2 bundle when the run names one.
RENDER = os.environ["GORLAN_RENDER"]
LV2_BUNDLE = os.environ.get("GORLAN_LV2_BUNDLE")


def read_wav(path):
    """A WAV file's samples as a (channels, frames) array, read from its chunks: 32-bit float,
    or 16/24-bit integers scaled to -1 … 1."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path} is not a WAV file"
    at, fmt, body = 12, None, None
    while at + 8 <= len(data):
        kind, length = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[at + 8:at + 24])
        elif kind == b"data":
            body = data[at + 8:at + 8 + length]
        at += 8 + length + (length & 1)
    channels, bits = fmt[1], fmt[5]
    if bits == 32:
        samples = np.frombuffer(body, "<f4")
    elif bits == 16:
        samples = np.frombuffer(body, "<i2") / 32768.0
    else:
        triples = np.frombuffer(body, np.uint8).reshape(-1, 3).astype(np.int32)
        samples = ((triples[:, 0] << 8 | triples[:, 1] << 16 | triples[:, 2] << 24) >> 8) / 8388608.0
    return samples.reshape(-1, channels).T


def write_midi(path, notes, ticks_per_quarter=480):
    """A type 0 MIDI file at the default 120 beats a minute: (seconds, key, velocity, length)
    notes on channel 1. Times must fall on ticks (1/960 s)."""
    ticks_per_second = ticks_per_quarter * 2
    events = []
    for time, key, velocity, length in notes:
        events.append((round(time * ticks_per_second), 1, bytes((0x90, key, velocity))))
        events.append((round((time + length) * ticks_per_second), 0, bytes((0x80, key, 64))))
    track, now = bytearray(), 0
    for tick, _, message in sorted(events):
        delta = tick - now
        groups = [delta & 0x7F]
        delta >>= 7
        while delta:
            groups.append(0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(reversed(groups)) + message
        now = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as file:
        file.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks_per_quarter))
        file.write(b"MTrk" + struct.pack(">I", len(track)) + bytes(track))
    return path


def run_command_line(*arguments):
    """gorlan-render with these arguments; returns the finished process."""
    return subprocess.run([RENDER, *map(str, arguments)], capture_output=True, text=True)


def command_line_error(*arguments):
    """The message gorlan-render prints when it refuses these arguments, without its name."""
    result = run_command_line(*arguments)
    assert result.returncode != 0, f"gorlan-render accepted {arguments}"
    line = result.stderr.strip().splitlines()[-1]
    assert line.startswith("gorlan-render: "), result.stderr
    return line[len("gorlan-render: "):]


@pytest.fixture(scope="session")
def renderer():
    return gorlan.Renderer()


@pytest.fixture
def command_line(tmp_path):
    """Renders with gorlan-render into a 32-bit float WAV and returns its samples."""
    def render(*arguments):
        output = tmp_path / "command-line.wav"
        result = run_command_line(*arguments, "--bits", "32", "-o", output)
        assert result.returncode == 0, result.stderr
        return read_wav(output)
    return render


SHORT_NOTES = [(0.0, 45, 100, 0.25), (0.125, 52, 80, 0.25), (0.25, 57, 127, 0.25)]
