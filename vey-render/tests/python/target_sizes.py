#!/usr/bin/env python3
"""Target sizes by the renderer's rule, modelled in IEEE float32 through the struct module: for every width 0..4096 and
RenderScale level 0..8, prints "width level size half" on one line.

size = max(1, round(width * (0.5 + level / 16))) with the product in float32, rounded half away
from zero; half = max(1, ceil(size / 2))."""
import math
import struct


def f32(x):
    """x rounded to the nearest float32 (ties to even), as the C++ float product is."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


for level in range(9):
    scale = f32(0.5 + f32(min(level, 8) / 16))
    for width in range(4097):
        # width * scale is exact in float64 (12 + 5 significant bits), so one rounding to float32
        # gives the float product; that value plus 0.5 is exact in float64 too.
        product = f32(width * scale)
        rounded = math.floor(product + 0.5)
        size = max(1, min(rounded, 2**32 - 1))
        half = max(1, (size + 1) // 2)
        print(width, level, size, half)
