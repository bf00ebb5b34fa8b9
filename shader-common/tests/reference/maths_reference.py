#!/usr/bin/python3
"""An independent float32 reference of the shared maths that involves only + - * / and sqrt.

Reads lines "name in-words... | out-words..." (32-bit words in hex) written by
reference_test.cpp, recomputes every output with numpy float32 scalars following the defined
order of operations, and reports each word that differs. Exit status 0 when all agree.
"""
import sys

import numpy as np

f32 = np.float32
GRID_LIMIT = 2**30 - 1


def word_to_f(w):
    return np.array([w], dtype=np.uint32).view(np.float32)[0]


def f_to_word(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])


def to_i32(w):
    return w - 2**32 if w >= 2**31 else w


def i_word(i):
    return i & 0xFFFFFFFF


def rint(x):
    return f32(np.rint(x))


def sat_i32(x):
    if np.isnan(x):
        return 0
    if x >= f32(2147483648.0):
        return 2**31 - 1
    if x < f32(-2147483648.0):
        return -2**31
    return int(x)


def ticks_of(s):
    x = rint(s * f32(20.0))
    if np.isnan(x) or x < 0:
        return 0
    if x > f32(4294967040.0):
        return 4294967295
    return int(x)


def grid_moved(p, m):
    steps = []
    for v in m:
        s = rint(v * f32(128.0))
        if np.isnan(s) or abs(s) >= f32(2**30):
            return None
        steps.append(int(s))
    out = []
    for a, b in zip(p, steps):
        c = to_i32((a + b) & 0xFFFFFFFF)
        if c < -GRID_LIMIT or c > GRID_LIMIT:
            return None
        out.append(c)
    return out


STEP = f32(0.00034543566)
SCALE = f32(2894.895)


def orientation_get(c, largest):
    s = [f32(v) * STEP for v in c]
    inner = f32(1.0) - ((s[0] * s[0] + s[1] * s[1]) + s[2] * s[2])
    r = np.sqrt(inner) if inner > 0 else f32(0.0)
    r = f32(r)
    if largest == 0:
        return [r, s[0], s[1], s[2]]
    if largest == 1:
        return [s[0], r, s[1], s[2]]
    if largest == 2:
        return [s[0], s[1], r, s[2]]
    return [s[0], s[1], s[2], r]


def orientation_round(q):
    length = f32(np.sqrt(((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3]))
    if np.isnan(length) or abs(length - f32(1.0)) > f32(0.001):
        return None
    inv = f32(1.0) / length
    n = [v * inv for v in q]
    largest = 0
    for i in range(1, 4):
        if abs(n[i]) > abs(n[largest]):
            largest = i
    kept = [n[i] for i in range(4) if i != largest]
    if n[largest] < 0:
        kept = [-v for v in kept]
    c = [sat_i32(rint(v * SCALE)) for v in kept]
    if any(v < -2047 or v > 2047 for v in c) or sum(v * v for v in c) > 8380418:
        return None
    return c, largest


def segment_at(seg, t):
    """Position, velocity and angular velocity of a segment (the orientation needs sin and cos)."""
    position = seg[4:7]
    vel, acc, ang, angacc = seg[7:10], seg[10:13], seg[13:16], seg[16:19]
    h = t * (t * f32(0.5))
    d = [h * (f32(acc[i]) * f32(0.00390625)) + t * (f32(vel[i]) * f32(0.015625)) for i in range(3)]
    steps = []
    for v in d:
        s = rint(v * f32(128.0))
        if np.isnan(s) or abs(s) >= f32(2**30):
            return None
        steps.append(int(s))
    moved = []
    for a, b in zip(position, steps):
        c = to_i32((a + b) & 0xFFFFFFFF)
        if c < -GRID_LIMIT or c > GRID_LIMIT:
            return None
        moved.append(c)
    velocity = [f32(vel[i]) * f32(0.015625) + (f32(acc[i]) * f32(0.00390625)) * t for i in range(3)]
    angular = [(f32(angacc[i]) * f32(0.00006103515625)) * t + f32(ang[i]) * f32(0.000244140625) for i in range(3)]
    return moved, velocity, angular


def unit(v):
    l2 = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]
    if l2 > 0 and l2 < f32(1e30):
        l = f32(np.sqrt(l2))
        return [x / l for x in v]
    return [f32(0.0)] * 3


def null_burn(offset, closing, a, tau):
    l = unit(offset)
    w = [-x for x in closing]
    u = (w[0] * l[0] + w[1] * l[1]) + w[2] * l[2]
    side = [(w[i] - l[i] * u) / -tau for i in range(3)]
    s2 = (side[0] * side[0] + side[1] * side[1]) + side[2] * side[2]
    if s2 > a * a:
        k = a / f32(np.sqrt(s2))
        side = [x * k for x in side]
        s2 = (side[0] * side[0] + side[1] * side[1]) + side[2] * side[2]
    rest = a * a - s2
    along = f32(np.sqrt(rest)) if rest > 0 else f32(0.0)
    return [l[i] * along + side[i] for i in range(3)]


def project(m, rect, near, p):
    """m: 16 floats column-major; returns (x, y, depth) or None."""
    def e(r, c):
        return m[c * 4 + r]
    w = (e(3, 2) * p[2] + (e(3, 1) * p[1] + e(3, 0) * p[0])) + e(3, 3)
    if near > w:
        return None
    clip = [((e(r, 2) * p[2]) + ((e(r, 1) * p[1]) + (e(r, 0) * p[0]))) + e(r, 3) for r in range(4)]
    nx = clip[0] / w * f32(0.5)
    ny = clip[1] / w * f32(0.5)
    return [(f32(0.5) + nx) * rect[2] + rect[0], (f32(0.5) - ny) * rect[3] + rect[1], clip[2] / w]


def fl(words):
    return [word_to_f(w) for w in words]


def ints(words):
    return [to_i32(w) for w in words]


def compute(name, w):
    if name == "ticks_of":
        return [ticks_of(word_to_f(w[0]))]
    if name == "grid_moved":
        r = grid_moved(ints(w[0:3]), fl(w[3:6]))
        return [0, 0, 0, 0] if r is None else [1] + [i_word(v) for v in r]
    if name == "orientation_round":
        r = orientation_round(fl(w[0:4]))
        return [0, 0, 0, 0, 0] if r is None else [1] + [i_word(v) for v in r[0]] + [r[1]]
    if name == "orientation_get":
        return [f_to_word(v) for v in orientation_get(ints(w[0:3]), w[3])]
    if name == "segment_at":
        r = segment_at(ints(w[0:19]), word_to_f(w[19]))
        if r is None:
            return [0] + [0] * 9
        return [1] + [i_word(v) for v in r[0]] + [f_to_word(v) for v in r[1] + r[2]]
    if name == "null_burn":
        v = fl(w[0:8])
        return [f_to_word(x) for x in null_burn(v[0:3], v[3:6], v[6], v[7])]
    if name == "project":
        v = fl(w[0:24])
        r = project(v[0:16], v[16:20], v[20], v[21:24])
        return [0, 0, 0, 0] if r is None else [1] + [f_to_word(x) for x in r]
    raise ValueError("unknown function " + name)


def main():
    failures = 0
    lines = 0
    with open(sys.argv[1]) as text:
        for number, line in enumerate(text, 1):
            head, _, tail = line.partition("|")
            parts = head.split()
            name, inputs = parts[0], [int(x, 16) for x in parts[1:]]
            outputs = [int(x, 16) for x in tail.split()]
            want = compute(name, inputs)
            lines += 1
            if want != outputs:
                failures += 1
                if failures <= 10:
                    print(f"line {number} {name}: ours {[hex(x) for x in outputs]} reference {[hex(x) for x in want]}")
    print(f"{lines} cases, {failures} differ")
    return 1 if failures or lines == 0 else 0


if __name__ == "__main__":
    with np.errstate(all="ignore"):
        sys.exit(main())
