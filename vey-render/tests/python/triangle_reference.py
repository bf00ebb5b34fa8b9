"""Double-precision reference for the thruster placement's two triangle questions.

Reads lines of hexadecimal float32 bit patterns written by the C++ test and recomputes each
answer by a different method, in float64:

  N  px py pz  ax ay az  bx by bz  cx cy cz | qx qy qz
     the closest point q of the triangle to p: the projection onto the plane when it falls
     inside (barycentric coordinates from a least-squares solve), else the nearest of the
     three edges' clamped projections;
  R  px py pz  ux uy uz  ax ay az  bx by bz  cx cy cz | hit t
     the ray p - t*u (t >= 0) against the triangle, both sides: the 3x3 system
     a + s*e1 + r*e2 = p - t*u solved directly; a hit needs s, r >= 0, s + r <= 1, t >= 0 and
     |det| > 2^-23 |u| |e1| |e2|.
  Within a few times that limit the float32 determinant may fall either side, so such cases,
  like those within the rounding of another boundary, are counted and not held to the verdict.

  T  n  (the n triangles' nine coordinates each) | m  (m thrusters: position and size)
     the thrusters placed on those triangles, recomputed from their definition: the triangles'
     box, size d = 0.15 min(h.y, h.z), the eight side candidates at x = c.x +- 0.6 h.x and the
     two at the front around the first vertex of greatest x, each moved to the nearest hit back
     along its direction (else to the nearest point) and lifted by d.

Exits 1 and prints the first differences when any answer disagrees.
"""
import sys

import numpy as np

EPS32 = 2.0 ** -23


def floats(words):
    return np.array([int(w, 16) for w in words], dtype=np.uint32).view(np.float32).astype(np.float64)


def on_segment(p, a, b):
    ab = b - a
    n = ab @ ab
    if n == 0.0:
        return a
    t = min(1.0, max(0.0, ((p - a) @ ab) / n))
    return a + t * ab


def nearest(p, a, b, c):
    e1, e2 = b - a, c - a
    normal = np.cross(e1, e2)
    best = None
    if normal @ normal > 1e-12 * (e1 @ e1) * (e2 @ e2):
        m = np.stack([e1, e2], axis=1)
        (s, r), *_ = np.linalg.lstsq(m, p - a, rcond=None)
        if s >= 0 and r >= 0 and s + r <= 1:
            best = a + s * e1 + r * e2
    if best is None:
        points = [on_segment(p, a, b), on_segment(p, b, c), on_segment(p, c, a)]
        best = min(points, key=lambda q: (q - p) @ (q - p))
    return best


def ray_t(p, u, a, b, c):
    e1, e2 = b - a, c - a
    m = np.stack([e1, e2, u], axis=1)
    det = np.linalg.det(m)
    if abs(det) <= EPS32 * np.linalg.norm(u) * np.linalg.norm(e1) * np.linalg.norm(e2):
        return None
    s, r, t = np.linalg.solve(m, p - a)
    return t if s >= 0 and r >= 0 and s + r <= 1 and t >= 0 else None


def thrusters(triangles):
    points = triangles.reshape(-1, 3)
    low, high = points.min(axis=0), points.max(axis=0)
    c, h = (low + high) / 2, (high - low) / 2
    d = 0.15 * min(h[1], h[2])
    if not d > 0:
        return []
    front = points[int(np.argmax(points[:, 0]))]
    candidates = []
    for f in (0.6, -0.6):
        s = np.array([c[0] + f * h[0], c[1], c[2]])
        for u, extent in (((0, 1, 0), h[1]), ((0, -1, 0), h[1]), ((0, 0, 1), h[2]), ((0, 0, -1), h[2])):
            u = np.array(u, dtype=float)
            candidates.append((s + u * extent, u))
    for side in (1.5, -1.5):
        candidates.append((np.array([high[0], front[1], front[2] + side * d]), np.array([1.0, 0, 0])))
    out = []
    for p, u in candidates:
        ts = [t for t in (ray_t(p, u, *tri) for tri in triangles) if t is not None]
        if ts:
            skin = p - min(ts) * u
        else:
            skin = min((nearest(p, *tri) for tri in triangles), key=lambda q: (q - p) @ (q - p))
        out.append(np.append(skin + d * u, d))
    return out


def main(path):
    failures = []
    checked = {"N": 0, "R": 0, "hits": 0, "unsure": 0}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            head, _, tail = line.partition("|")
            words = head.split()
            kind, values = words[0], floats(words[1:])
            out = tail.split()
            if kind == "T":
                triangles = values.reshape(-1, 3, 3)
                found = floats(out[1:]).reshape(-1, 4)
                want = thrusters(triangles)
                scale = max(1.0, np.abs(values).max())
                checked["T"] = checked.get("T", 0) + 1
                if len(want) != len(found):
                    failures.append(f"line {number}: {len(found)} thrusters but the reference places {len(want)}")
                    continue
                for i, (f, w) in enumerate(zip(found, want)):
                    if np.abs(f - w).max() > 1e-4 * scale:
                        failures.append(f"line {number}: thruster {i} at {f} but the reference places it at {w}")
                continue
            if kind == "N":
                p, a, b, c = values[0:3], values[3:6], values[6:9], values[9:12]
                q = floats(out)
                want = nearest(p, a, b, c)
                scale = max(1.0, np.abs(values).max())
                checked["N"] += 1
                if np.linalg.norm(q - want) > 2e-5 * scale:
                    failures.append(f"line {number}: nearest {q} but the reference gives {want}")
            else:
                p, u, a, b, c = values[0:3], values[3:6], values[6:9], values[9:12], values[12:15]
                hit = out[0] == "1"
                t_found = floats(out[1:2])[0] if hit else None
                e1, e2 = b - a, c - a
                m = np.stack([e1, e2, u], axis=1)
                det = np.linalg.det(m)
                limit = EPS32 * np.linalg.norm(u) * np.linalg.norm(e1) * np.linalg.norm(e2)
                checked["R"] += 1
                # The float32 determinant is off by a few times the limit itself, so only a
                # triangle well past the limit is held to the verdict.
                if abs(det) <= limit * 4:
                    checked["unsure"] += 1
                    continue
                s, r, t = np.linalg.solve(m, p - a)
                # The float32 answer's coordinates move with the inputs' rounding in proportion
                # to |u| |e1| |e2| / |det|.
                condition = limit / EPS32 / abs(det)
                margin = min(s, r, 1 - s - r, t * np.linalg.norm(u) / max(1.0, np.abs(values).max()))
                if abs(margin) < 1e-5 * condition:
                    checked["unsure"] += 1
                    continue
                want = margin > 0
                if want != hit:
                    failures.append(f"line {number}: hit {hit} but the reference says {want} (s {s}, r {r}, t {t})")
                elif hit:
                    checked["hits"] += 1
                    # A grazing ray or a sliver makes t sensitive to the rounding of the inputs
                    # in proportion to |u| |e1| |e2| / |det|.
                    scale = np.abs(values).max() + abs(t) * np.linalg.norm(u)
                    if abs(t_found - t) * np.linalg.norm(u) > 1e-6 * condition * scale:
                        failures.append(f"line {number}: t {t_found} but the reference gives {t} (condition {condition})")
    if checked["R"] and checked["hits"] < checked["R"] // 8 or checked["unsure"] > checked["R"] // 5:
        failures.append(f"the cases do not exercise the test: {checked}")
    print(checked)
    for failure in failures[:20]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
