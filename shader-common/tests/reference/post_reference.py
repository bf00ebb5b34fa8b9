#!/usr/bin/python3
"""A float64 numpy model of the exposure, bloom and tone-mapping maths, written from their
definitions: the histogram bin of a luminance, the reduce of a histogram into an adapted EV and
exposure, the soft threshold, the three bloom filters as convolutions, and the four tone-mapping
operators with and without the sRGB transfer.

Reads lines "name in-words... | out-words..." (32-bit words in hex) written by reference_test.cpp
and reports each case whose outputs differ from the model's by more than the bound of its kind.
Exit status 0 when all agree.
"""
import sys

import numpy as np

from case_file import compare, word_to_f

LUMA = np.array([0.2126, 0.7152, 0.0722])


def fl(words):
    return [word_to_f(w) for w in words]


def finite(x):
    return -1e30 < x < 1e30


def bin_of(lum):
    if not lum > 1 / 256:
        return 0
    return 1 + int(np.floor(np.clip((np.log2(lum) + 8) * 10.625, 0, 254)))


def bin_ev(i):
    return -8.0 if i == 0 else -8 + (i - 0.5) * 24 / 255


def histogram_luminance(scene, glare, strength, weight):
    lum = LUMA @ scene
    s = strength if finite(strength) and strength > 0 else 0.0
    w = min(weight, 1.0) if finite(weight) and weight > 0 else 0.0
    g = (LUMA @ glare) * s * w
    return lum + g if finite(g) and g > 0 else lum


def reduce(bins, p, radiance, radius, previous_ev):
    (ev_floor, ceiling, up, down, low_p, high_p, scale, bias, frame_time, blend, offset, cap, sun_lum) = p
    ratio = (LUMA @ (np.array(radiance) * np.pi * np.sin(radius) ** 2)) / sun_lum
    s = ev_floor + (np.log2(ratio) if finite(ratio) and ratio > 0 else 0.0)
    if not finite(s):
        s = -8.0
    s = np.clip(s, min(-8.0, ceiling), max(-8.0, ceiling))
    lo, hi = min(s, ceiling), max(s, ceiling)
    cap = min(cap, 16.0) if finite(cap) else 16.0
    evs = np.array([bin_ev(i) for i in range(256)])
    counts = np.array(bins[1:], dtype=np.float64)
    total = counts.sum()
    if total == 0:
        percentile = mean = -8.0
    else:
        weighted = (counts * 2.0 ** np.minimum(evs[1:], cap)).sum()
        a, b = sorted(np.clip([low_p, high_p], 0, 1))
        after = np.cumsum(counts)
        before = after - counts
        parts = np.minimum(after, b * total) - np.maximum(before, a * total)
        positive = parts > 0
        if positive.any():
            percentile = (parts[positive] * evs[1:][positive]).sum() / parts[positive].sum()
        else:
            percentile = evs[1:][np.argmax((counts > 0) & (after >= a * total))]
        mean = np.clip(np.log2(max(weighted / total, 1e-6)), -8, 16)
    blend = np.clip(blend, 0, 1) if finite(blend) else 0.0
    offset = offset if finite(offset) else 0.0
    gap = mean + offset - percentile
    target = np.clip(percentile + blend * gap if gap > 0 else percentile, lo, hi)
    prev = previous_ev if finite(previous_ev) else s
    dt = min(frame_time, 0.1) if frame_time > 0 else 0.0
    rate = up if target > prev else down
    rate = rate if finite(rate) and rate > 0 else 0.0
    new = np.clip(prev + (target - prev) * (1 - np.exp(-rate * dt)), lo, hi)
    exposure = scale * 2.0 ** ((bias if finite(bias) else 0.0) - new)
    exposure = np.clip(exposure, 0, 1e6) if finite(exposure) else 1e6
    return [new, exposure, s, percentile, mean]


def soft_threshold(c, exposure, threshold, knee, limit):
    c = np.array(c)
    if not finite(c.sum()):
        return np.zeros(3)
    br = c.max() * exposure
    k = max(0.0, min(threshold, knee))
    soft = min(max(br - threshold + k, 0), 2 * k) ** 2 / (4 * k) if k > 0 else 0.0
    out = c * max(br - threshold, soft, 0) / max(br, 1e-6)
    if limit > 0 and exposure > 0:
        out = np.minimum(out, limit / exposure)
    return out


# The taps as images: the outer grid at steps of 2 and the inner four, placed on a 5 x 5 grid of
# source pixels so that the filters are plain convolution kernels over it.
OUTER = [(-2, -2), (0, -2), (2, -2), (-2, 0), (0, 0), (2, 0), (-2, 2), (0, 2), (2, 2)]
INNER = [(-1, -1), (1, -1), (-1, 1), (1, 1)]


def grid(taps):
    g = np.zeros((5, 5, 3))
    for (x, y), t in zip(OUTER + INNER, taps):
        g[y + 2, x + 2] = t
    return g


def down_kernel():
    k = np.zeros((5, 5))
    for x, y in INNER:
        k[y + 2, x + 2] += 0.125
    for bx, by in [(-2, -2), (0, -2), (-2, 0), (0, 0)]:
        for dx, dy in [(0, 0), (2, 0), (0, 2), (2, 2)]:
            k[by + dy + 2, bx + dx + 2] += 0.03125
    return k


def convolve(g, k):
    return np.einsum("yxc,yx->c", g, k)


def prefilter(taps):
    g = grid(taps)
    boxes = []
    for bx, by in [(-2, -2), (0, -2), (-2, 0), (0, 0)]:
        k = np.zeros((5, 5))
        for dx, dy in [(0, 0), (2, 0), (0, 2), (2, 2)]:
            k[by + dy + 2, bx + dx + 2] = 0.25
        boxes.append((convolve(g, k), 0.125))
    k = np.zeros((5, 5))
    for x, y in INNER:
        k[y + 2, x + 2] = 0.25
    boxes.append((convolve(g, k), 0.5))
    weights = [w / (1 + LUMA @ a) for a, w in boxes]
    return sum(w * a for (a, _), w in zip(boxes, weights)) / max(sum(weights), 1e-6)


def up(nine):
    tent = np.outer([1, 2, 1], [1, 2, 1]) / 16
    return np.einsum("yxc,yx->c", np.array(nine).reshape(3, 3, 3), tent)


def rows(m, v):
    return np.array(m) @ v


def pq_encode(y):
    p = np.maximum(y, 0) ** 0.1593017578
    return ((0.8359375 + 18.8515625 * p) / (1 + 18.6875 * p)) ** 78.84375


def pq_decode(x):
    e = np.maximum(x, 0) ** (1 / 78.84375)
    return (np.maximum(e - 0.8359375, 0) / (18.8515625 - 18.6875 * e)) ** (1 / 0.1593017578)


LMS = [(0.412109, 0.523926, 0.0639648), (0.166748, 0.720459, 0.112793), (0.0241699, 0.0754395, 0.900391)]


def ictcp(c):
    l, m, s = pq_encode(rows(LMS, c) * 0.01)
    return np.array([(l + m) / 2, 1.61377 * l - 3.32349 * m + 1.70972 * s, 4.37817 * l - 4.24561 * m - 0.132568 * s])


def smooth(t):
    return t * t * (3 - 2 * t)


def tonemap(c, op, g):
    c = np.array(c)
    if op == 0:
        v = rows([(0.59719, 0.35458, 0.04823), (0.07600, 0.90834, 0.01566), (0.02840, 0.13383, 0.83777)], c)
        v = (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.4329510) + 0.238081)
        return np.clip(rows([(1.60475, -0.53108, -0.07367), (-0.10208, 1.10813, -0.00605),
                             (-0.00327, -0.07276, 1.07602)], v), 0, 1)
    c = np.maximum(c, 0)
    if op == 3:
        g0, g1, g2, g3, g4 = g
        x = rows([(0.627404, 0.329283, 0.0433131), (0.0690973, 0.919540, 0.0113623),
                  (0.0163914, 0.0880133, 0.895595)], c * g0)
        i, ct, cp = ictcp(x)

        def curve(t):
            if t <= 0:
                return 0.0
            if t < 0.444 * g0:
                u = t * 1.85873616
                w = smooth(np.clip(u, 0, 1))
                return (1 - w) * 0.538 * u ** 1.28 + w * t
            return g2 + g3 * np.exp(t * g4)

        curved = np.array([curve(t) for t in x])
        i2 = ictcp(curved)[0]
        s = 1 - smooth(np.clip((i / g1 - 0.98) * 5.5555725, 0, 1))
        ct, cp = s * ct, s * cp
        lms = pq_decode(np.array([i2 + 0.00860904 * ct + 0.11103 * cp, i2 - 0.00860904 * ct - 0.11103 * cp,
                                  i2 + 0.560031 * ct - 0.320627 * cp]))
        back = rows([(343.661, -250.645, 6.98454), (-79.1330, 198.360, -19.2271), (-2.59499, -9.89137, 112.486)], lms)
        mixed = 0.4 * back + 0.6 * np.maximum(back, 0)
        out = np.minimum(mixed, g0) / g0
        return np.clip(rows([(1.66049, -0.587641, -0.0728499), (-0.124550, 1.13290, -0.00834942),
                             (-0.0181508, -0.100579, 1.11873)], out), 0, 1)
    v = rows([(0.842479, 0.0784336, 0.0792237), (0.0423282, 0.878469, 0.0791661),
              (0.0423757, 0.0784336, 0.879143)], c)
    x = (np.clip(np.log2(np.maximum(v, 1e-10)), -12.47393, 4.026069) + 12.47393) / 16.5
    y = np.clip(15.5 * x**6 - 40.14 * x**5 + 31.96 * x**4 - 6.868 * x**3 + 0.4298 * x**2 + 0.1191 * x - 0.00232,
                0, 1)
    if op != 1:
        z = y ** 1.35
        lum = LUMA @ z
        y = lum + (z - lum) * 1.4
    return np.clip(rows([(1.19688, -0.0980209, -0.0990297), (-0.0528968, 1.15190, -0.0989612),
                         (-0.0529716, -0.0980434, 1.15107)], y), 0, 1) ** 2.2


def srgb(v):
    return np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.maximum(v, 0) ** (1 / 2.4) - 0.055)


def compute(name, w):
    """The model's outputs and the absolute bound of each."""
    if name == "bin":
        lum = histogram_luminance(np.array(fl(w[0:3])), np.array(fl(w[3:6])), word_to_f(w[6]), word_to_f(w[7]))
        raw = word_to_f(w[8])
        return [lum, bin_of(raw), bin_ev(bin_of(raw))], [1e-6 * max(1.0, abs(lum)), 0, 4e-6]
    if name == "reduce":
        p = fl(w[0:13])
        bins = [0] * 256
        for k in range(w[18]):
            bins[w[19 + 2 * k]] += w[20 + 2 * k]
        out = reduce(bins, p, fl(w[13:16]), word_to_f(w[16]), word_to_f(w[17]))
        return out, [1e-5, 2e-5 * out[1] + 1e-12, 1e-5, 1e-5, 1e-5]
    if name == "bloom":
        taps = [np.array(fl(w[3 * i:3 * i + 3])) for i in range(13)]
        exposure, threshold, knee, limit = fl(w[39:43])
        kept = [soft_threshold(t, exposure, threshold, knee, limit) for t in taps]
        out = list(kept[0]) + list(prefilter(kept)) + list(convolve(grid(taps), down_kernel())) + list(up(taps[:9]))
        return out, [1e-5 * max(1.0, abs(x)) for x in out]
    if name == "tonemap":
        c = np.array(fl(w[0:3]))
        mapped = tonemap(c, w[3], fl(w[4:9]))
        out = list(mapped) + list(srgb(mapped))
        return out, [1 / 255] * 6
    raise ValueError("unknown function " + name)


def check(name, inputs, outputs):
    want, bounds = compute(name, inputs)
    ours = [float(o) if isinstance(x, int) else word_to_f(o) for x, o in zip(want, outputs)]
    diffs = [abs(o - x) for o, x in zip(ours, want)]
    agrees = len(want) == len(outputs) and all(d <= b for d, b in zip(diffs, bounds))
    return agrees, ours, [float(x) for x in want], max(diffs, default=0.0)


if __name__ == "__main__":
    sys.exit(compare(check, "differences"))
