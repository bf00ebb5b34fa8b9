#!/usr/bin/python3
"""An independent float32 reference of the shared maths that involves only + - * / and sqrt
(and the missile guidance paths built from them), and a float64 reference of the tone curve's
values, which involve exp, log and powers.

Reads lines "name in-words... | out-words..." (32-bit words in hex) written by
reference_test.cpp, recomputes every output with numpy float32 scalars following the defined
order of operations (float64 for the tone curve), and reports each word that differs: bit for bit,
or for the tone curve by more than a few float32 steps. Exit status 0 when all agree.
"""
import sys

import numpy as np

f32 = np.float32
GRID_LIMIT = 2**30 - 1


def word_to_f(w):
    return np.array([w], dtype=np.uint32).view(np.float32)[0]


def f_to_word(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])


def to_i32(w):
    return w - 2**32 if w >= 2**31 else w


def i_word(i):
    return i & 0xFFFFFFFF


def rint(x):
    return f32(np.rint(x))


def sat_i32(x):
    if np.isnan(x):
        return 0
    if x >= f32(2147483648.0):
        return 2**31 - 1
    if x < f32(-2147483648.0):
        return -2**31
    return int(x)


def ticks_of(s):
    x = rint(s * f32(20.0))
    if np.isnan(x) or x < 0:
        return 0
    if x > f32(4294967040.0):
        return 4294967295
    return int(x)


def grid_moved(p, m):
    steps = []
    for v in m:
        s = rint(v * f32(128.0))
        if np.isnan(s) or abs(s) >= f32(2**30):
            return None
        steps.append(int(s))
    out = []
    for a, b in zip(p, steps):
        c = to_i32((a + b) & 0xFFFFFFFF)
        if c < -GRID_LIMIT or c > GRID_LIMIT:
            return None
        out.append(c)
    return out


STEP = f32(0.00034543566)
SCALE = f32(2894.895)


def orientation_get(c, largest):
    s = [f32(v) * STEP for v in c]
    inner = f32(1.0) - ((s[0] * s[0] + s[1] * s[1]) + s[2] * s[2])
    r = np.sqrt(inner) if inner > 0 else f32(0.0)
    r = f32(r)
    if largest == 0:
        return [r, s[0], s[1], s[2]]
    if largest == 1:
        return [s[0], r, s[1], s[2]]
    if largest == 2:
        return [s[0], s[1], r, s[2]]
    return [s[0], s[1], s[2], r]


def orientation_round(q):
    length = f32(np.sqrt(((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3]))
    if np.isnan(length) or abs(length - f32(1.0)) > f32(0.001):
        return None
    inv = f32(1.0) / length
    n = [v * inv for v in q]
    largest = 0
    for i in range(1, 4):
        if abs(n[i]) > abs(n[largest]):
            largest = i
    kept = [n[i] for i in range(4) if i != largest]
    if n[largest] < 0:
        kept = [-v for v in kept]
    c = [sat_i32(rint(v * SCALE)) for v in kept]
    if any(v < -2047 or v > 2047 for v in c) or sum(v * v for v in c) > 8380418:
        return None
    return c, largest


def segment_at(seg, t):
    """Position, velocity and angular velocity of a segment (the orientation needs sin and cos)."""
    position = seg[4:7]
    vel, acc, ang, angacc = seg[7:10], seg[10:13], seg[13:16], seg[16:19]
    h = t * (t * f32(0.5))
    d = [h * (f32(acc[i]) * f32(0.00390625)) + t * (f32(vel[i]) * f32(0.015625)) for i in range(3)]
    steps = []
    for v in d:
        s = rint(v * f32(128.0))
        if np.isnan(s) or abs(s) >= f32(2**30):
            return None
        steps.append(int(s))
    moved = []
    for a, b in zip(position, steps):
        c = to_i32((a + b) & 0xFFFFFFFF)
        if c < -GRID_LIMIT or c > GRID_LIMIT:
            return None
        moved.append(c)
    velocity = [f32(vel[i]) * f32(0.015625) + (f32(acc[i]) * f32(0.00390625)) * t for i in range(3)]
    angular = [(f32(angacc[i]) * f32(0.00006103515625)) * t + f32(ang[i]) * f32(0.000244140625) for i in range(3)]
    return moved, velocity, angular


def unit(v):
    l2 = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]
    if l2 > 0 and l2 < f32(1e30):
        l = f32(np.sqrt(l2))
        return [x / l for x in v]
    return [f32(0.0)] * 3


def null_burn(offset, closing, a, tau):
    l = unit(offset)
    w = [-x for x in closing]
    u = (w[0] * l[0] + w[1] * l[1]) + w[2] * l[2]
    side = [(w[i] - l[i] * u) / -tau for i in range(3)]
    s2 = (side[0] * side[0] + side[1] * side[1]) + side[2] * side[2]
    if s2 > a * a:
        k = a / f32(np.sqrt(s2))
        side = [x * k for x in side]
        s2 = (side[0] * side[0] + side[1] * side[1]) + side[2] * side[2]
    rest = a * a - s2
    along = f32(np.sqrt(rest)) if rest > 0 else f32(0.0)
    return [l[i] * along + side[i] for i in range(3)]


def project(m, rect, near, p):
    """m: 16 floats column-major; returns (x, y, depth) or None."""
    def e(r, c):
        return m[c * 4 + r]
    w = (e(3, 2) * p[2] + (e(3, 1) * p[1] + e(3, 0) * p[0])) + e(3, 3)
    if near > w:
        return None
    clip = [((e(r, 2) * p[2]) + ((e(r, 1) * p[1]) + (e(r, 0) * p[0]))) + e(r, 3) for r in range(4)]
    nx = clip[0] / w * f32(0.5)
    ny = clip[1] / w * f32(0.5)
    return [(f32(0.5) + nx) * rect[2] + rect[0], (f32(0.5) - ny) * rect[3] + rect[1], clip[2] / w]


M32 = 0xFFFFFFFF
ZERO3 = [f32(0.0)] * 3


def dot(a, b):
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]


def length(v):
    return f32(np.sqrt(dot(v, v)))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def add(a, b):
    return [x + y for x, y in zip(a, b)]


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def scale(v, k):
    return [x * k for x in v]


def scaled_to(v, target):
    k = target / length(v)
    return scale(v, k)


def clamp01(x):
    if not x > 0:
        return f32(0.0)
    return f32(1.0) if x > 1 else x


def glsl_max(x, y):
    return y if x < y else x


def smooth(x):
    return (f32(3.0) - f32(2.0) * x) * (x * x)


def rotate(q, v):
    """v turned by the unit quaternion q (x, y, z, w)."""
    u = q[0:3]
    w = q[3]
    s = w * w - ((u[0] * u[0] + u[1] * u[1]) + u[2] * u[2])
    d2 = f32(2.0) * dot(u, v)
    w2 = f32(2.0) * w
    c = cross(u, v)
    return [(v[i] * s + u[i] * d2) + c[i] * w2 for i in range(3)]


def conjugate(q):
    return [-q[0], -q[1], -q[2], q[3]]


def closest_approach(h, g):
    g2 = dot(g, g)
    f = f32(0.0)
    if g2 > 0:
        f = clamp01(-dot(h, g) / g2)
    return length(add(h, scale(g, f)))


def target_out(q, centre, keep, offset):
    p = rotate(conjugate(q), sub(offset, centre))
    e = length([p[i] / keep[i] for i in range(3)])
    x = clamp01((e - f32(1.0)) / (f32(25.0) / min(keep)))
    return smooth(x)


def shield_filter(b, q, centre, velocity, angular, semi, missile_velocity, o, a):
    """The boost burn kept from driving the missile into its launcher; returns (burn, shaped)."""
    if o <= 0:
        return b, False
    p_world = [-x for x in centre]
    p = rotate(conjugate(q), p_world)
    h = [p[i] / semi[i] for i in range(3)]
    e = length(h)
    if e <= f32(1e-6):
        return b, False
    gradient = [(h[i] / semi[i]) / e for i in range(3)]
    glen = length(gradient)
    n = rotate(q, [x / glen for x in gradient])
    v_rel = sub(missile_velocity, add(velocity, cross(angular, p_world)))
    horizon = f32(2.0) * length(v_rel) / glsl_max(a, f32(0.001)) + f32(1.0)
    turned = rotate(conjugate(q), v_rel)
    g = [(turned[i] * horizon) / semi[i] for i in range(3)]
    closest = closest_approach(h, g)
    m = glsl_max(f32(40.0) / min(semi), f32(0.29999995))
    s = clamp01((m + f32(1.0) - closest) / m)
    weight = o * smooth(s)
    if not weight > 0:
        return b, False
    v_n = dot(v_rel, n)
    distance = (e - f32(1.0)) / glen
    needed = -abs(v_n) * v_n / (f32(2.0) * glsl_max(distance - f32(10.0), f32(0.5)))
    b_n = dot(b, n)
    if b_n >= needed:
        return b, False
    blend = weight * (needed - b_n) + b_n
    a_n = a if blend > a else blend
    tangential = sub(b, scale(n, b_n))
    rest = a * a - a_n * a_n
    room = f32(np.sqrt(rest)) if rest > 0 else f32(0.0)
    if length(tangential) > room:
        tangential = scaled_to(tangential, room)
    return add(scale(n, a_n), tangential), True


def earlier_expiry(expiry, tick, grace):
    return expiry if to_i32((expiry - tick) & M32) <= to_i32(grace) else (tick + grace) & M32


def missile_step(m, f, target, launch, tick):
    """One tick of guidance. m: [phase, [x, y, z], [vx, vy, vz], fuel, launch tick, expiry tick];
    f: the fourteen flight floats; target: (start tick, 19 segment words) or None; launch:
    (position, velocity, angular velocity) or None. Returns (failed, shaped, new m)."""
    (boost_s, boost_a, cruise_a, lateral_limit, gain, terminal, drag_rate, fuze, _lifetime, grace_s, _eject,
     rise_s, rise_a, tau) = f
    phase, position, velocity, fuel, launch_tick, expiry = m
    shaped = False
    grace = ticks_of(grace_s)
    acceleration = ZERO3
    if phase == 4:
        pass
    elif target is None:
        phase = 4
        expiry = earlier_expiry(m[5], tick, grace)
    else:
        age = (tick - launch_tick) & M32
        rise = ticks_of(rise_s)
        window = (rise + ticks_of(boost_s)) & M32
        burn = ZERO3
        drag = ZERO3
        burning = True
        if phase == 0 and age <= rise:
            if launch is not None:
                ls_position, ls_velocity, ls_angular = launch
                r = sub([f32(to_i32((position[i] - ls_position[i]) & M32)) * f32(0.0078125) for i in range(3)],
                        scale(ls_velocity, f32(age) / f32(20.0)))
                frame = add(ls_velocity, cross(ls_angular, r))
                direction = unit(sub(velocity, frame))
                shaped = True
            else:
                direction = unit(velocity)
            burn = scale(direction, rise_a)
        else:
            if phase == 0:
                phase = 1
            if phase == 1 and age > window:
                phase = 2
            start, segment = target
            sample = segment_at(segment, f32((tick - start) & M32) / f32(20.0))
            if sample is None:
                return True, shaped, m
            target_position, target_velocity, _ = sample
            offset = [f32(to_i32((target_position[i] - position[i]) & M32)) * f32(0.0078125) for i in range(3)]
            closing = sub(target_velocity, velocity)
            d2 = dot(offset, offset)
            if terminal * terminal >= d2 and phase < 3:
                phase = 3
            drag = scale(velocity, -drag_rate)
            if f32(4.0) * (fuze * fuze) >= d2:
                burning = False
            elif phase == 2:
                direction = unit(velocity)
                if all(x == 0 for x in direction):
                    direction = unit(offset)
                lateral = ZERO3
                if d2 > 0:
                    omega = [x / d2 for x in cross(offset, closing)]
                    lateral = scale(cross(closing, omega), gain)
                if dot(lateral, lateral) > lateral_limit * lateral_limit:
                    lateral = scaled_to(lateral, lateral_limit)
                burn = add(scale(direction, cruise_a), lateral)
            elif age <= window and launch is not None:
                raise ValueError("a case reached the launcher's keep-out shaping, which needs acos, sin and cos")
            else:
                burn = null_burn(offset, closing, boost_a, tau)
        if burning:
            spend = length(burn) * f32(0.05)
            if spend <= 0:
                pass
            elif spend < fuel:
                fuel = fuel - spend
            else:
                burn = scale(burn, fuel / spend)
                fuel = f32(0.0)
                phase = 4
                expiry = earlier_expiry(m[5], tick, grace)
        acceleration = add(burn, drag)
    new_velocity = [acceleration[i] * f32(0.05) + velocity[i] for i in range(3)]
    moved = []
    for i in range(3):
        step = rint((new_velocity[i] * f32(0.05)) * f32(128.0))
        if np.isnan(step) or abs(step) >= f32(2**30):
            return True, shaped, m
        c = to_i32((position[i] + int(step)) & M32)
        if c < -GRID_LIMIT or c > GRID_LIMIT:
            return True, shaped, m
        moved.append(c)
    return False, shaped, [phase, moved, new_velocity, fuel, launch_tick, expiry]


def ship_metres(position, start, velocity, acceleration, smoothing_tick, smoothing_fraction, offset, tick,
                fraction, origin):
    """The drawn displacement from the row's position (metres) and the pose relative to origin."""
    age = ((fraction - smoothing_fraction) + f32(to_i32((tick - smoothing_tick) & M32))) * f32(0.05)
    if age > 0 and any(x != 0 for x in offset):
        raise ValueError("a case needs the smoothing's decay, which needs exp")
    decay = f32(1.0)
    t = (fraction + f32(to_i32((tick - start) & M32))) * f32(0.05)
    h = (f32(0.5) * t) * t
    metres = [((f32(velocity[i]) * f32(0.015625)) * t + (f32(acceleration[i]) * f32(0.00390625)) * h)
              - offset[i] * decay for i in range(3)]
    pose = [f32(to_i32((position[i] - origin[i]) & M32)) * f32(0.0078125) + metres[i] for i in range(3)]
    return metres, pose


def missile_words(m):
    return [m[0]] + [i_word(v) for v in m[1]] + [f_to_word(v) for v in m[2]] + [f_to_word(m[3]), m[4], m[5]]


def fl(words):
    return [word_to_f(w) for w in words]


def ints(words):
    return [to_i32(w) for w in words]


# SMPTE ST 2084 (PQ) and the BT.2100 ICtCp matrix, in their published integer fractions.
PQ_M1 = 2610 / 16384
PQ_M2 = 2523 / 4096 * 128
PQ_C1 = 3424 / 4096
PQ_C2 = 2413 / 4096 * 32
PQ_C3 = 2392 / 4096 * 32
LMS_ROWS = ((1688 / 4096, 2146 / 4096, 262 / 4096), (683 / 4096, 2951 / 4096, 462 / 4096),
            (99 / 4096, 309 / 4096, 3688 / 4096))


def pq(y):
    p = np.float64(y) ** PQ_M1
    return ((PQ_C1 + PQ_C2 * p) / (1 + PQ_C3 * p)) ** PQ_M2


def intensity(rgb):
    """The I of ICtCp for linear colour in units of 100 cd/m² (PQ takes luminance / 10000)."""
    l, m = (sum(r * c for r, c in zip(row, rgb)) / 100 for row in LMS_ROWS[:2])
    return 0.5 * pq(l) + 0.5 * pq(m)


def gt7(peak_cd_m2):
    """The tone curve's values for a peak, and the white clip of operators 3, 0 and 1."""
    p = np.float64(peak_cd_m2) / 100
    limit = 1.1853333 * p
    scale = np.exp(0.5989209) * (-0.7413333 * p)
    rate = -1 / (0.7413333 * p)
    clip = np.log((p - limit) / scale) / rate / p
    return [p, intensity((p, p, p)), limit, scale, rate, clip,
            (np.sqrt(0.18226348) + 0.40837672) / 0.03252232, 2 ** 4.026069 / 0.99995226]


# Functions with transcendental calls, compared as floats: the relative difference allowed for each
# output, about eight float32 steps; the PQ intensity raises a float32 ratio to the power 78.84,
# which multiplies the roundings before it by about 80 (up to 1.5e-5 seen over 10,000 peaks).
NEAR = {"gt7": [1e-6, 4e-5, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6]}


def agrees(name, want, outputs):
    if name not in NEAR:
        return want == outputs
    return len(want) == len(outputs) and all(
        abs(word_to_f(o) - x) <= bound * abs(x) for x, o, bound in zip(want, outputs, NEAR[name]))


def shown(name, words):
    return [float(x) for x in words] if name in NEAR else [hex(x) for x in words]


def compute(name, w):
    if name == "gt7":
        return gt7(word_to_f(w[0]))
    if name == "ticks_of":
        return [ticks_of(word_to_f(w[0]))]
    if name == "grid_moved":
        r = grid_moved(ints(w[0:3]), fl(w[3:6]))
        return [0, 0, 0, 0] if r is None else [1] + [i_word(v) for v in r]
    if name == "orientation_round":
        r = orientation_round(fl(w[0:4]))
        return [0, 0, 0, 0, 0] if r is None else [1] + [i_word(v) for v in r[0]] + [r[1]]
    if name == "orientation_get":
        return [f_to_word(v) for v in orientation_get(ints(w[0:3]), w[3])]
    if name == "segment_at":
        r = segment_at(ints(w[0:19]), word_to_f(w[19]))
        if r is None:
            return [0] + [0] * 9
        return [1] + [i_word(v) for v in r[0]] + [f_to_word(v) for v in r[1] + r[2]]
    if name == "null_burn":
        v = fl(w[0:8])
        return [f_to_word(x) for x in null_burn(v[0:3], v[3:6], v[6], v[7])]
    if name == "project":
        v = fl(w[0:24])
        r = project(v[0:16], v[16:20], v[20], v[21:24])
        return [0, 0, 0, 0] if r is None else [1] + [f_to_word(x) for x in r]
    if name == "missile_step":
        m = [w[0], ints(w[1:4]), fl(w[4:7]), word_to_f(w[7]), w[8], w[9]]
        f = fl(w[10:24])
        target = (w[25], ints(w[26:45])) if w[24] else None
        launch = (ints(w[46:49]), fl(w[49:52]), fl(w[52:55])) if w[45] else None
        failed, shaped, after = missile_step(m, f, target, launch, w[55])
        return [int(failed), int(shaped)] + missile_words(after)
    if name == "ship_metres":
        metres, pose = ship_metres(ints(w[0:3]), w[3], ints(w[4:7]), ints(w[7:10]), w[10], word_to_f(w[11]),
                                   fl(w[12:15]), w[15], word_to_f(w[16]), ints(w[17:20]))
        return [f_to_word(x) for x in metres + pose]
    if name == "keep_out":
        v = fl(w[0:27])
        q, centre, velocity, angular, semi, offset, missile_velocity, b = (
            v[0:4], v[4:7], v[7:10], v[10:13], v[13:16], v[16:19], v[19:22], v[22:25])
        o, a = v[25], v[26]
        keep = [x * f32(1.05) for x in semi]
        burn, shaped = shield_filter(b, q, centre, velocity, angular, semi, missile_velocity, o, a)
        return [f_to_word(target_out(q, centre, keep, offset)), int(shaped)] + [f_to_word(x) for x in burn]
    raise ValueError("unknown function " + name)


def main():
    failures = 0
    lines = 0
    with open(sys.argv[1]) as text:
        for number, line in enumerate(text, 1):
            head, _, tail = line.partition("|")
            parts = head.split()
            name, inputs = parts[0], [int(x, 16) for x in parts[1:]]
            outputs = [int(x, 16) for x in tail.split()]
            want = compute(name, inputs)
            lines += 1
            if not agrees(name, want, outputs):
                failures += 1
                if failures <= 10:
                    ours = [float(word_to_f(x)) for x in outputs] if name in NEAR else [hex(x) for x in outputs]
                    print(f"line {number} {name}: ours {ours} reference {shown(name, want)}")
    print(f"{lines} cases, {failures} differ")
    return 1 if failures or lines == 0 else 0


if __name__ == "__main__":
    with np.errstate(all="ignore"):
        sys.exit(main())
