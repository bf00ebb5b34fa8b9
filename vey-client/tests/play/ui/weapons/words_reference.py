#!/usr/bin/env python3
"""The weapon state words' figures recomputed in float32 from their definitions.

Each line of the case file: a name, the input words, "|", the text the client gave.
  distance bits | text          (bits: the metres' IEEE-754 float32 bit pattern, in hex)
  seconds secs nanos | text     (decimal whole seconds and nanoseconds)
Distances: under 1000 m "{:.0f} m", under 9950 m "{:.1f} km" of metres / 1000 in float32, else
"{:.0f} km"; the form is chosen before rounding. Seconds: float32(secs) + float32(nanos) / 1e9 in
float32, "{:.1f} s". Python's % formatting rounds the exact binary value, halves to even, as {fmt}
does. Exits 1 after printing every difference.
"""
import sys

import numpy as np

f32 = np.float32


def from_bits(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0]


def distance(m):
    if m < f32(1000):
        return "%.0f m" % float(m)
    km = f32(m) / f32(1000)
    if m < f32(9950):
        return "%.1f km" % float(km)
    return "%.0f km" % float(km)


def seconds(secs, nanos):
    s = f32(secs) + f32(f32(nanos) / f32(1e9))
    return "%.1f s" % float(s)


def main(path):
    bad = 0
    with open(path, encoding="utf-8") as cases:
        for line in cases:
            head, given = line.rstrip("\n").split(" | ", 1)
            words = head.split()
            if words[0] == "distance":
                want = distance(from_bits(words[1]))
            else:
                want = seconds(int(words[1]), int(words[2]))
            if want != given:
                bad += 1
                print(f"{head}: model {want!r}, client {given!r}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
