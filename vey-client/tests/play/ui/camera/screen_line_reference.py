#!/usr/bin/env python3
"""The screen segment of a world segment, recomputed in float32 from its definition.

Each line of the case file: the view's 16 view-projection words (column-major), its near value,
the viewport width and height, the eye's three grid coordinates, the ends a and b (three grid
coordinates each), "|", then "none" or the client's four screen words. Floats are given as their
IEEE-754 bit patterns in hex, grid coordinates in decimal. Exits 1 after printing every difference.
"""
import sys

import numpy as np

f32 = np.float32


def f(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0]


def clip(m, p):
    # the overlay's clip: column-major m applied to (p, 1), summed x, y, z, then the translation
    x, y, z = p
    return [f32(f32(f32(m[8 + r] * z) + f32(f32(m[4 + r] * y) + f32(m[r] * x))) + m[12 + r]) for r in range(4)]


def metres(eye, q):
    return [f32(f32(int(q[i]) - int(eye[i])) * f32(1.0 / 128.0)) for i in range(3)]


def screen(c, w, h):
    x = f32(f32(f32(0.5) + f32(f32(f32(0.5) * c[0]) / c[3])) * w)
    y = f32(f32(f32(0.5) - f32(f32(f32(0.5) * c[1]) / c[3])) * h)
    return x, y


def line(words):
    m = [f(v) for v in words[:16]]
    near, width, height = f(words[16]), f(words[17]), f(words[18])
    eye = [int(v) for v in words[19:22]]
    a = clip(m, metres(eye, words[22:25]))
    b = clip(m, metres(eye, words[25:28]))
    if a[3] < near and b[3] < near:
        return None
    if a[3] < near or b[3] < near:
        t = f32(f32(near - a[3]) / f32(b[3] - a[3]))
        cut = [f32(a[0] + f32(t * f32(b[0] - a[0]))), f32(a[1] + f32(t * f32(b[1] - a[1]))), None, near]
        if a[3] < near:
            a = cut
        else:
            b = cut
    w = max(width, f32(1.0))
    h = max(height, f32(1.0))
    return screen(a, w, h) + screen(b, w, h)


def main():
    bad = 0
    with np.errstate(all="ignore"):
        for number, text in enumerate(open(sys.argv[1]), 1):
            left, given = text.split("|")
            want = line(left.split())
            given = given.split()
            if want is None:
                ok = given == ["none"]
            else:
                ok = len(given) == 4 and all(f(g) == w or (np.isnan(f(g)) and np.isnan(w)) for g, w in zip(given, want))
            if not ok:
                bad += 1
                print(f"line {number}: model {want}, client {given}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
