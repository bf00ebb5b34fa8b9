#!/usr/bin/python3
"""Writes seeds for the picture fuzz target: server datagram plaintexts whose record groups come
at rising ticks and name a few ships, players and missiles only, so that records meet each other
(ships enter and move, salvos launch at known ships, missiles burn out and end). The records
themselves come from the wire's independent Python writer, with its identifiers and tick offsets
narrowed."""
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


if __name__ == "__main__":
    main()
