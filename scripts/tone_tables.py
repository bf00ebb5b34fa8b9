#!/usr/bin/env python3
"""Writes shader-common/src/tone_tables.inc: the tone mapper's curves sampled at octave knots.

Each table holds f(2^e × (1 + j / 2^bits)) for the octaves e in [first, last) and j < 2^bits, then
f(2^last): read by octave_lerp in tone_tables.hpp, which interpolates linearly between the two
knots around an input (the float's exponent and top mantissa bits pick the knot). The values are
computed in double precision; tone_tables_test checks them against the shared float maths.

    python3 scripts/tone_tables.py      (run from the repository root after changing a table)
"""
import math
import pathlib

M1, M2, C1, C2, C3 = 0.1593017578125, 78.84375, 0.8359375, 18.8515625, 18.6875


def pq(y):
    p = y ** M1
    return ((C1 + C2 * p) / (1.0 + C3 * p)) ** M2


def pq_decode(x):
    e = x ** (1.0 / M2)
    return (max(e - C1, 0.0) / (C2 - C3 * e)) ** (1.0 / M1)


def srgb_power(v):  # the sRGB transfer above its linear part, which takes no table
    return 1.055 * v ** (1.0 / 2.4) - 0.055


# name, function, first octave, last octave, knots per octave (log2); kept in step with the
# constants of tone_tables.hpp.
TABLES = [
    ("kTonePqEncode", pq, -36, 10, 7),
    ("kTonePqDecode", pq_decode, -21, 0, 8),
    ("kToneSrgb", srgb_power, -9, 0, 4),
]


def knots(first, last, bits):
    for e in range(first, last):
        for j in range(1 << bits):
            yield math.ldexp(1.0 + j / (1 << bits), e)
    yield math.ldexp(1.0, last)


def main():
    out = ["// Written by scripts/tone_tables.py; do not edit. The tone mapper's curves at octave knots",
           "// (tone_tables.hpp says how they are read)."]
    for name, f, first, last, bits in TABLES:
        values = [f(x) for x in knots(first, last, bits)]
        out.append(f"#define {name}_VALUES \\")
        for i in range(0, len(values), 6):
            row = ", ".join(f"{v:.9e}f" for v in values[i:i + 6])
            more = ", \\" if i + 6 < len(values) else ""
            out.append(f"  {row}{more}")
        out.append("")
    path = pathlib.Path(__file__).resolve().parent.parent / "shader-common" / "src" / "tone_tables.inc"
    path.write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
