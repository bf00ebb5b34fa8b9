#!/usr/bin/env python3
"""The black-body tint of each temperature on the command line, one "r g b" line each, modelled
with numpy in double precision from its definition: the temperature clamped to 1000 ... 40000 K;
XYZ summed over 380 ... 780 nm in 1 nm steps of Planck's B(l) = 1 / (l^5 (exp(14387769 / (l T)) - 1))
times colour-matching functions made of asymmetric Gaussian lobes; linear RGB through the sRGB
matrix, each channel at least 0, over the largest; divided channel by channel by the same at 5800 K."""
import sys

import numpy as np

LOBES = {
    "x": [(0.362, 442.0, 0.0624, 0.0374), (1.056, 599.8, 0.0264, 0.0323), (-0.065, 501.1, 0.0490, 0.0382)],
    "y": [(0.821, 568.8, 0.0213, 0.0247), (0.286, 530.9, 0.0613, 0.0322)],
    "z": [(1.217, 437.0, 0.0845, 0.0278), (0.681, 459.0, 0.0385, 0.0725)],
}
TO_RGB = np.array([[3.2406, -1.5372, -0.4986], [-0.9689, 1.8758, 0.0415], [0.0557, -0.2040, 1.0570]])
NM = np.arange(380, 781, dtype=np.float64)


def matching(lobes):
    total = np.zeros_like(NM)
    for w, c, a, b in lobes:
        t = (NM - c) * np.where(NM < c, a, b)
        total += w * np.exp(-t * t / 2)
    return total


def rgb(kelvin):
    t = np.clip(kelvin, 1000.0, 40000.0)
    planck = 1.0 / (NM**5 * (np.exp(14387769.0 / (NM * t)) - 1.0))
    xyz = np.array([np.sum(planck * matching(LOBES[k])) for k in "xyz"])
    colour = np.maximum(TO_RGB @ xyz, 0.0)
    return colour / colour.max()


white = rgb(5800.0)
for arg in sys.argv[1:]:
    tint = rgb(float(arg)) / white
    print(" ".join(repr(float(c)) for c in tint))
