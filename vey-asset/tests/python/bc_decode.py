#!/usr/bin/env python3
"""Decodes block-compressed levels with Pillow's own BC decoder, independently of the forge.

    bc_decode.py CASES.json

CASES.json is a list of {"name", "format": 7 or 5, "width", "height", "blocks": hex, "expected":
[bytes, RGBA or RG per texel, rows top first]}. Prints one JSON object: for each name, the largest
difference of any channel between Pillow's texels and the expected ones.
"""
import json
import sys

from PIL import Image


def decode(case):
    data = bytes.fromhex(case["blocks"])
    size = (case["width"], case["height"])
    if case["format"] == 7:
        return list(Image.frombytes("RGBA", size, data, "bcn", (7,)).getdata())
    return [pixel[:2] for pixel in Image.frombytes("RGB", size, data, "bcn", (5, "BC5")).getdata()]


def main(path):
    with open(path) as f:
        cases = json.load(f)
    out = {}
    for case in cases:
        texels = decode(case)
        channels = 4 if case["format"] == 7 else 2
        expected = case["expected"]
        worst = 0
        for i, texel in enumerate(texels):
            for c in range(channels):
                worst = max(worst, abs(texel[c] - expected[i * channels + c]))
        out[case["name"]] = worst
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv[1])
