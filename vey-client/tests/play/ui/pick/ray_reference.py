#!/usr/bin/env python3
"""A rock's first ray hit at a field placement, recomputed in float64 from the placed triangles.

The case file: "place" with the placement's grid position (3 decimal), rotation (x y z w) and scale
(float bits in hex); then "tri" lines of 9 model coordinates (float bits); then "ray" lines of a
start (3 decimal grid steps), a unit direction (3 float bits), "|", and the client's metres
(float bits) or "none". Each hit must agree within 1 mm a metre plus 2 cm. Exits 1 after printing
every difference.
"""
import sys

import numpy as np


def f(word):
    return float(np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0])


def rotate(q, v):
    x, y, z, w = q
    u = np.array([x, y, z])
    return v + 2.0 * np.cross(u, np.cross(u, v) + w * v)


def first_hit(origin, direction, corners):
    a, b, c = corners
    e1, e2 = b - a, c - a
    p = np.cross(direction, e2)
    det = np.einsum("ij,ij->i", e1, p)
    with np.errstate(divide="ignore", invalid="ignore"):
        s = origin - a
        u = np.einsum("ij,ij->i", s, p) / det
        q = np.cross(s, e1)
        v = (q @ direction) / det
        t = np.einsum("ij,ij->i", e2, q) / det
    hit = (np.abs(det) > 1e-12) & (u >= 0) & (u <= 1) & (v >= 0) & (u + v <= 1) & (t >= 0)
    return float(t[hit].min()) if hit.any() else None


def main():
    place = None
    model = []
    world = None
    bad = 0
    for number, text in enumerate(open(sys.argv[1]), 1):
        words = text.split()
        if words[0] == "place":
            at = np.array([int(w) for w in words[1:4]], dtype=np.float64) / 128.0
            rotation = [f(w) for w in words[4:8]]
            scale = f(words[8])
            place = (at, rotation, scale)
        elif words[0] == "tri":
            c = [f(w) for w in words[1:10]]
            model.append([np.array(c[0:3]), np.array(c[3:6]), np.array(c[6:9])])
        else:
            if world is None:
                at, rotation, scale = place
                world = [np.array([at + rotate(rotation, tri[k] * scale) for tri in model]) for k in range(3)]
            start = np.array([int(w) for w in words[1:4]], dtype=np.float64) / 128.0
            direction = np.array([f(w) for w in words[4:7]])
            want = first_hit(start, direction, world)
            given = words[8]
            if want is None or given == "none":
                ok = want is None and given == "none"
            else:
                ok = abs(f(given) - want) <= 1e-3 * want + 0.02
            if not ok:
                bad += 1
                print(f"line {number}: model {want}, client {given if given == 'none' else f(given)}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
