#!/usr/bin/env python3
"""compare-renders.py EXPECTED.wav ACTUAL.wav BOUND: two 32-bit float WAV renders of one job agree
when they have the same format and length, the expected one is not near silence, and no sample
differs by more than BOUND. Prints the largest difference."""
import array
import struct
import sys


def read_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path} is not a WAV file"
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        kind, length = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + length]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            samples = array.array("f", body)
        at += 8 + length + (length & 1)
    assert fmt is not None and samples is not None, f"{path} lacks its format or data"
    tag, channels, rate, _, _, bits = fmt
    assert (tag, bits) in ((3, 32), (0xFFFE, 32)), f"{path} is not 32-bit float"
    return (channels, rate), samples


def main(expected_path, actual_path, bound):
    bound = float(bound)
    expected_format, expected = read_wav(expected_path)
    actual_format, actual = read_wav(actual_path)
    if expected_format != actual_format or len(expected) != len(actual):
        sys.exit(f"{actual_path}: {actual_format}, {len(actual)} samples; expected {expected_format}, {len(expected)}")
    peak = max(abs(x) for x in expected)
    if peak < 0.01:
        sys.exit(f"{expected_path} is near silence (peak {peak})")
    worst = max(abs(a - b) for a, b in zip(expected, actual))
    print(f"{actual_path}: largest difference {worst:.3g} (bound {bound:g}, peak {peak:.3g})")
    if not worst <= bound:
        sys.exit(f"{actual_path} differs from {expected_path} by {worst:.3g}, more than {bound:g}")


if __name__ == "__main__":
    main(*sys.argv[1:])
