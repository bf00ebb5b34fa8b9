#!/usr/bin/env python3
"""An independent model of the network watch and the render clock, written from their rules alone.

Draws a seeded random sequence of batches, steps and clock readings, and prints it one JSON object a
line, each step and reading with what the model expects of it, for the C++ test to replay:

  {"welcome": {"tick": T, "arrival": NS}}
  {"batch": {"arrival": NS, "round_trip": NS|null, "counter": C, "records": [[T, RATE|null]...],
             "bitrates": [B...]}}
  {"step": NS, "judgements": [J, J, J], "problems": [["RoundTrip", NS] | ["Loss", BITS] | ["Bitrate", B]]}
  {"at": NS, "tick": T, "fraction": BITS}

Times are integer nanoseconds of the monotonic clock; BITS are a 32-bit float's bits.
"""
import argparse
import json
import math
import random
import struct

SECOND = 1_000_000_000
U64 = 1 << 64
I64_MAX = (1 << 63) - 1
U32_MAX = (1 << 32) - 1


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def f32_of_int(n):
    """Rounds a non-negative integer to the nearest 32-bit float, ties to even, in one rounding."""
    if n < (1 << 24):
        return float(n)
    shift = n.bit_length() - 24
    q, r = divmod(n, 1 << shift)
    half = 1 << (shift - 1)
    if r > half or (r == half and q & 1):
        q += 1
    return float(q << shift)


def age(earlier, later):
    return max(0, later - earlier)


class Judged:
    def __init__(self):
        self.state = "Fine"
        self.since = 0

    def judge(self, holds, now):
        held = age(self.since, now) // SECOND
        if self.state == "Fine":
            if holds:
                self.state, self.since = "Suspect", now
        elif self.state == "Suspect":
            if not holds:
                self.state = "Fine"
            elif held >= 2:
                self.state = "Bad"
        elif self.state == "Bad":
            if not holds:
                self.state, self.since = "Recovering", now
        elif self.state == "Recovering":
            if holds:
                self.state = "Bad"
            elif held >= 10:
                self.state = "Fine"

    def shown(self):
        return self.state in ("Bad", "Recovering")


class Watch:
    def __init__(self):
        self.judged = [Judged(), Judged(), Judged()]
        self.samples = []
        self.server_bitrate = None
        self.mean = None
        self.fraction = 0.0
        self.bitrate = None

    def batch(self, arrival, round_trip, counter):
        while self.samples and age(self.samples[0][0], arrival) > 5 * SECOND:
            self.samples.pop(0)
        self.samples.append((arrival, round_trip, counter))

    def step(self, now):
        window = [s for s in self.samples if age(s[0], now) <= 5 * SECOND]
        trips = [s[1] for s in window if s[1] is not None]
        if trips:
            total = min(sum(trips), I64_MAX)
            self.mean = total // min(len(trips), U32_MAX)
        else:
            self.mean = None
        n = len(window)
        if n >= 2:
            counters = [s[2] for s in window]
            expected = (max(counters) - min(counters) + 1) % U64
            if expected == 0:
                expected = U64 - 1
            lost = 0 if n >= expected else expected - n
            self.fraction = f32(f32_of_int(lost) / f32_of_int(expected))
        else:
            self.fraction = 0.0
        self.bitrate = self.server_bitrate
        self.judged[0].judge(self.mean is not None and self.mean > 100_000_000, now)
        self.judged[1].judge(self.fraction > f32(0.1), now)
        self.judged[2].judge(self.server_bitrate is not None and self.server_bitrate < 1_000_000, now)

    def problems(self):
        out = []
        if self.judged[0].shown() and self.mean is not None:
            out.append(["RoundTrip", self.mean])
        if self.judged[1].shown():
            out.append(["Loss", f32_bits(self.fraction)])
        if self.judged[2].shown() and self.bitrate is not None:
            out.append(["Bitrate", self.bitrate])
        return out


def ticks_of(ns):
    return (float(ns) / 1e9) / 0.05


class RenderClock:
    def __init__(self, tick, arrival):
        self.samples = [(tick, arrival)]
        self.last_at = arrival
        self.last_ticks = float(tick)
        self.rate = 65535

    def upkeep(self, arrival, records):
        if not records:
            return
        while self.samples and age(self.samples[0][1], arrival) > 2 * SECOND:
            self.samples.pop(0)
        self.samples.append((max(t for t, _ in records), arrival))
        for tick, rate in records:
            if rate is not None:
                self.samples = [(tick, arrival)]
                self.rate = rate

    def at(self, now):
        f = f32((self.rate + 1) / 65536)
        dt = ticks_of(age(self.last_at, now))
        extrapolated = self.last_ticks + dt * f
        estimate = -math.inf
        for tick, arrival in self.samples:
            estimate = max(estimate, float(tick) + ticks_of(age(arrival, now)) * f)
        gap = estimate - extrapolated
        if gap > 20:
            t = estimate
        else:
            t = extrapolated + min(max(gap, -(0.05 * dt * f)), 0.05 * dt)
        t = max(t, self.last_ticks)
        self.last_ticks = t
        self.last_at = max(self.last_at, now)
        return render_time(t)


def render_time(t):
    if t >= float(U64):
        return U64 - 1, 0
    whole = math.floor(t)
    part = t - whole
    fraction = f32(part)
    if fraction == 1.0:
        whole, fraction = whole + 1, 0.0
    if whole >= U64:
        return U64 - 1, 0
    return int(whole), f32_bits(fraction)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--events", type=int, default=4000)
    parser.add_argument("--high", action="store_true", help="ticks and counters near the top of their range")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    now = 1_000 * SECOND + rng.randrange(SECOND)
    tick = (U64 - 2000 - rng.randrange(500)) if args.high else rng.randrange(1, 1 << 40)
    counter = (U64 - 3000) if args.high else rng.randrange(1 << 32)
    watch = Watch()
    clock = RenderClock(tick, now)
    print(json.dumps({"welcome": {"tick": tick, "arrival": now}}))
    slow = False
    lossy = 0.0
    for _ in range(args.events):
        roll = rng.random()
        if roll < 0.02:
            slow = not slow
        elif roll < 0.04:
            lossy = rng.choice([0.0, 0.05, 0.1, 0.3, 0.6])
        # Wall time mostly moves a frame, sometimes stalls for seconds, rarely steps back a little.
        move = rng.random()
        if move < 0.03:
            now += rng.randrange(1, 12 * SECOND)
        elif move < 0.06:
            now -= rng.randrange(0, 30_000_000)
        elif move < 0.10:
            pass
        else:
            now += rng.randrange(1, 40_000_000)
        kind = rng.random()
        if kind < 0.45:
            tick_step = rng.choice([0, 1, 1, 1, 2, 3, 25, 40])
            tick = min(tick + tick_step, U64 - 1)
            counter_step = 1
            if rng.random() < lossy:
                counter_step += rng.randrange(1, 6)
            if rng.random() < 0.03:
                counter_step = 0  # a duplicate
            if rng.random() < 0.002:
                counter_step = rng.randrange(U64)  # a counter far off, possibly wrapping the span
            counter = (counter + counter_step) % U64
            records = []
            for _ in range(rng.choice([0, 1, 1, 2, 3])):
                rate = None
                if rng.random() < 0.03:
                    rate = rng.choice([0, 32767, 52000, 65535, rng.randrange(65536)])
                records.append([max(0, tick - rng.randrange(3)), rate])
            round_trip = None
            if rng.random() < 0.8:
                base = rng.randrange(110_000_000, 400_000_000) if slow else rng.randrange(5_000_000, 100_000_001)
                round_trip = base
            bitrates = []
            if rng.random() < 0.02:
                bitrates.append(rng.choice([999_999, 1_000_000, 5_000_000, rng.randrange(2_000_000)]))
            arrival = now - rng.randrange(0, 5_000_000)
            print(json.dumps({"batch": {"arrival": arrival, "round_trip": round_trip, "counter": counter,
                                        "records": records, "bitrates": bitrates}}))
            for b in bitrates:
                watch.server_bitrate = b
            clock.upkeep(arrival, records)
            watch.batch(arrival, round_trip, counter)
        elif kind < 0.75:
            watch.step(now)
            print(json.dumps({"step": now, "judgements": [j.state for j in watch.judged],
                              "problems": watch.problems()}))
        else:
            whole, fraction = clock.at(now)
            print(json.dumps({"at": now, "tick": whole, "fraction": fraction}))


if __name__ == "__main__":
    main()
