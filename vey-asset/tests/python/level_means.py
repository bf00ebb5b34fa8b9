#!/usr/bin/env python3
"""Checks that each mip level of block-compressed textures is the box-filtered mean of the level
above it, decoding every level with Pillow's own BC decoder, independently of the forge.

    level_means.py TEXTURES.json

TEXTURES.json is a list of {"name", "format": 7 or 5, "srgb": whether red, green and blue are sRGB
(averaged as linear light), "levels": [{"width", "height", "blocks": hex}, largest first]}. Prints
one JSON object: for each name, {"texel": the largest difference (0 ... 255) of any channel of any
texel of a smaller level from the mean of the 2 x 2 texels above it, "level": the largest
difference of any channel of a level's mean from the mean of the level above}.
"""
import json
import sys

import numpy as np
from PIL import Image


def decode(format, width, height, blocks):
    # Levels under 4 texels still fill one whole block; decode the block and keep its corner.
    padded = (max(4, (width + 3) // 4 * 4), max(4, (height + 3) // 4 * 4))
    data = bytes.fromhex(blocks)
    if format == 7:
        image = Image.frombytes("RGBA", padded, data, "bcn", (7,))
        channels = 4
    else:
        image = Image.frombytes("RGB", padded, data, "bcn", (5, "BC5"))
        channels = 2
    texels = np.asarray(image, dtype=np.float64)[:height, :width, :channels]
    return texels / 255.0


def to_linear(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def to_srgb(v):
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * np.power(v, 1 / 2.4) - 0.055)


def linear_mean(texels, srgb):
    t = texels.copy()
    if srgb:
        t[..., :3] = to_linear(t[..., :3])
    return t


def back(mean, srgb):
    if srgb:
        mean[..., :3] = to_srgb(mean[..., :3])
    return mean


def worst(texture):
    levels = [decode(texture["format"], l["width"], l["height"], l["blocks"]) for l in texture["levels"]]
    srgb = texture["srgb"]
    texel = level = 0.0
    for upper, lower in zip(levels, levels[1:]):
        u = linear_mean(upper, srgb)
        h, w = lower.shape[:2]
        mean = back(u[: 2 * h, : 2 * w].reshape(h, 2, w, 2, -1).mean(axis=(1, 3)), srgb)
        texel = max(texel, float(np.abs(mean - lower).max()) * 255.0)
        whole_upper = back(u.reshape(-1, u.shape[-1]).mean(axis=0), srgb)
        l = linear_mean(lower, srgb)
        whole_lower = back(l.reshape(-1, l.shape[-1]).mean(axis=0), srgb)
        level = max(level, float(np.abs(whole_upper - whole_lower).max()) * 255.0)
    return {"texel": round(texel, 3), "level": round(level, 3)}


def main(path):
    with open(path) as f:
        textures = json.load(f)
    print(json.dumps({t["name"]: worst(t) for t in textures}))


if __name__ == "__main__":
    main(sys.argv[1])
