#!/usr/bin/python3
"""An independent writer of the server's stream records, from the wire tables alone.

It draws random valid records and writes them, one after the other, as
  tag (1 byte) | length (4 bytes, little endian) | the record's bytes (zero-padded to a byte)
so that a test can decode each with the client's decoder and check that it is accepted and uses
exactly its bytes. `--payload` writes one server datagram plaintext instead (head and groups).
`--values` lists each record with the values of its fields in wire order (JSON); with `--payload`, the
plaintext's hex and its groups, each with its tick and its records' values.
`--classes` writes one list of shown classes. `--admissions` lists payloads whose first group holds
one admission (each kind) at each position among other records (JSON). `--client FILE` reads a client datagram plaintext and prints its fields as JSON.
"""
import argparse
import json
import math
import random
import struct
import sys


class Bits:
    """Bits in wire order. `values` lists every field's value as written (a signed field as its
    signed value, a float as its bits, a varint's value rather than its bytes), so that a reader
    can be checked against the values themselves."""

    def __init__(self):
        self.value = 0
        self.count = 0
        self.values = []

    def raw(self, v, n):
        assert 0 <= v < (1 << n) or n == 0, (v, n)
        self.value |= v << self.count
        self.count += n

    def put(self, v, n, signed=None):
        self.raw(v, n)
        self.values.append(v if signed is None else signed)

    def varint(self, v, signed=None):
        assert 0 <= v < (1 << 64)
        self.values.append(v if signed is None else signed)
        while True:
            b = v & 0x7F
            v >>= 7
            if v:
                self.raw(b | 0x80, 8)
            else:
                self.raw(b, 8)
                return

    def svarint(self, v):
        self.varint(((v << 1) ^ (v >> 63)) & ((1 << 64) - 1), signed=v)

    def f32(self, x):
        self.put(struct.unpack("<I", struct.pack("<f", x))[0], 32)

    def bytes(self):
        n = (self.count + 7) // 8
        return self.value.to_bytes(n, "little") if n else b""


class Reader:
    def __init__(self, data):
        self.v = int.from_bytes(data, "little")
        self.n = len(data) * 8
        self.p = 0

    def get(self, n):
        if self.p + n > self.n:
            raise ValueError("truncated")
        x = (self.v >> self.p) & ((1 << n) - 1)
        self.p += n
        return x

    def varint(self):
        value, shift = 0, 0
        while True:
            b = self.get(8)
            value |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                return value


R = random.Random()


def u(bits):
    return R.choice([0, 1, (1 << bits) - 1, R.randrange(1 << bits)])


def ident(w):
    w.varint(R.choice([1, 2, (1 << 64) - 1, R.randrange(1, 1 << 64), R.randrange(1, 300)]))


def u16(w):
    w.varint(u(16))


def u32(w):
    w.varint(u(32))


def tick(w):
    w.svarint(R.choice([0, -1, 1, R.randrange(-(1 << 40), 1 << 40)]))


def bit(w):
    w.put(R.randrange(2), 1)


def option(w, f):
    if R.randrange(2):
        w.put(1, 1)
        f(w)
    else:
        w.put(0, 1)


def text(w, s):
    b = s.encode()
    w.varint(len(b))
    for c in b:
        w.put(c, 8)


def position(w):
    lim = (1 << 27) - 1
    for _ in range(3):
        w.svarint(R.choice([0, lim, -lim, R.randrange(-lim, lim + 1)]))


def fixed(w, width, nonzero=False):
    lo, hi = -(1 << (width - 1)) + 1, (1 << (width - 1)) - 1
    while True:
        c = [R.choice([0, lo, hi, R.randint(lo, hi)]) for _ in range(3)]
        if not nonzero or any(c):
            break
    for x in c:
        w.put(x & ((1 << width) - 1), width, signed=x)


def orientation(w):
    w.put(R.randrange(4), 2)
    while True:
        c = [R.randint(-2047, 2047) for _ in range(3)]
        if sum(x * x for x in c) <= 8380418:
            break
    for x in c:
        w.put(x & 0xFFF, 12, signed=x)


def direction(w):
    w.put(u(16), 16)
    w.put(u(16), 16)


def segment(w):
    position(w)
    fixed(w, 17)
    for width in (17, 13, 16):
        option(w, lambda w, width=width: fixed(w, width, nonzero=True))
    orientation(w)


def motion(w):
    tick(w)
    segment(w)


def team(w):
    bit(w)


def strength(w):
    u32(w)
    u32(w)


def class_map(w, value):
    ids = sorted(R.sample(range(0, 70000 if R.randrange(4) == 0 else 20), R.randrange(0, 5)))
    ids = [i for i in ids if i < 65536]
    w.varint(len(ids))
    for i in ids:
        w.varint(i)
        value(w)


NAMES = ["Vega", "A", "Ωmega β", "x" * 24, "Ship 7", "αβγδεζηθικλμνξοπρστυφχψω"]


def asset(w):
    text(w, R.choice(["a", "field-1", "frigate", "0-9", "z" * 64]))


def settings(w):
    asset(w)
    u16(w)
    u16(w)
    class_map(w, u16)


def above(lo=0.0, hi=1e6):
    return R.choice([math.ldexp(1, -149), 1.0, R.uniform(lo, hi) or 1.0])


def ship_class(w, station):
    text(w, R.choice(NAMES))
    asset(w)
    w.f32(above())
    w.put(1 if station else 0, 1)
    if station:
        w.f32(above())
        w.f32(above())
    else:
        u16(w)
        w.varint(R.randrange(1, 1 << 32))
        u32(w)
        # thrust, share, drag, speed_cap, turn_rate, turn_acceleration, two more: within the rules
        for x in (20.0, 0.5, 0.1, 100.0, 0.5, 1.0, above(), above()):
            w.f32(x)
        for _ in range(16):
            w.f32(above())
        bit(w)
        w.varint(R.randrange(1, 65536))
        w.f32(above())
        w.f32(R.uniform(0, 1))
    w.f32(R.choice([0.0, -0.0, 3.5]))
    w.f32(R.choice([0.0, 9.0]))
    w.f32(above())
    if station:
        w.put(0, 1)
        w.put(0, 1)
    else:
        option(w, lambda w: [w.f32(x) for x in (above(), above(), above(), 0.0, above(), 1.0, 0.0)])

        def launcher(w):
            w.varint(R.choice([1, 2]))
            w.f32(R.choice([120.0, 0.5]))
            w.f32(above())
            w.varint(R.randrange(1, 65536))
            w.f32(above())
            for x in (2.0, 100.0, 50.0, 30.0, 1.5, 500.0, 20.0, 10.0, 120.0, 0.05, 250.0, 0.5, -0.0, 0.3):
                w.f32(x)

        option(w, launcher)
    option(w, lambda w: (bit(w), [w.f32(x) for x in (above(), above(), above(), 0.25, above())]))


def shown_classes(w):
    n = R.randrange(1, 17)
    station = R.randrange(n)
    w.varint(n)
    for i in range(n):
        ship_class(w, i == station)


def match_result(w):
    k = R.randrange(4)
    w.put(k, 2)
    if k in (0, 3):
        team(w)
    elif k == 2:
        option(w, team)


def match_status(w):
    k = R.randrange(4)
    w.put(k, 2)
    if k == 1:
        tick(w)
    elif k == 2:
        tick(w)
        tick(w)
        strength(w)
        strength(w)
        option(w, lambda w: (team(w), tick(w)))
    elif k == 3:
        tick(w)
        match_result(w)


def seat(w):
    k = R.randrange(4)
    w.put(k, 2)
    if k in (0, 3):
        option(w, team)
    elif k == 1:
        team(w)
    else:
        team(w)
        tick(w)


def lobby_player(w):
    ident(w)
    text(w, R.choice(NAMES))
    bit(w)
    class_map(w, lambda w: w.varint(R.randrange(1, 65536)))
    seat(w)
    bit(w)


def facing(w):
    k = R.randrange(4)
    w.put(k, 2)
    if k == 0:
        direction(w)
    elif k in (1, 2):
        ident(w)
    else:
        u32(w)
    option(w, u16)


def waypoint_list(w):
    ids = R.sample(range(256), R.randrange(1, 33))
    w.varint(len(ids))
    for i in ids:
        w.put(i, 8)
        position(w)
        option(w, facing)


def movement(w):
    k = R.randrange(5)
    w.put(k, 3)
    if k == 1:
        waypoint_list(w)
    elif k == 2:
        c = R.randrange(3)
        w.put(c, 2)
        [ident, u32, position][c](w)
        u32(w)
        direction(w)
    elif k == 3:
        ident(w)
        for _ in range(3):
            w.svarint(R.choice([-(1 << 31), (1 << 31) - 1, R.randrange(-100, 100)]))
    elif k == 4:
        ident(w)


def engagement(w):
    ident(w)
    option(w, lambda w: w.varint(R.randrange(1, 65536)))


def standing(w):
    movement(w)
    option(w, facing)
    option(w, ident)
    option(w, engagement)


def order_answer(w):
    w.varint(u(64))
    ident(w)
    if R.randrange(2):
        w.put(1, 1)
        w.put(R.randrange(12), 4)
    else:
        w.put(0, 1)
        standing(w)


def mount(w):
    ident(w)
    u16(w)


def launch(w):
    ident(w)
    first = R.randrange(1, 1 << 64)
    count = R.randrange(1, min(1 << 32, (1 << 64) - first + 1))
    w.varint(first)
    w.varint(count)
    ident(w)
    tick(w)
    u32(w)
    u16(w)
    direction(w)
    bit(w)


def missile_whole(w):
    ident(w)
    u16(w)
    u16(w)
    ident(w)
    position(w)
    fixed(w, 19)
    w.put(R.randrange(5), 3)
    tick(w)
    tick(w)
    option(w, u32)
    option(w, lambda w: (position(w), fixed(w, 17), orientation(w), fixed(w, 13), direction(w)))
    option(w, motion)


def ship_end(w):
    k = R.randrange(3)
    w.put(k, 2)
    if k == 0:
        ident(w)


def ship_gone(w):
    ident(w)
    if R.randrange(2):
        w.put(1, 1)
        option(w, motion)
    else:
        w.put(0, 1)
        ship_end(w)


def missile_gone(w):
    ident(w)
    k = R.randrange(5)
    w.put(k, 3)
    if k == 1:
        option(w, mount)
    elif k == 2:
        u32(w)


def admission(w):
    if R.randrange(2):
        w.put(1, 1)
        bit(w)
    else:
        w.put(0, 1)
        bit(w)
        ident(w)


def owner(w):
    if R.randrange(2):
        w.put(1, 1)
    else:
        w.put(0, 1)
        ident(w)


def welcome(w):
    ident(w)
    w.varint(u(64))
    settings(w)
    shown_classes(w)
    match_status(w)


PAYLOADS = [
    welcome,                                             # 0
    match_status,                                        # 1
    lambda w: w.put(u(16), 16),                          # 2 clock rate
    settings,                                            # 3
    shown_classes,                                       # 4
    lobby_player,                                        # 5
    ident,                                               # 6 player left
    lambda w: (ident(w), u16(w), team(w), owner(w), w.varint(R.randrange(1, 65536))),  # 7 ship appears
    lambda w: (ident(w), motion(w)),                     # 8 ship whole
    lambda w: (ident(w), fixed(w, 17), fixed(w, 16)),    # 9 ship change
    ship_gone,                                           # 10
    lambda w: (ident(w), strength(w), tick(w)),          # 11 health
    lambda w: (launch(w), option(w, u32)),               # 12 launch chain
    missile_whole,                                       # 13
    ident,                                               # 14 burnout
    missile_gone,                                        # 15
    lambda w: (ident(w), motion(w)),                     # 16 lock break
    lambda w: (ident(w), ident(w),                       # 17 lock change
               option(w, lambda w: (w.put(1, 1) if R.randrange(2) else (w.put(0, 1), tick(w))))),
    lambda w: (mount(w), option(w, lambda w: (ident(w), tick(w)))),  # 18 pd fire
    lambda w: (mount(w), ident(w), bit(w)),              # 19 beam shot
    order_answer,                                        # 20
    lambda w: (ident(w), standing(w)),                   # 21 standing change
    lambda w: (ident(w), u32(w), u32(w), w.varint(u(64)), u32(w)),  # 22 score change
    admission,                                           # 23
    u32,                                                 # 24 bitrate
    lambda w: (ident(w), u16(w), u32(w)),                # 25 own magazine
    lambda w: (ident(w), option(w, lambda w: w.put(u(8), 8))),  # 26 turn change
]


def record(tag, values=None):
    w = Bits()
    w.put(tag, 5)
    PAYLOADS[tag](w)
    if values is not None:
        values.extend(w.values)
    return w.bytes()


def records(count, with_values=False):
    """Each record as tag (1 byte) | length (4 bytes) | bytes; with `with_values`, a JSON list of
    {"tag", "hex", "values"} instead."""
    out = bytearray()
    listed = []
    for i in range(count):
        tag = i % len(PAYLOADS) if i < len(PAYLOADS) else R.randrange(len(PAYLOADS))
        values = []
        data = record(tag, values)
        out += bytes([tag]) + struct.pack("<I", len(data)) + data
        listed.append({"tag": tag, "hex": data.hex(), "values": values})
    return json.dumps(listed).encode() if with_values else bytes(out)


def payload(groups, listing=None):
    """One plaintext of `groups` record groups; with `listing` (a list), each group is appended to it
    as {"tick", "records"} with every record's values, without changing what is drawn."""
    w = Bits()
    if R.randrange(2):
        w.put(1, 1)
        w.varint(u(64))
        u32(w)
    else:
        w.put(0, 1)
    bit(w)
    out = bytearray(w.bytes())
    for _ in range(groups):
        listed = []
        body = b""
        for _ in range(R.randrange(0, 6)):
            values = []
            body += record(R.randrange(len(PAYLOADS)), values)
            listed.append(values)
        head = Bits()
        tick = R.randrange(1 << 40)
        if listing is not None:
            listing.append({"tick": tick, "records": listed})
        head.varint(tick)
        head.varint(len(body))
        out += head.bytes() + body
    return bytes(out)


ADMISSION_KINDS = {  # kind bit, then the admitted kind or the refusal
    "Joined": (0, 0),
    "MatchInProgress": (0, 1),
    "NameInUse": (1, 0),
    "Full": (1, 1),
}


def admission_of(kind, player):
    w = Bits()
    w.put(23, 5)
    first, second = ADMISSION_KINDS[kind]
    w.put(first, 1)
    w.put(second, 1)
    if first == 0:
        w.varint(player)
    return w.bytes()


def group_bytes(tick, body):
    head = Bits()
    head.varint(tick)
    head.varint(len(body))
    return head.bytes() + body


def admissions(size):
    """For each kind and each position of a first group of `size` records: the payload, with the
    other records drawn at random among the kinds that are not admissions, and a second group of
    random records after it."""
    others = [tag for tag in range(len(PAYLOADS)) if tag != 23]
    cases = []
    for kind in ADMISSION_KINDS:
        for at in range(size):
            player = R.choice([1, 2, (1 << 64) - 1, R.randrange(1, 1 << 64), R.randrange(1, 300)])
            body = b"".join(admission_of(kind, player) if i == at else record(R.choice(others))
                            for i in range(size))
            head = Bits()
            head.put(0, 1)
            bit(head)
            out = head.bytes() + group_bytes(R.randrange(1 << 40), body)
            out += group_bytes(R.randrange(1 << 40), b"".join(record(R.choice(others)) for _ in range(3)))
            cases.append({"kind": kind, "player": player if ADMISSION_KINDS[kind][0] == 0 else None,
                          "at": at, "hex": out.hex()})
    return json.dumps(cases).encode()


def signed16(x):
    return x - (1 << 16) if x & 0x8000 else x


def zigzag(z):
    return (z >> 1) ^ -(z & 1)


def read_position(r):
    return [zigzag(r.varint()) for _ in range(3)]


def read_direction(r):
    return {"u": signed16(r.get(16)), "v": signed16(r.get(16))}


def read_option(r, f):
    return f(r) if r.get(1) else None


def read_facing(r):
    kind = r.get(2)
    if kind == 0:
        aim = {"Direction": read_direction(r)}
    else:
        aim = {["Ship", "Missile", "Rock"][kind - 1]: r.varint()}
    return {"aim": aim, "roll": read_option(r, Reader.varint)}


def read_movement(r):
    """A movement in the JSON form of the order tables: "Holding", or {variant: payload}."""
    kind = r.get(3)
    if kind == 0:
        return "Holding"
    if kind == 1:
        path = []
        for _ in range(r.varint()):
            path.append({"id": r.get(8), "at": read_position(r), "facing": read_option(r, read_facing)})
        return {"Path": path}
    if kind == 2:
        centre_kind = r.get(2)
        if centre_kind == 0:
            centre = {"Ship": r.varint()}
        elif centre_kind == 1:
            centre = {"Rock": r.varint()}
        elif centre_kind == 2:
            centre = {"Point": read_position(r)}
        else:
            raise ValueError("orbit centre kind 3")
        return {"Orbit": {"centre": centre, "radius_m": r.varint(), "normal": read_direction(r)}}
    if kind == 3:
        leader = r.varint()
        right, up, back = (zigzag(r.varint()) for _ in range(3))
        return {"Formation": {"leader": leader, "slot": {"right": right, "up": up, "back": back}}}
    if kind == 4:
        return {"Approach": r.varint()}
    raise ValueError("movement kind %d" % kind)


def read_engagement(r):
    return {"target": r.varint(), "salvo": read_option(r, Reader.varint)}


def command(r):
    """An order's command in the JSON form of the order tables: {variant: payload}."""
    kind = r.get(3)
    if kind == 0:
        return {"Movement": read_movement(r)}
    if kind == 1:
        return {"Facing": read_option(r, read_facing)}
    if kind == 2:
        return {"Laser": read_option(r, Reader.varint)}
    if kind == 3:
        return {"Missiles": read_option(r, read_engagement)}
    if kind == 4:
        return {"Lock": r.varint()}
    if kind == 5:
        return {"Unlock": r.varint()}
    raise ValueError("command kind %d" % kind)


def client(data):
    r = Reader(data)
    out = {}
    if r.get(1):
        out["report"] = {"newest": r.varint(), "earlier": r.get(64), "bytes": r.varint(), "delay_us": r.varint()}
    records = []
    for _ in range(r.varint()):
        seq = r.varint()
        kind = r.get(2)
        rec = {"sequence": seq, "kind": kind}
        if kind == 0:
            rec["number"] = r.varint()
            rec["order"] = {"ship": r.varint(), "command": command(r)}
        elif kind == 1:
            rec["action"] = r.get(2)
            if rec["action"] == 0:
                rec["team"] = r.get(1)
            elif rec["action"] == 2:
                rec["ready"] = r.get(1)
            elif rec["action"] == 1:
                rec["fleet"] = [[r.varint(), r.varint()] for _ in range(r.varint())]
        elif kind == 2:
            rec["bytes"] = [r.get(8) for _ in range(r.varint())]
        records.append(rec)
    out["records"] = records
    if r.get(1):
        zz = [r.varint() for _ in range(3)]
        out["camera"] = {
            "position": [(z >> 1) ^ -(z & 1) for z in zz],
            "u": r.get(16), "v": r.get(16), "scale": r.varint()}
    if r.get(1):
        out["requested_bps"] = r.varint()
    out["padding_zero"] = (r.v >> r.p) == 0 and r.n - r.p < 8
    print(json.dumps(out, sort_keys=True))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--payload", action="store_true")
    parser.add_argument("--client")
    parser.add_argument("--classes", action="store_true")
    parser.add_argument("--values", action="store_true")
    parser.add_argument("--admissions", type=int, metavar="SIZE")
    args = parser.parse_args()
    R.seed(args.seed)
    if args.client:
        with open(args.client, "rb") as f:
            client(f.read())
        return
    if args.admissions:
        data = admissions(args.admissions)
    elif args.classes:
        w = Bits()
        shown_classes(w)
        data = w.bytes()
    else:
        if args.payload and args.values:
            listing = []
            plaintext = payload(args.count, listing)
            data = json.dumps({"hex": plaintext.hex(), "groups": listing}).encode()
        else:
            data = payload(args.count) if args.payload else records(args.count, args.values)
    sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
