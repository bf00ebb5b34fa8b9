#!/usr/bin/env python3
"""Holds a picture against its reference, independently of the test's own arithmetic.

    compare_images.py PICTURE.png REFERENCE.png

Prints one JSON object: "psnr_db" (10 log10(255^2 / mean squared error over every RGB channel),
null when the images are equal) and "off_fraction" (the share of pixels with a channel more than
8/255 away). Exits 2 when the sizes differ.
"""
import json
import sys

import numpy as np
from PIL import Image

OFF_BY = 8


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.int64)


def main(picture_path, reference_path):
    picture, reference = rgb(picture_path), rgb(reference_path)
    if picture.shape != reference.shape:
        print(json.dumps({"sizes": [list(picture.shape), list(reference.shape)]}))
        return 2
    d = picture - reference
    mse = float(np.mean(d.astype(np.float64) ** 2))
    psnr = None if mse == 0 else 10.0 * np.log10(255.0 ** 2 / mse)
    off = float(np.mean(np.any(np.abs(d) > OFF_BY, axis=2)))
    print(json.dumps({"psnr_db": psnr, "off_fraction": off}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
