#!/usr/bin/env python3
"""The camera view's direction and pixel count, recomputed in float32 from their definitions.

Each line of the case file: a name, the input words in hex, "|", the output words the client gave.
  octa  x y z | 1 u v    (or 0 0 0 when the direction has no form)
  pixels height fov | p
Floats are given as their IEEE-754 bit patterns. Exits 1 on the first difference.
"""
import sys

import numpy as np

f32 = np.float32


def f(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0]


def quantise(c):
    r = np.rint(f32(c) * f32(32767))  # numpy rounds halves to even
    return int(min(max(r, f32(-32768)), f32(32767)))


def sign(v):
    return f32(-1) if v < 0 else f32(1)


def octa(x, y, z):
    if not (np.isfinite(x) and np.isfinite(y) and np.isfinite(z)):
        return [0, 0, 0]
    largest = max(abs(x), abs(y), abs(z))
    if not largest > 0:
        return [0, 0, 0]
    x, y, z = x / largest, y / largest, z / largest
    total = (abs(x) + abs(y)) + abs(z)
    x, y, z = x / total, y / total, z / total
    if z < 0:
        x, y = (f32(1) - abs(y)) * sign(x), (f32(1) - abs(x)) * sign(y)
    return [1, quantise(x) & 0xFFFF, quantise(y) & 0xFFFF]


def pixels(height, fov):
    p = f32(height) / fov
    if np.isnan(p):
        p = f32(0)
    p = min(max(p, f32(0)), f32(65535))
    p = int(p)
    return [1 if p == 0 else p]


def main():
    failures = 0
    with np.errstate(all="ignore"), open(sys.argv[1]) as cases:
        for line in cases:
            inputs, outputs = line.split("|")
            name, *words = inputs.split()
            got = [int(w, 16) for w in outputs.split()]
            if name == "octa":
                want = octa(*(f(w) for w in words))
            elif name == "pixels":
                want = pixels(int(words[0], 16), f(words[1]))
            else:
                raise SystemExit(f"unknown case {name}")
            if got != want:
                failures += 1
                if failures <= 10:
                    print(f"{line.strip()}: the model gives {' '.join(format(w, 'x') for w in want)}")
    if failures:
        print(f"{failures} cases differ")
        sys.exit(1)


if __name__ == "__main__":
    main()
