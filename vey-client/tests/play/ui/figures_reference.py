#!/usr/bin/env python3
"""The look helpers' figures recomputed in float32 from their definitions.

Each line of the case file: a name, the input words in hex, "|", the words the client gave.
  roll a | text
  bearing x y z | text
  elevation x y z | text
  climb v | text          (the text "none" when the client gave none)
  distance v | text
  until later_hi later_lo tick_hi tick_lo fraction | nanoseconds
Floats are given as their IEEE-754 bit patterns. Exits 1 after printing every difference.
"""
import math
import sys

import numpy as np

f32 = np.float32
HALF = f32(0.49999997)
DEG = f32(57.29578)


def f(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0]


def round_half_away(v):
    # truncate(v + just under a half, with v's sign)
    return np.trunc(f32(v + f32(math.copysign(HALF, v))))


def plus_zero(v):
    return f32(0) if v == 0 else v


def degrees(v):
    return "%.0f°" % float(plus_zero(v))


def roll(a):
    turn = f32(2) * f32(math.pi)
    angle = f32(f32(a) * turn) / f32(65536)
    if angle > f32(math.pi):
        angle = f32(angle - turn)
    return degrees(round_half_away(f32(angle * DEG)))


def bearing(x, y, z):
    r = round_half_away(f32(np.arctan2(x, -z) * DEG))
    m = f32(math.fmod(r, 360))
    if m < 0:
        m = f32(m + 360)
    return "%03.0f°" % abs(float(m))


def elevation(x, y, z):
    y = min(max(y, f32(-1)), f32(1))
    return degrees(round_half_away(f32(np.arcsin(y) * DEG)))


def climb(v):
    size = abs(v)
    if not size > 1:
        return "none"
    sign = "+" if v >= 0 else "-"
    if size < 1000:
        return sign + "%.0f m" % float(size)
    if size < 9950:
        return sign + "%.1f km" % float(f32(size / f32(1000)))
    return sign + "%.0f km" % float(f32(size / f32(1000)))


def distance(v):
    if v < 1000:
        return "%.0f m" % float(v)
    if v < 9950:
        return "%.1f km" % float(f32(v / f32(1000)))
    return "%.0f km" % float(f32(v / f32(1000)))


def until(later, tick, fraction):
    if later <= tick:
        return "0"
    ticks = min(later - tick, 2**32 - 1)
    passed = round(float(f32(fraction * f32(0.05))) * 1e9)
    return str(max(ticks * 50_000_000 - passed, 0))


def main():
    bad = 0
    for line in open(sys.argv[1], encoding="utf-8"):
        left, given = line.rstrip("\n").split(" | ")
        name, *words = left.split()
        if name == "roll":
            want = roll(int(words[0], 16))
        elif name in ("bearing", "elevation"):
            want = (bearing if name == "bearing" else elevation)(*(f(w) for w in words))
        elif name == "climb":
            want = climb(f(words[0]))
        elif name == "distance":
            want = distance(f(words[0]))
        elif name == "until":
            later = int(words[0], 16) << 32 | int(words[1], 16)
            tick = int(words[2], 16) << 32 | int(words[3], 16)
            want = until(later, tick, f(words[4]))
        else:
            raise SystemExit(f"unknown case {name}")
        if want != given:
            bad += 1
            print(f"{left}: the model gives {want!r}, the client {given!r}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
