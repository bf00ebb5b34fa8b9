#!/usr/bin/python3
"""The smoke shades' packings, written from their published definitions with numpy: the
shared-exponent RGB9E5 format (EXT_texture_shared_exponent: 9-bit mantissas, a 5-bit exponent with
bias 15), IEEE half precision through numpy's float16 (round to nearest even), the octahedral pair
in float32, and the smoke hash in Python integers.

Reads lines "name in-words... | out-words..." written by reference_test.cpp; exit status 0 when
every case agrees bit for bit.
"""
import math

import numpy as np

from case_file import compare, word_to_f

f32 = np.float32
M32 = 0xFFFFFFFF


def rgb9e5(r, g, b):
    # Clamp to [0, 65408] (NaN to 0), the shared exponent of the largest channel, then round.
    c = [0.0 if not x > 0 else min(float(x), 65408.0) for x in (r, g, b)]
    m = max(c)
    e = max(-16, math.floor(math.log2(m))) + 16 if m > 0 else 0
    if m > 0 and math.floor(m / 2.0 ** (e - 24) + 0.5) == 512:
        e += 1
    mant = [math.floor(x / 2.0 ** (e - 24) + 0.5) for x in c]
    return mant[0] | mant[1] << 9 | mant[2] << 18 | e << 27


def half_bits(x):
    if not x > 0:
        return 0
    return int(np.array([min(x, 65504.0)], dtype=np.float32).astype(np.float16).view(np.uint16)[0])


def octahedral(x, y, z):
    x, y, z = f32(x), f32(y), f32(z)
    l1 = (abs(x) + abs(y)) + abs(z)
    if not l1 > 0:
        return f32(0.5), f32(0.5)
    a, b = x / l1, z / l1
    if y < 0:
        sa = f32(-1) if a < 0 else f32(1)
        sb = f32(-1) if b < 0 else f32(1)
        a, b = (f32(1) - abs(b)) * sa, (f32(1) - abs(a)) * sb
    return a * f32(0.5) + f32(0.5), b * f32(0.5) + f32(0.5)


def smoke_hash(a, y, k):
    x = (a * 1664525 + 1013904223) & M32
    p = (x + y * k) & M32
    q = (y + k * p) & M32
    r = (k + p * q) & M32
    return ((p ^ (p >> 16)) + (q ^ (q >> 16)) * (r ^ (r >> 16))) & M32


def f_to_w(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])


def check(name, inputs, outputs):
    if name == "rgb9e5":
        model = [rgb9e5(*(word_to_f(w) for w in inputs))]
    elif name == "half_bits":
        model = [half_bits(word_to_f(inputs[0]))]
    elif name == "octahedral_pair":
        model = [f_to_w(v) for v in octahedral(*(word_to_f(w) for w in inputs))]
    elif name == "smoke_hash":
        model = [smoke_hash(*inputs)]
    else:
        return False, outputs, "unknown function", 1.0
    return model == outputs, outputs, model, 0.0 if model == outputs else 1.0


if __name__ == "__main__":
    raise SystemExit(compare(check, "difference"))
