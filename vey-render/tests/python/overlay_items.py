#!/usr/bin/env python3
"""The overlay items of each case in the JSON file named on the command line, written from the rows
of the overlay description: 112 little-endian bytes an item (anchor A, anchor B, a 3-vector, the item
kind, the style record colour/width/flags/0, f1, f2, u1, 0), anchors of 32 bytes (three i32 grid
steps, kind, row, chain row, 0, 0). Prints, as JSON, a list per case of the items' bytes in hex.
Also the class tables of lists of class marks: the 19 built-in shape points, then each mark's first
16 outline points (8 bytes each: x, y), and one 16-byte row per class number up to the largest (size,
flag, first point, point count; 5.0, 0, 0, 0 where no mark gives one).

The file holds {"items": [case, ...], "classes": [[mark, ...], ...]}.
An items case: {"scene": {"ships": {id: row}, "placed": n, "members": {id: index}, "chains": {id: row},
"ship_rows": S}, "now": [tick, fraction], "overlays": {"entries": [...], "rings": [...], "spoke": target,
"bearings": [step, from, to] or null}}. A target is {"fixed": [x, y, z]}, {"ship": id}, {"missile": id},
{"chain": id} or {"placed": i}; a style [colour, width, dashed, never dimmed, pulsing]."""
import json
import math
import struct
import sys

import numpy as np

U32 = 0xFFFFFFFF


def sat_add(a, b):
    return min(a + b, U32)


def anchor(kind, row=0, chain=0, pos=(0, 0, 0)):
    return struct.pack("<3i5I", pos[0], pos[1], pos[2], kind, row, chain, 0, 0)


ZERO = anchor(0)


def resolve(scene, target):
    ship_rows = scene["ship_rows"]
    if "fixed" in target:
        return anchor(2, pos=target["fixed"])
    if "ship" in target:
        row = scene["ships"].get(str(target["ship"]))
        return None if row is None else anchor(1, row)
    if "placed" in target:
        i = target["placed"]
        return anchor(1, sat_add(ship_rows, i)) if i < scene["placed"] else None
    if "missile" in target:
        m = scene["members"].get(str(target["missile"]))
        return None if m is None else anchor(1, sat_add(sat_add(ship_rows, scene["placed"]), m))
    if "chain" in target:
        c = scene["chains"].get(str(target["chain"]))
        return None if c is None else anchor(3, 0, c)
    raise ValueError(target)


def style(s):
    colour, width, dashed, undimmed, pulsing = s
    return struct.pack("<IfII", colour, width, int(dashed) | int(undimmed) << 1 | int(pulsing) << 2, 0)


def item(a, kind, s, b=ZERO, vec=(0.0, 0.0, 0.0), f1=0.0, f2=0.0, u1=0):
    return a + b + struct.pack("<3fI", *vec, kind) + s + struct.pack("<2f2I", f1, f2, u1, 0)


def unit_or_zero(d):
    x, y, z = (np.float32(c) for c in d)
    sq = x * x + y * y + z * z
    if not (sq > np.float32(0) and sq < np.float32(1e30)):
        return (0.0, 0.0, 0.0)
    length = np.sqrt(sq)
    return (float(x / length), float(y / length), float(z / length))


def signed_ticks(a, b):
    return ((b - a + 2**63) % 2**64) - 2**63


def seconds(a, b):
    return (float(signed_ticks(a[0], b[0])) + (b[1] - a[1])) * 0.05


def progress(start, end, now):
    duration = seconds(start, end)
    if not duration > 0:
        return 1.0
    return min(max(seconds(start, now) / duration, 0.0), 1.0)


def entry_items(scene, now, e, a):
    k = e["kind"]
    s = style(e["style"]) if "style" in e else None
    if k == 0:
        code = e["code"]
        return [item(a, 0, s, vec=e["normal"], f1=e["radius"], u1=0 if code == 2 else 1 if code == 0 else 2)]
    if k == 1:
        return [item(a, 1, s, f1=e["radius_px"], f2=e["margin_px"])]
    if k == 2:
        b = resolve(scene, e["to"]) or ZERO
        return [item(a, 2, s, b=b, f1=e["short_of"])]
    if k == 3:
        return [item(a, 4, s, vec=unit_or_zero(e["direction"]), f2=e["length"])]
    if k == 4:
        out, frm = [], a
        for p in e["points"]:
            to = anchor(2, pos=p)
            out.append(item(frm, 3, s, b=to))
            frm = to
        return out
    if k in (5, 7, 8, 11):
        return [item(a, k, s)]
    if k == 6:
        cross = e["cross_px"]
        return [item(a, 6, s, f1=e["size_px"], f2=0.0 if cross is None else cross, u1=0 if cross is None else 4)]
    if k == 9:
        if e["making"] is None:
            return [item(a, 9, s, f1=1.0, u1=8)]
        start, end = e["making"]
        return [item(a, 9, s, f1=progress(start, end, now), u1=0)]
    if k == 10:
        return [item(a, 10, s, u1=e["flag"] * 16)]
    if k == 12:
        return []
    raise ValueError(k)


def case_items(case):
    scene, now, ov = case["scene"], case["now"], case["overlays"]
    out = []
    for e in ov["entries"]:
        a = resolve(scene, e["target"])
        if a is not None:
            out += entry_items(scene, now, e, a)
    spoke = resolve(scene, ov["spoke"])
    if spoke is None:
        return out
    for radius, s in ov["rings"]:
        out.append(item(spoke, 0, style(s), vec=(0.0, 1.0, 0.0), f1=radius))
    if ov["bearings"] is not None:
        step, frm, to = ov["bearings"]
        if step:
            for k in range(-(-360 // step)):
                theta = math.radians(k * step)
                out.append(item(spoke, 4, style([0x0DFFFFFF, 1.0, False, False, False]),
                                vec=(math.sin(theta), 0.0, -math.cos(theta)), f1=frm, f2=to))
    return out


BUILT_IN = [(-1, -1), (1, -1), (1, 1), (-1, 1),  # square
            (0, -1.2), (1.2, 0), (0, 1.2), (-1.2, 0),  # diamond
            (0, -1), (0, 1),  # vertical bar
            (0, -1), (0, 0), (-1, 0),  # corner
            (0, -7), (5, 0), (-5, 0),  # arrow head
            (-6, -7), (6, -7), (0, 0)]  # chevron


def class_tables(marks):
    """marks: [outline or null, size, class number, flag] each -> (points bytes, class rows bytes)."""
    points = list(BUILT_IN)
    rows = [(5.0, 0, 0, 0)] * (max((m[2] for m in marks), default=-1) + 1)
    for outline, size, number, flag in marks:
        first = len(points)
        used = (outline or [])[:16]
        points += [tuple(p) for p in used]
        rows[number] = (size, flag, first, len(used))
    return (b"".join(struct.pack("<2f", *p) for p in points).hex(),
            b"".join(struct.pack("<f3I", *r) for r in rows).hex())


cases = json.load(open(sys.argv[1]))
print(json.dumps({"items": [[i.hex() for i in case_items(c)] for c in cases["items"]],
                  "classes": [class_tables(m) for m in cases["classes"]]}))
