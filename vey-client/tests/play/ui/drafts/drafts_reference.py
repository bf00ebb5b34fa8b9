#!/usr/bin/env python3
"""The drafts' geometry recomputed in float32 from its definitions.

Each line of the case file: a name, the input words in hex, "|", the words the client gave.
  direction x y z | u v                          (the pair; "none" for no direction)
  normal rx ry rz vx vy vz | u v                 (first_normal; "none" for no normal)
  plane ex ey ez px py pz dx dy dz h | sx sy sz  (on_plane: grid steps moved from the eye; "none")
  sphere ex ey ez cx cy cz dx dy dz | sx sy sz   (on_sphere, the same)
Grid coordinates are signed decimal integers; floats are their IEEE-754 bit patterns in hex. Exits 1
after printing every difference.
"""
import sys

import numpy as np

f32 = np.float32
STEP = f32(1.0) / f32(128.0)
REACH = f32(250000.0)
GRID_STEP_LIMIT = 2.0 ** 31


def f(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0]


def sign(x):
    return f32(-1.0) if x < 0 else f32(1.0)


def direction(x, y, z):
    """The octahedral pair: x and y over the sum of magnitudes, folded when z < 0, × 32767."""
    if not (np.isfinite(x) and np.isfinite(y) and np.isfinite(z)):
        return None
    l1 = f32(f32(abs(x) + abs(y)) + abs(z))
    if not (l1 > 0) or not np.isfinite(l1):
        return None
    px, py = f32(x / l1), f32(y / l1)
    if z < 0:
        px, py = f32((f32(1) - abs(py)) * sign(px)), f32((f32(1) - abs(px)) * sign(py))
    q = lambda c: int(min(max(np.rint(f32(c * f32(32767))), -32768), 32767))
    return q(px), q(py)


def length(v):
    return f32(np.sqrt(f32(f32(f32(v[0] * v[0]) + f32(v[1] * v[1])) + f32(v[2] * v[2]))))


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def first_normal(r, v):
    speed = length(v)
    if speed < f32(5):
        return direction(f32(0), f32(1), f32(0))
    n = [f32(r[1] * v[2] - r[2] * v[1]), f32(r[2] * v[0] - r[0] * v[2]), f32(r[0] * v[1] - r[1] * v[0])]
    nl = length(n)
    if f32(f32(f32(0.001) * length(r)) * speed) > nl:
        return direction(f32(0), f32(1), f32(0))
    u = [f32(c / nl) for c in n]
    if u[1] < 0:
        u = [-c for c in u]
    return direction(*u)


def steps(offset):
    out = []
    for m in offset:
        s = np.rint(f32(m * f32(128)))
        if np.isnan(s) or abs(s) >= GRID_STEP_LIMIT:
            return None
        out.append(int(s))
    return out


def between(a, b):
    return [f32(f32(int(b[i]) - int(a[i])) * STEP) for i in range(3)]


def on_plane(e, p, d, h):
    ey = f32(f32(e[1]) * STEP)
    t = f32(f32(h - ey) / d[1]) if d[1] != 0 else f32(np.inf) * sign(f32(h - ey))
    if t > 0 and t <= REACH:
        return steps([f32(c * t) for c in d])
    across = f32(np.sqrt(f32(f32(d[0] * d[0]) + f32(d[2] * d[2]))))
    ux = f32(d[0] / across) if across > 0 else f32(0)
    uz = f32(d[2] / across) if across > 0 else f32(0)
    tp = between(e, p)
    reach = min(f32(np.sqrt(f32(f32(tp[0] * tp[0]) + f32(tp[2] * tp[2])))), REACH)
    return steps([f32(ux * reach), f32(h - ey), f32(uz * reach)])


def on_sphere(e, c_at, d):
    c = between(e, c_at)
    dist = length(c)
    r = max(f32(f32(0.09) * dist), f32(30))
    b = dot(d, c)
    sq = f32(f32(f32(c[0] * c[0]) + f32(c[1] * c[1])) + f32(c[2] * c[2]))
    disc = f32(f32(f32(b * b) - sq) + f32(r * r))
    if disc >= 0:
        t = f32(b + f32(np.sqrt(disc)))
        if t > 0:
            return steps([f32(x * t) for x in d])
    nearest = [f32(x * max(b, f32(0))) for x in d]
    out = [f32(nearest[i] - c[i]) for i in range(3)]
    ol = length(out)
    if not (ol > 0):
        return steps(c)
    k = f32(r / ol)
    return steps([f32(c[i] + f32(out[i] * k)) for i in range(3)])


def shown(result):
    return "none" if result is None else " ".join(str(x) for x in result)


def main(path):
    failures = 0
    for line in open(path):
        left, given = line.split("|")
        name, *words = left.split()
        given = given.strip()
        if name == "direction":
            want = shown(direction(*[f(w) for w in words]) or (32767, 32767))
        elif name == "normal":
            v = [f(w) for w in words]
            want = shown(first_normal(v[:3], v[3:]))
        elif name == "plane":
            e, p = [int(w) for w in words[0:3]], [int(w) for w in words[3:6]]
            want = shown(on_plane(e, p, [f(w) for w in words[6:9]], f(words[9])))
        elif name == "sphere":
            e, c = [int(w) for w in words[0:3]], [int(w) for w in words[3:6]]
            want = shown(on_sphere(e, c, [f(w) for w in words[6:9]]))
        else:
            raise SystemExit(f"unknown case {name}")
        if want != given:
            failures += 1
            print(f"{line.strip()}: the model gives {want}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1])
