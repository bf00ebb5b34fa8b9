#!/usr/bin/env python3
"""suite_shards.py on listings written here: every suite runs, whole, in exactly one shard, and the
suites are dealt out by their test counts."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from suite_shards import shard_filters  # noqa: E402

LISTING = """Big.
  A
  B
  C
  D
Tiny.
  A
Rows/Table.  # TypeParam = int
  A/0  # GetParam() = 1
  A/1  # GetParam() = 2
Mid.
  A
  B
"""


class SuiteShards(unittest.TestCase):
    def test_each_suite_runs_whole_in_one_shard_balanced_by_its_tests(self):
        cases = [  # shards, the filters wanted
            (1, ["Big.*:Rows/Table.*:Mid.*:Tiny.*"]),
            (2, ["Big.*:Tiny.*", "Rows/Table.*:Mid.*"]),
            (3, ["Big.*", "Rows/Table.*:Tiny.*", "Mid.*"]),
            (6, ["Big.*", "Rows/Table.*", "Mid.*", "Tiny.*", "", ""]),
        ]
        for shards, wanted in cases:
            with self.subTest(shards=shards):
                self.assertEqual(shard_filters(LISTING.splitlines(keepends=True), shards), wanted)

    def test_a_suite_name_does_not_reach_a_suite_it_begins(self):
        # "Draw.*" is not "Draw*": a suite DrawTest stays out of Draw's shard.
        filters = shard_filters(["Draw.\n", "  A\n", "DrawTest.\n", "  A\n"], 2)
        self.assertEqual(filters, ["Draw.*", "DrawTest.*"])


if __name__ == "__main__":
    unittest.main()
