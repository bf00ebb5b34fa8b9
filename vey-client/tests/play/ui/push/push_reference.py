#!/usr/bin/env python3
"""An independent model of the mark separation, frame by frame, checked against the client's answers.

Usage: push_reference.py CASES

CASES holds scenes of frames in order; "scene" starts a new separation state. Each frame is what the separation was given and what the client made of it:
    frame LARGEST                  the largest offset (float bits, hex)
    place ID X Y                   a true place (float bits, hex), any order
    excluded ID
    offset ID X Y                  the client's shown offset after the frame
    target ID X Y                  the client's target offset
    root ID ROOT                   the client's group roots
    end
The model keeps its own state from frame to frame and never reads the client's. Every float is
rounded to 32 bits after each operation, as the client computes. Exits 1 on the first disagreement
beyond 1e-3 points, or on any difference in the groups.
"""
import math
import struct
import sys

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def from_bits(word):
    return struct.unpack("<f", struct.pack("<I", int(word, 16)))[0]


LINK = f32(34.0)
CROWDING = f32(20.400002)
PULL = f32(0.1)
SHARE = f32(0.5)
SETTLED = f32(0.001)
STALLED = 3
HOLD = f32(0.5)
AT_REST = f32(0.05)


def length(x, y):
    return f32(math.sqrt(f32(f32(x * x) + f32(y * y))))


def components(ids, places):
    """Breadth-first components of the ids whose true places lie closer than the link distance."""
    ids = sorted(set(i for i in ids if i in places))
    seen, parts = set(), []
    for start in ids:
        if start in seen:
            continue
        part, queue = [], [start]
        seen.add(start)
        while queue:
            a = queue.pop(0)
            part.append(a)
            for b in ids:
                if b not in seen:
                    (ax, ay), (bx, by) = places[a], places[b]
                    if length(f32(ax - bx), f32(ay - by)) < LINK:
                        seen.add(b)
                        queue.append(b)
        parts.append(sorted(part))
    return sorted(parts, key=lambda p: p[0])


def push_from(q, other, greater):
    dx, dy = f32(q[0] - other[0]), f32(q[1] - other[1])
    d = length(dx, dy)
    if not d < LINK:
        return None
    if d == 0.0:
        return (LINK if greater else -LINK, 0.0)
    f = f32(LINK - d)
    p = (f32(f32(f * dx) / d), f32(f32(f * dy) / d))
    return None if p == (0.0, 0.0) else p


def solve(marks, centres):
    """marks: list of [id, truth, at] in id order; centres: list of (first id, place)."""
    least, stalled = math.inf, 0
    for _ in range(30):
        pulled = [(f32(at[0] + f32(f32(t[0] - at[0]) * PULL)), f32(at[1] + f32(f32(t[1] - at[1]) * PULL)))
                  for _, t, at in marks]
        moved = 0.0
        for i, (sid, _, at) in enumerate(marks):
            q = pulled[i]
            sx = sy = 0.0
            k = 0
            others = [(pulled[j], marks[j][0] < sid) for j in range(len(marks)) if j != i]
            others += [(c, first < sid) for first, c in centres]
            for place, greater in others:
                p = push_from(q, place, greater)
                if p is not None:
                    sx, sy, k = f32(sx + p[0]), f32(sy + p[1]), k + 1
            k = f32(max(k, 1))
            new = (f32(q[0] + f32(f32(SHARE * sx) / k)), f32(q[1] + f32(f32(SHARE * sy) / k)))
            moved = max(moved, length(f32(new[0] - at[0]), f32(new[1] - at[1])))
            marks[i][2] = new
        if moved < SETTLED:
            return
        # A largest move that sets no new low for three iterations: the marks circle, not settle.
        if moved < least:
            least, stalled = moved, 0
        else:
            stalled += 1
            if stalled >= STALLED:
                return


class Model:
    def __init__(self):
        self.targets, self.offsets, self.moving, self.roots = {}, {}, set(), {}

    def frame(self, places, excluded, largest):
        kept_members, centres = [], []
        for root in sorted(set(self.roots.values())):
            members = [s for s, r in self.roots.items() if r == root and s in places and s not in excluded]
            for part in components(members, places):
                if len(part) >= 2:
                    sx = sy = 0.0
                    for s in part:
                        sx, sy = f32(sx + places[s][0]), f32(sy + places[s][1])
                    n = f32(len(part))
                    centres.append((part[0], (f32(sx / n), f32(sy / n))))
                    kept_members += part
        kept = set(kept_members)
        marks = []
        for s in sorted(places):
            if s in kept:
                continue
            t = places[s]
            o = self.targets.get(s, (0.0, 0.0))
            marks.append([s, t, (f32(t[0] + o[0]), f32(t[1] + o[1]))])
        solve(marks, centres)
        limit = largest if largest > 0 else 0.0
        final, offset = {}, {}
        for s, t, at in marks:
            ox, oy = f32(at[0] - t[0]), f32(at[1] - t[1])
            size = length(ox, oy)
            if size > limit:
                cut = f32(limit / size)
                ox, oy = f32(ox * cut), f32(oy * cut)
            offset[s] = (ox, oy)
            final[s] = (f32(t[0] + ox), f32(t[1] + oy))
        candidates = list(kept_members)
        for s in final:
            if s in excluded:
                continue
            near = [o for o in final if o != s]
            crowded = any(length(f32(final[s][0] - final[o][0]), f32(final[s][1] - final[o][1])) < CROWDING for o in near)
            crowded = crowded or any(
                length(f32(final[s][0] - c[0]), f32(final[s][1] - c[1])) < CROWDING for _, c in centres)
            if crowded:
                candidates.append(s)
        roots = {}
        for part in components(candidates, places):
            if len(part) >= 2:
                for s in part:
                    roots[s] = part[0]
        offsets, targets, moving = {}, {}, set()
        for s, _, _ in marks:
            if s in roots:
                continue
            t = offset[s]
            shown = self.offsets.get(s, (0.0, 0.0))
            new = shown
            if s in self.moving or length(f32(t[0] - shown[0]), f32(t[1] - shown[1])) > HOLD:
                new = (f32(shown[0] + f32(f32(t[0] - shown[0]) / 3.0)), f32(shown[1] + f32(f32(t[1] - shown[1]) / 3.0)))
                if length(f32(new[0] - t[0]), f32(new[1] - t[1])) > AT_REST:
                    moving.add(s)
            offsets[s], targets[s] = new, t
        self.offsets, self.targets, self.moving, self.roots = offsets, targets, moving, roots


def close(a, b):
    return abs(a[0] - b[0]) <= 1e-3 and abs(a[1] - b[1]) <= 1e-3


def main():
    model = Model()
    frame_no = 0
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        kind = words[0]
        if kind == "scene":
            model = Model()
        elif kind == "frame":
            largest, places, excluded = from_bits(words[1]), {}, set()
            got = {"offset": {}, "target": {}, "root": {}}
        elif kind == "place":
            places[int(words[1])] = (from_bits(words[2]), from_bits(words[3]))
        elif kind == "excluded":
            excluded.add(int(words[1]))
        elif kind in ("offset", "target"):
            got[kind][int(words[1])] = (from_bits(words[2]), from_bits(words[3]))
        elif kind == "root":
            got["root"][int(words[1])] = int(words[2])
        elif kind == "end":
            model.frame(places, excluded, largest)
            for name, mine in (("offset", model.offsets), ("target", model.targets)):
                theirs = got[name]
                if mine.keys() != theirs.keys() or any(not close(mine[s], theirs[s]) for s in mine):
                    print(f"frame {frame_no}: {name}s differ")
                    for s in sorted(set(mine) | set(theirs)):
                        if s not in mine or s not in theirs or not close(mine[s], theirs[s]):
                            print(f"  ship {s}: model {mine.get(s)} client {theirs.get(s)}")
                    print(f"  places {sorted(places.items())} excluded {sorted(excluded)} largest {largest}")
                    print(f"  model roots {sorted(model.roots.items())}\n  client roots {sorted(got['root'].items())}")
                    return 1
            if model.roots != got["root"]:
                print(f"frame {frame_no}: groups differ\n model {sorted(model.roots.items())}\n client {sorted(got['root'].items())}")
                return 1
            frame_no += 1
    print(f"{frame_no} frames agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
