#!/usr/bin/python3
"""Writes seeds for the picture fuzz target: server datagram plaintexts whose record groups come
at rising ticks and name a few ships, players and missiles only, so that records meet each other
(ships enter and move, salvos launch at known ships, missiles burn out and end). The records
themselves come from the wire's independent Python writer, with its identifiers and tick offsets
narrowed. One more seed is a hostile stream written field by field (`hostile_queue`)."""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "protocol", "tests", "python"))
import wire_encoder as w  # noqa: E402


def small_ident(bits):
    bits.varint(w.R.choice([1, 2, 3, 4, 5, 100, 101, 102]))


def small_tick(bits):
    bits.svarint(w.R.randrange(-30, 10))


def small_launch(bits):
    small_ident(bits)
    bits.varint(100)
    bits.varint(w.R.choice([1, 3, 4, 4096, (1 << 32) - 1]))
    small_ident(bits)
    small_tick(bits)
    bits.varint(w.R.randrange(0, 6))
    w.u16(bits)
    w.direction(bits)
    w.bit(bits)


def rec(tag, *fields):
    b = w.Bits()
    b.put(tag, 5)
    for f in fields:
        f(b)
    return b.bytes()


def vint(v):
    return lambda b: b.varint(v)


def sint(v):
    return lambda b: b.svarint(v)


def bits(v, n):
    return lambda b: b.put(v, n)


def still(b):  # a motion from the group's tick, at rest at the origin
    b.svarint(0)
    for _ in range(3):
        b.svarint(0)
    for _ in range(3):
        b.put(0, 17, signed=0)
    for _ in range(3):
        b.put(0, 1)
    b.put(0, 2)
    for _ in range(3):
        b.put(0, 12, signed=0)


def appears(ship, team):  # class 0, a station's ship, number 1
    return rec(7, vint(ship), vint(0), bits(team, 1), bits(1, 1), vint(1))


def stream_head():
    head = w.Bits()
    head.put(0, 1)
    head.put(0, 1)
    return bytearray(head.bytes())


def hostile_queue(path):
    """A spoke that repeats one full salvo whose members leave far in the future, a tick later each
    round, and loses sight of its launcher and sees it again after each: what the picture keeps
    queued must stay what is still to come, not grow with the rounds."""
    def launch(first, delta):  # ship 1 at ship 2, 4096 members one tick apart from `delta` ahead
        return rec(12, vint(1), vint(first), vint(4096), vint(2), lambda b: b.svarint(delta), vint(1), vint(0),
                   bits(0, 16), bits(0, 16), bits(0, 1), bits(0, 1))

    data = stream_head()
    tick = 1000
    data += w.group_bytes(tick, appears(1, 0) + rec(8, vint(1), still) + appears(2, 1) + rec(8, vint(2), still))
    for round_ in range(24):
        tick += 2
        data += w.group_bytes(tick, launch(1_000_000, 1_000_000 + round_))
        tick += 1
        data += w.group_bytes(tick, rec(10, vint(1), bits(1, 1), bits(0, 1)))  # out of sight, no motion
        tick += 1
        data += w.group_bytes(tick, appears(1, 0) + rec(8, vint(1), still))
    with open(path, "wb") as f:
        f.write(bytes(data))


def defended_firing(path):
    """Ship 1 launches four missiles at ship 2 (both of class 0, whose turret point defence the
    fuzz target's welcome gives), ship 2's turret fires at the first and then at the second, the
    second ends, ship 2 leaves sight, and later groups come: firings open, end and free their
    rows, and the turret part aims and stops aiming."""
    def pd_fire(ship, mount, missile, from_delta):
        return rec(18, vint(ship), vint(mount), bits(1, 1), vint(missile), sint(from_delta))

    data = stream_head()
    salvo = rec(12, vint(1), vint(100), vint(4), vint(2), sint(0), vint(1), vint(0), bits(0, 16), bits(0, 16),
                bits(0, 1), bits(0, 1))
    data += w.group_bytes(1000, appears(1, 0) + rec(8, vint(1), still) + appears(2, 1) + rec(8, vint(2), still) + salvo)
    data += w.group_bytes(1010, pd_fire(2, 0, 100, -4))
    data += w.group_bytes(1014, pd_fire(2, 0, 101, 0))
    data += w.group_bytes(1016, rec(15, vint(101), bits(0, 3)))  # the second missile hits
    data += w.group_bytes(1018, pd_fire(2, 0, 102, 0))
    data += w.group_bytes(1020, rec(10, vint(2), bits(1, 1), bits(0, 1)))  # ship 2 out of sight, no motion
    data += w.group_bytes(1040, appears(2, 1) + rec(8, vint(2), still))
    with open(path, "wb") as f:
        f.write(bytes(data))


def main():
    out = sys.argv[1]
    w.ident = small_ident
    w.tick = small_tick
    w.launch = small_launch
    for seed in range(1, 7):
        w.R.seed(seed)
        head = w.Bits()
        head.put(0, 1)
        head.put(0, 1)
        data = bytearray(head.bytes())
        tick = 1000
        for _ in range(40):
            tick += w.R.randrange(0, 8)
            tags = [w.R.choice([7, 8, 8, 9, 10, 11, 12, 12, 13, 14, 15, 16, 17, 18, 5, 1]) for _ in range(w.R.randrange(1, 6))]
            body = b"".join(w.record(t) for t in tags)
            g = w.Bits()
            g.varint(tick)
            g.varint(len(body))
            data += g.bytes() + body
        with open(os.path.join(out, "world%d.bin" % seed), "wb") as f:
            f.write(bytes(data))
    hostile_queue(os.path.join(out, "far_salvos_lost_launcher.bin"))
    defended_firing(os.path.join(out, "defended_firing.bin"))


if __name__ == "__main__":
    main()
