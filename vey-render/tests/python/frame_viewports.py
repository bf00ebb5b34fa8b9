#!/usr/bin/env python3
"""Viewports of random view requests by the frame plan's rule, modelled with numpy float32.

Prints 20000 lines "targets_level target_w target_h surface_w surface_h x y w h level" followed by
"-" for a view without pixels or "+ vx vy vw vh" for its viewport in target pixels.

level = min(targets' level, request's level, 8); scale = 0.5 + level / 16 in float32; the request
is clamped to the surface (the end saturating at 2^32 - 1); each clamped edge times the scale is a
float32 product, rounded half away from zero, saturated to unsigned 32 bits and clamped to the
target size."""
import numpy as np

U32_MAX = 2**32 - 1
rng = np.random.default_rng(20141)


def to_pixel(v, scale):
    product = np.float32(v) * scale  # uint -> float32 rounds to nearest, as the C++ conversion does
    assert product.dtype == np.float32
    if not product > 0:
        return 0
    # float32 values are exact in float64; adding 0.5 there rounds half away from zero.
    r = int(np.floor(np.float64(product) + 0.5))
    return min(r, U32_MAX)


def pick(limit):
    """Mostly inside the surface, sometimes near it or at the top of the range."""
    kind = rng.integers(0, 20)
    if kind == 0:
        return int(rng.integers(U32_MAX - 1000, U32_MAX, endpoint=True))
    if kind == 1:
        return int(rng.integers(0, U32_MAX, endpoint=True))
    return int(rng.integers(0, limit * 1.2 + 2))


for _ in range(20000):
    surface = (int(rng.integers(0, 4000)), int(rng.integers(0, 2500)))
    targets_level = int(rng.integers(0, 10))
    target_scale = np.float32(0.5) + np.float32(min(targets_level, 8)) / np.float32(16)
    target = tuple(max(1, to_pixel(s, target_scale)) for s in surface)
    origin = (pick(surface[0]), pick(surface[1]))
    size = (pick(surface[0]), pick(surface[1]))
    level = int(rng.integers(0, 11))
    scale = np.float32(0.5) + np.float32(min(targets_level, level, 8)) / np.float32(16)
    start = [min(origin[a], surface[a]) for a in range(2)]
    end = [min(min(origin[a] + size[a], U32_MAX), surface[a]) for a in range(2)]
    s = [min(to_pixel(start[a], scale), target[a]) for a in range(2)]
    e = [min(to_pixel(end[a], scale), target[a]) for a in range(2)]
    vp = (s[0], s[1], e[0] - s[0], e[1] - s[1])
    head = f"{targets_level} {target[0]} {target[1]} {surface[0]} {surface[1]} {origin[0]} {origin[1]} {size[0]} {size[1]} {level}"
    if start[0] == end[0] or start[1] == end[1] or vp[2] == 0 or vp[3] == 0:
        print(head, "-")
    else:
        print(head, "+", *vp)
