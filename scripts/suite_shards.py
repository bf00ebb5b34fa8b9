#!/usr/bin/env python3
"""Splits a GoogleTest program's tests into shards of whole suites, for scripts/run-whole.sh.

Usage: <program> --gtest_list_tests | suite_shards.py <shards>

Prints one --gtest_filter value a line, one line a shard (an empty line for a shard left without a
suite). A GPU suite's first test makes the driver compile its pipelines' shaders, and lavapipe
compiles a big kernel for over a minute; GoogleTest's own sharding deals out a suite's tests to
every shard, so that each shard, starting on the same empty shader cache at the same time, compiled
the same kernels again. Whole suites go to the shard with the fewest tests so far, largest first.
"""
import sys


def shard_filters(listing, shards):
    """The --gtest_filter value of each of `shards` shards, from the lines of --gtest_list_tests."""
    counts = {}  # suite -> tests, in listing order
    suite = None
    for line in listing:
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split()[0]  # "Suite." or "Prefix/Suite.", then maybe "# TypeParam = …"
            counts[suite] = 0
        elif suite is not None:
            counts[suite] += 1
    loads = [0] * shards
    chosen = [[] for _ in range(shards)]
    for name in sorted(counts, key=lambda s: -counts[s]):
        lightest = loads.index(min(loads))
        loads[lightest] += counts[name]
        chosen[lightest].append(name + "*")
    return [":".join(names) for names in chosen]


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit() or int(argv[1]) < 1:
        print("usage: <program> --gtest_list_tests | suite_shards.py <shards>", file=sys.stderr)
        return 2
    for line in shard_filters(sys.stdin, int(argv[1])):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
