#!/usr/bin/env python3
"""An independent model of the ring label search under a camera looking straight down.

Usage: ring_fit_reference.py CASES

The ring projects to a circle of 200 points round the screen point (640, 400) of a 1280 x 800 screen,
the angle 0 to its right and pi/2 above. CASES holds one scene a line block:
    scene OWN W H          a ring of the selected ship (OWN 1) or a plane ring (0); the label's size
    block X0 Y0 X1 Y1      a taken rectangle
    found ANGLE | none     the client's answer
    end
Numbers are float bits in hex. The model tries the same angles (kept as 32-bit floats), tests the fit
analytically in double precision, and finds the boundary itself by 60 halvings. Exits 1 when the
client's found or not differs from the model's, or when the client's angle lies further than 2.5 deg / 2^16
(plus 2e-6 rad for the client's float projection) from the model's boundary on the fitting side.
"""
import math
import struct
import sys

W, H = 1280.0, 800.0
CX, CY, R = 640.0, 400.0, 200.0
MARGIN, CLEAR = 4.0, 6.0


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def from_bits(word):
    return struct.unpack("<f", struct.pack("<I", int(word, 16)))[0]


STEP = f32(0.0436332)


def fits(theta, own, w, h, blocks):
    px, py = CX + R * math.cos(theta), CY - R * math.sin(theta)
    ix0, iy0, ix1, iy1 = MARGIN, MARGIN, W - MARGIN, H - MARGIN
    if not (ix0 <= px <= ix1 and iy0 <= py <= iy1):
        return False
    x0 = px - MARGIN - w if px < CX else px + MARGIN
    y0 = py + 1 - h
    x1, y1 = x0 + w, y0 + h
    dx = min(ix1 - x1, 0) + max(ix0 - x0, 0)
    dy = min(iy1 - y1, 0) + max(iy0 - y0, 0)
    x0, x1, y0, y1 = x0 + dx, x1 + dx, y0 + dy, y1 + dy
    for bx0, by0, bx1, by1 in blocks:
        if max(x0 - bx1, bx0 - x1, y0 - by1, by0 - y1) < CLEAR:
            return False
    return True


def search(own, w, h, blocks):
    base = f32(3.14159265) if own else 0.0
    if fits(base, own, w, h, blocks):
        return base, base
    for k in range(1, 73):
        for sign in (1.0, -1.0):
            theta = f32(base + f32(sign * f32(k * STEP)))
            if fits(theta, own, w, h, blocks):
                a, b = theta, f32(base + f32(sign * f32((k - 1) * STEP)))
                for _ in range(60):
                    m = (a + b) / 2
                    a, b = (m, b) if fits(m, own, w, h, blocks) else (a, m)
                return theta, a
    return None


def main():
    scenes = 0
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        if words[0] == "scene":
            own, w, h, blocks, got = words[1] == "1", from_bits(words[2]), from_bits(words[3]), [], None
        elif words[0] == "block":
            blocks.append(tuple(from_bits(x) for x in words[1:5]))
        elif words[0] == "found":
            got = None if words[1] == "none" else from_bits(words[1])
        elif words[0] == "end":
            mine = search(own, w, h, blocks)
            if (mine is None) != (got is None):
                print(f"scene {scenes}: model {mine}, client {got}, blocks {blocks}")
                return 1
            if mine is not None:
                step_found, boundary = mine
                tolerance = STEP / 2 ** 16 + 2e-6
                if abs(got - boundary) > tolerance or abs(got - step_found) > STEP:
                    print(f"scene {scenes}: model boundary {boundary} (step {step_found}), client {got}, blocks {blocks}")
                    return 1
            scenes += 1
    print(f"{scenes} scenes agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
