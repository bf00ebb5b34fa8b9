"""The quality governor with an empty cost table, written again from its definition, in Python.

Usage: governor_model.py REPORTS TURNS START_RENDER_SCALE START_MESH_DISTANCE

REPORTS holds one presented frame a line: the CPU time, the decode time ("-" when the player does
not watch), the memory in use, the memory budget ("-" without one), the pixel count and the 14
stage times of each view, all integers (nanoseconds and bytes); frames are 16666667 ns apart.
TURNS holds the turns the client logged, one JSON object a line. The model replays the reports and
exits 1 at the first turn that differs.
"""
import bisect
import json
import math
import struct
import sys

NS = 1_000_000_000
WINDOW = 1000 * 1_000_000
JUDGE_AFTER = 1000 * 1_000_000
SETTLE = 3000 * 1_000_000
HOLD = {"RenderScale": 30_000 * 1_000_000, "MeshDistance": 120_000 * 1_000_000}
FPS = 60
BUDGET = 1.0 / FPS
RESOURCES = ["Cpu", "Gpu", "Memory"]
BIAS = [0.35, 0.5, 0.71, 1.0, 1.41, 2.0]


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def scale(level):
    return f32(0.5 + min(level, 8) / 16.0)


class Window:
    def __init__(self):
        self.held = []  # (at, value), values here are finite and never negative
        self.sorted = []
        self.since = 0
        self.skip = 0

    def push(self, at, value):
        if self.skip > 0:
            self.skip -= 1
            return
        if not self.held:
            self.since = max(self.since, at)
        self.held.append((at, value))
        bisect.insort_left(self.sorted, value)

    def expire(self, clock):
        if clock < WINDOW:
            return
        while self.held and self.held[0][0] < clock - WINDOW:
            _, value = self.held.pop(0)
            self.sorted.pop(bisect.bisect_left(self.sorted, value))

    def restart(self, clock, skip):
        self.held, self.sorted, self.since, self.skip = [], [], clock, skip

    def full(self, clock):
        return bool(self.held) and clock - self.since >= WINDOW

    def median(self):
        return self.sorted[len(self.sorted) // 2] if self.sorted else None

    def high(self):
        n = len(self.sorted)
        return self.sorted[((n - 1) * 90 + 50) // 100] if n else None


class Model:
    def __init__(self, render_scale, mesh_distance):
        self.start = {"RenderScale": render_scale, "MeshDistance": mesh_distance}
        self.level = dict(self.start)
        self.changed = {"RenderScale": 0, "MeshDistance": 0}
        self.floor = {"RenderScale": 0, "MeshDistance": 0}
        self.floor_until = {"RenderScale": None, "MeshDistance": None}
        self.w = {name: Window() for name in RESOURCES + ["RenderScale", "MeshDistance", "decode"]}
        self.request, self.base = None, 0.0
        self.memory_limit = None
        self.clock, self.frame, self.watching = 0, 0, True
        self.over = {r: 0 for r in RESOURCES}
        self.headroom = {r: None for r in RESOURCES}
        self.pending = None
        self.turns = []
        self.pixels = 0

    def limit(self, r):
        return self.memory_limit if r == "Memory" else BUDGET

    def holds(self, lever):
        return self.floor_until[lever] is not None and self.clock < self.floor_until[lever]

    def sat(self, lever):
        l = min(self.level[lever], self.start[lever])
        holds = self.holds(lever)
        floor = self.floor[lever] if holds else (0 if lever == "RenderScale" else 3)
        lowered = l > floor and self.level[lever] < self.start[lever]
        settled = self.clock - self.changed[lever] >= SETTLE
        return not lowered and (settled or holds)

    # A step: (kind, lever or None, level or request, effect)
    def down(self, r, panic):
        if not self.w[r].held:
            return None
        if r == "Cpu":
            decode = self.w["decode"].median()
            if decode is None:
                return None
            current = self.request if self.request is not None else 4_000_000
            if 250_000 < current and decode > BUDGET * 0.25:
                new = max(250_000, min(int(math.floor(current * 0.5 + 0.5)), 2**32 - 1))
                base = self.base if self.request is not None else decode
                return ("Budget", new, base, decode * 0.5)
            return None
        if r == "Memory":
            return None
        median, high = self.w["Gpu"].median(), self.w["Gpu"].high()
        min_saving = median * 0.1

        def worth(s):
            return s > 0 and (s >= min_saving or (high > BUDGET and high - s < BUDGET))

        if not panic:
            l = min(self.start["MeshDistance"], self.level["MeshDistance"])
            floor = self.floor["MeshDistance"] if self.holds("MeshDistance") else 3
            if l > floor and self.w["MeshDistance"].held:
                s = self.w["MeshDistance"].median() * 0.25
                if worth(s):
                    return ("Inner", "MeshDistance", l - 1, s)
        l = min(self.start["RenderScale"], self.level["RenderScale"])
        floor = self.floor["RenderScale"] if self.holds("RenderScale") else 0
        if l <= floor:
            return None
        if self.w["RenderScale"].held:
            ratio = scale(l - 1) / scale(l)
            s = self.w["RenderScale"].median() * (1 - ratio * ratio)
            if worth(s):
                return ("Inner", "RenderScale", l - 1, s)
        return None

    def up(self, r):
        if not self.w[r].held:
            return None
        high = self.w[r].high()
        if r == "Cpu":
            if self.request is None:
                return None
            decode = self.w["decode"].median()
            if decode is None:
                return None
            new = min(int(math.floor(self.request / 0.5 + 0.5)), 2**32 - 1)
            if new >= 4_000_000:
                return ("Budget", None, self.base, high + self.base - decode)
            return ("Budget", new, self.base, high + decode * (1 / 0.5 - 1))
        if r == "Memory":
            return None
        if self.level["RenderScale"] < self.start["RenderScale"]:
            l = self.level["RenderScale"]
            if not self.w["RenderScale"].held:
                return None
            ratio = scale(l) / scale(l + 1)
            share = 1 - ratio * ratio
            return ("Inner", "RenderScale", l + 1, high + self.w["RenderScale"].median() * share / (1 - share))
        if not self.sat("RenderScale"):
            return None
        if self.level["MeshDistance"] < self.start["MeshDistance"]:
            if not self.w["MeshDistance"].held:
                return None
            return ("Inner", "MeshDistance", self.level["MeshDistance"] + 1,
                    high + self.w["MeshDistance"].median() * 0.25 / 0.75)
        return None

    def lever_of(self, step):
        if step[0] == "Budget":
            return {"Budget": {"request_bps": step[1]}}
        lever, to = step[1], step[2]
        frm = min(self.start[lever], self.level[lever])
        return {lever: {"from": frm, "to": to}}

    def take(self, step):
        if step[0] == "Budget":
            self.request, self.base = step[1], step[2]
        else:
            self.level[step[1]] = step[2]
            self.changed[step[1]] = self.clock

    def log(self, kind, r, lever, predicted, measured):
        self.turns.append({"frame": self.frame, "kind": kind, "resource": r, "lever": lever,
                           "predicted": predicted, "measured": measured})

    def stepped(self, pending):
        for name, w in self.w.items():
            w.restart(self.clock, 3 if name in ("Gpu", "RenderScale", "MeshDistance") else 0)
        self.over = {r: 0 for r in RESOURCES}
        self.headroom = {r: None for r in RESOURCES}
        pending["taken_at"] = self.clock
        self.pending = pending

    def judge(self):
        if self.pending is None:
            return "go"
        p, self.pending = self.pending, None
        if p["judge"] == 2:
            if self.clock >= p["taken_at"] + JUDGE_AFTER:
                return "go"
            self.pending = p
            return "wait"
        w = self.w[p["step"][1]]
        full = w.full(self.clock)
        if self.clock < p["taken_at"] + JUDGE_AFTER or (not full and self.clock <= p["taken_at"] + JUDGE_AFTER + 2 * WINDOW):
            self.pending = p
            return "wait"
        if not full:
            self.log("Unjudged", p["resource"], None, p["effect"], None)
            return "go"
        if any(abs(now - then) > then * p["effect"] / p["before"] for now, then in zip([self.pixels], [p["pixels"]])):
            self.log("Unjudged", p["resource"], None, p["effect"], None)
            return "go"
        measured = p["before"] - w.median()
        if measured < -p["effect"]:
            self.log("Unjudged", p["resource"], None, p["effect"], measured)
            return "go"
        if measured >= p["effect"] * 0.5:
            self.log("Kept", p["resource"], None, p["effect"], measured)
            return "go"
        lever, was = p["step"][1], p["was"]
        self.log("Undo", p["resource"], self.lever_of(("Inner", lever, was)), p["effect"], measured)
        self.level[lever] = was
        self.floor[lever] = was
        self.floor_until[lever] = self.clock + HOLD[lever]
        self.changed[lever] = self.clock
        self.stepped({"judge": 2})
        return "undone"

    def over_or_panic(self, r):
        cap, w = self.limit(r), self.w[r]
        if cap is not None and w.held:
            recent = [v for _, v in w.held[-3:]]
            if all(v > cap * 1.5 for v in recent) and self.down(r, True):
                return "Panic"
        return "Down" if self.down(r, False) else None

    def act(self, r, action, timing):
        if action == "Down":
            step = self.down(r, False)
            self.log("Down", r, self.lever_of(step), step[3], None)
            was = self.level[step[1]] if step[0] == "Inner" else None
            self.take(step)
            if step[0] == "Budget" or not self.w[step[1]].held:
                self.stepped({"judge": 2})
            else:
                self.stepped({"judge": timing, "step": step, "was": was, "before": self.w[step[1]].median(),
                              "effect": step[3], "pixels": self.pixels, "resource": r})
        elif action == "Panic":
            for _ in range(3):
                step = self.down(r, True)
                if step is None:
                    break
                self.log("Panic", r, self.lever_of(step), step[3], None)
                self.take(step)
            self.stepped({"judge": 2})
        else:
            step = self.up(r)
            self.log("Up", r, self.lever_of(step), step[3], None)
            self.take(step)
            self.stepped({"judge": 2})

    def decide(self, timing):
        if self.over["Memory"] > 0:
            action = self.over_or_panic("Memory")
            if action:
                if self.over["Memory"] >= 3:
                    self.act("Memory", action, timing)
                return
        over = {r: self.over[r] >= 3 and bool(self.w[r].held) for r in ("Cpu", "Gpu")}
        if over["Cpu"] or over["Gpu"]:
            chosen = "Cpu" if over["Cpu"] else "Gpu"
            if over["Cpu"] and over["Gpu"]:
                chosen = "Cpu" if self.w["Cpu"].high() / BUDGET > self.w["Gpu"].high() / BUDGET else "Gpu"
            # The other one too, when the chosen one has nothing to lower.
            for r in (chosen, "Gpu" if chosen == "Cpu" else "Cpu"):
                if over[r]:
                    action = self.over_or_panic(r)
                    if action:
                        self.act(r, action, timing)
                        return
        if (self.over["Cpu"] > 0 and self.down("Cpu", False)) or (self.over["Gpu"] > 0 and self.down("Gpu", False)):
            return
        for r in ("Memory", "Gpu", "Cpu"):
            if self.over[r] == 0 and self.headroom[r] is not None and self.clock - self.headroom[r] >= SETTLE:
                self.act(r, "Up", timing)
                return

    def given(self, cpu, decode, allocated, budget, pixels, views):
        self.clock += int((1.0 / FPS) * NS) if self.frame == 0 else 16_666_667
        self.frame += 1
        watching = decode is not None
        if watching != self.watching:
            for name in ("Cpu", "Gpu", "MeshDistance", "RenderScale", "decode"):
                self.w[name].restart(self.clock, 3 if watching and name in ("Gpu", "MeshDistance", "RenderScale") else 0)
            for r in ("Cpu", "Gpu"):
                self.over[r], self.headroom[r] = 0, None
            self.watching = watching
        for w in self.w.values():
            w.expire(self.clock)
        self.pixels = pixels
        if watching:
            self.w["Cpu"].push(self.clock, cpu / NS)
            for stages in views:
                self.w["Gpu"].push(self.clock, sum(stages) / NS)
                self.w["MeshDistance"].push(self.clock, stages[6] / NS)
                self.w["RenderScale"].push(self.clock, sum(stages[6:11]) / NS)
            self.w["decode"].push(self.clock, decode / NS)
        self.w["Memory"].push(self.clock, float(allocated))
        self.memory_limit = budget * 0.9 if budget is not None else None
        for r in RESOURCES:
            w, cap = self.w[r], self.limit(r)
            full = w.full(self.clock)
            self.over[r] = self.over[r] + 1 if full and cap is not None and w.high() > cap else 0
            step = self.up(r)
            if full and cap is not None and step is not None and step[3] < cap * 0.9:
                if self.headroom[r] is None:
                    self.headroom[r] = self.clock
            else:
                self.headroom[r] = None
        if self.judge() == "go":
            self.decide(1 if views else 0)


def main():
    reports, turns_file, render_scale, mesh_distance = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    model = Model(render_scale, mesh_distance)
    for line in open(reports):
        f = line.split()
        views = [list(map(int, f[5 + 14 * i:19 + 14 * i])) for i in range((len(f) - 5) // 14)]
        model.given(int(f[0]), None if f[1] == "-" else int(f[1]), int(f[2]), None if f[3] == "-" else int(f[3]),
                    int(f[4]), views)
    logged = [json.loads(line) for line in open(turns_file)]
    for i, (mine, theirs) in enumerate(zip(model.turns, logged)):
        unit = 2.0 ** -20 if mine["resource"] == "Memory" else 1000.0
        same = all(mine[k] == theirs[k] for k in ("frame", "kind", "resource"))
        lever = theirs["lever"]
        if lever is not None:
            lever = {name: {k: v for k, v in fields.items() if k in ("from", "to", "request_bps")}
                     for name, fields in lever.items()}
        same = same and lever == mine["lever"]
        same = same and math.isclose(f32(mine["predicted"] * unit), theirs["why"]["predicted"], rel_tol=1e-6)
        measured = theirs["why"]["measured"]
        same = same and (measured is None) == (mine["measured"] is None)
        same = same and (measured is None or math.isclose(f32(mine["measured"] * unit), measured, rel_tol=1e-6,
                                                           abs_tol=1e-6))
        if not same:
            print(f"turn {i} differs:\n model:  {mine}\n client: {theirs}")
            return 1
    if len(model.turns) != len(logged):
        print(f"the model took {len(model.turns)} turns, the client {len(logged)}")
        return 1
    print(f"{len(logged)} turns agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
