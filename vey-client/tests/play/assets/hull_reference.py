#!/usr/bin/python3
"""An independent model of a ship outline seen from above: the convex hull of 2-D points by a sort in
the total order of 32-bit floats and a monotone chain, cut to 12 corners by dropping, one at a
time, the corner that adds the least area.

Every float operation is rounded to binary32, as the client computes it: a product, sum or
difference of two binary32 values computed in binary64 and rounded once is the correctly rounded
binary32 result.

Input, one case per line: "hull" and the points' coordinates as hexadecimal bit patterns, then "|"
and the client's outline the same way. Exits 1 and names the first case that differs.
"""
import struct
import sys

CORNERS = 12


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def from_bits(word):
    return struct.unpack("<f", struct.pack("<I", int(word, 16)))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def total_order(x):
    b = bits(x)
    return (~b) & 0xFFFFFFFF if b & 0x80000000 else b | 0x80000000


def sub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]))


def cross(a, b):
    return f32(f32(a[0] * b[1]) - f32(a[1] * b[0]))


def hull(points):
    points = sorted(points, key=lambda p: (total_order(p[0]), total_order(p[1])))
    distinct = []
    for p in points:
        if distinct and distinct[-1][0] == p[0] and distinct[-1][1] == p[1]:
            continue
        distinct.append(p)
    if len(distinct) < 3:
        return distinct

    def chain(ordered):
        out = []
        for p in ordered:
            while len(out) >= 2 and cross(sub(out[-1], out[-2]), sub(p, out[-2])) <= 0:
                out.pop()
            out.append(p)
        return out

    outline = chain(distinct)[:-1] + chain(list(reversed(distinct)))[:-1]
    while len(outline) > CORNERS:
        n = len(outline)
        areas = []
        for i in range(n):
            prev, nxt = outline[i - 1], outline[(i + 1) % n]
            areas.append(abs(cross(sub(nxt, prev), sub(outline[i], prev))))
        smallest = 0
        for i in range(1, n):
            if areas[i] < areas[smallest]:
                smallest = i
        del outline[smallest]
    return outline


def main(path):
    with open(path) as cases:
        for number, line in enumerate(cases, 1):
            given, _, got = line.partition("|")
            words = given.split()[1:]
            points = [(from_bits(words[i]), from_bits(words[i + 1])) for i in range(0, len(words), 2)]
            want = [w for p in hull(points) for w in (bits(p[0]), bits(p[1]))]
            have = [int(w, 16) for w in got.split()]
            if want != have:
                print(f"case {number}: the model gives {[hex(w) for w in want]}, the client {[hex(w) for w in have]}")
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
