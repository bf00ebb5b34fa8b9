#!/usr/bin/env python3
"""The plane step and the octahedral decode recomputed from their definitions.

Each line of the case file: a name, the input words, "|", what the client gave.
  step bits | bits-or-none   (bits: float32 patterns in hex: the distance in metres, the step)
  octa a b | x y z           (the decoded unit vector as float32 patterns in hex)
The step: d = float32(0.22) × distance in float32; the largest of 1, 2 and 5 times a power of ten
not above d, found in exact rational arithmetic, as a float32; none unless d is positive and finite.
The decode: x = a / 32767, y = b / 32767 and z = 1 - |x| - |y| in float32; below the equator x and
y fold over; then each divided by the float32 length. Exits 1 after printing every difference.
"""
import math
import sys
from fractions import Fraction

import numpy as np

f32 = np.float32


def from_bits(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0]


def bits(v):
    return "%x" % int(np.array([v], dtype=np.float32).view(np.uint32)[0])


def step(distance):
    d = f32(f32(0.22) * f32(distance))
    if not (d > 0) or not math.isfinite(float(d)):
        return "none"
    exact = Fraction(float(d))
    k = math.floor(math.log10(float(d))) + 1
    while Fraction(10) ** k > exact:
        k -= 1
    best = None
    for m in (1, 2, 5):
        v = m * Fraction(10) ** k
        if v <= exact:
            best = v
    return bits(f32(float(best)))


def octa(a, b):
    with np.errstate(all="ignore"):
        x = f32(a) / f32(32767)
        y = f32(b) / f32(32767)
        z = f32(f32(1) - abs(x)) - abs(y)
        if z < 0:
            x, y = f32(math.copysign(float(f32(1) - abs(y)), float(x))), f32(math.copysign(float(f32(1) - abs(x)), float(y)))
        length = f32(np.sqrt(f32(f32(x * x + y * y) + z * z)))
        return " ".join(bits(c / length) for c in (x, y, z))


def main(path):
    bad = 0
    with open(path, encoding="utf-8") as cases:
        for line in cases:
            head, given = line.rstrip("\n").split(" | ", 1)
            words = head.split()
            if words[0] == "step":
                want = step(from_bits(words[1]))
            else:
                want = octa(int(words[1]), int(words[2]))
            if want != given:
                bad += 1
                print(f"{head}: model {want!r}, client {given!r}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
