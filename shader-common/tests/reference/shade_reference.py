#!/usr/bin/python3
"""A float64 numpy model of the mesh shading's light terms, written from their definitions: the
sun through a GGX microfacet model (Schlick Fresnel, height-correlated Smith visibility), the
sky's ambient irradiance from nine order-2 spherical-harmonics coefficients, and one point or
segment light's diffuse share with its windowed inverse-square falloff.

Reads lines "name in-words... | out-words..." (32-bit words in hex) written by reference_test.cpp
and reports each case whose outputs differ from the model's by more than 1e-5 of the term's scale
plus what float32 rounding of its cosines and distances alone moves the model. Exit status 0 when
all agree.
"""
import sys

import numpy as np

from case_file import compare, word_to_f


def vec(words, i, n=3):
    return np.array([word_to_f(w) for w in words[i:i + n]], dtype=np.float64)


def unit(v):
    length = np.linalg.norm(v)
    return v / length if length > 0 else np.zeros(3)


# A float32 program rounds each cosine and distance to about 2^-23 of itself; where the formula is
# ill-conditioned (a near-mirror highlight, a surface near a light's radius) that alone moves the
# result, so each term's bound adds the model's own spread under such nudges of its inputs.
NUDGE = 4.0 / 2 ** 24


def spread(f, values):
    base = f(*values)
    worst = 0.0
    for i in range(len(values)):
        for sign in (-1, 1):
            moved = list(values)
            moved[i] = values[i] * (1 + sign * NUDGE) + sign * NUDGE * 1e-3
            worst = max(worst, float(np.max(np.abs(f(*moved) - base))))
    return base, worst


def sun(w):
    n, v, l, e, base = (vec(w, i) for i in (0, 3, 6, 9, 12))
    metallic, a2 = word_to_f(w[15]), word_to_f(w[16])
    if not n @ l > 0:
        return np.zeros(3), 0.0, 0.0
    h = unit(v + l)

    def term(n_h, n_l, v_h, n_v):
        n_h, n_l, v_h = (float(np.clip(x, 0, 1)) for x in (n_h, n_l, v_h))
        n_v = max(abs(n_v), 1e-4)
        diffuse = base * (1 - metallic) / np.pi
        f0 = 0.04 * (1 - metallic) + base * metallic
        fresnel = f0 + (1 - f0) * (1 - v_h) ** 5
        d = a2 / (np.pi * (n_h ** 2 * (a2 - 1) + 1) ** 2)
        vis = 0.5 / max(n_l * np.sqrt(n_v ** 2 * (1 - a2) + a2) + n_v * np.sqrt(n_l ** 2 * (1 - a2) + a2), 1e-6)
        return (diffuse + fresnel * d * vis) * e * n_l

    value, nudged = spread(term, [n @ h, n @ l, v @ h, n @ v])
    return value, float(np.max(value)), nudged


def sky(w):
    x, y, z = vec(w, 0)
    brightness = word_to_f(w[3])
    c = [vec(w, 4 + 4 * k) for k in range(9)]
    basis = [0.282094806, 0.325735003 * y, 0.325735003 * z, 0.325735003 * x, 0.25 * 1.09254837 * x * y,
             0.25 * 1.09254837 * y * z, 0.0788479 * (3 * z * z - 1), 0.25 * 1.09254837 * x * z,
             0.136568546 * (x * x - y * y)]
    e = sum(ck * bk for ck, bk in zip(c, basis))
    scale = sum(np.abs(ck * bk) for ck, bk in zip(c, basis))
    return np.maximum(e, 0) * brightness, float(np.max(scale) * abs(brightness)), 0.0


def light(w):
    p, n, a, b = (vec(w, i) for i in (0, 3, 6, 9))
    radius = word_to_f(w[12])
    colour = vec(w, 13)
    softening, wrap = word_to_f(w[16]), word_to_f(w[17])
    ab = b - a
    t = 0.0 if ab @ ab == 0 else float(np.clip((p - a) @ ab / (ab @ ab), 0, 1))
    q = a + t * ab
    d = np.linalg.norm(q - p)
    direction = (q - p) / d if d > 0 else n

    def share(d, cosine):
        if not d < radius:
            return np.zeros(3)
        falloff = (1 - (d / radius) ** 4) ** 2 / (d * d + softening)
        if not 0 < falloff < 1e30:
            return np.zeros(3)
        return colour * falloff * max(0.0, (cosine + wrap) / (1 + wrap))

    value, nudged = spread(share, [d, float(n @ direction)])
    return value, float(np.max(value)), nudged


MODELS = {"sun": sun, "sky": sky, "light": light}


def check(name, inputs, outputs):
    ours = np.array([word_to_f(o) for o in outputs])
    want, scale, nudged = MODELS[name](inputs)
    diff = float(np.max(np.abs(ours - want)))
    return diff <= 1e-5 * max(scale, 1e-30) + nudged, ours, f"{want} scale {scale}", diff / max(scale, 1e-30)


if __name__ == "__main__":
    sys.exit(compare(check, "differences relative to scale"))
