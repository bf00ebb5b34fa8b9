"""The case files that reference_test.cpp writes for the float64 models: one case a line,
"name in-words... | out-words...", each word 32 bits in hex. A model script hands `compare` its
check of one case; the exit status is 0 when every case agrees and there was at least one.
"""
import sys

import numpy as np


def word_to_f(w):
    return float(np.array([w], dtype=np.uint32).view(np.float32)[0])


def compare(check, measure):
    """Runs check(name, inputs, outputs) -> (agrees, ours, model, difference) over the case file
    argv[1]; prints the first ten cases that differ and the largest `measure` of each function."""
    failures = 0
    lines = 0
    worst = {}
    with np.errstate(all="ignore"), open(sys.argv[1]) as text:
        for number, line in enumerate(text, 1):
            head, _, tail = line.partition("|")
            parts = head.split()
            name, inputs = parts[0], [int(x, 16) for x in parts[1:]]
            agrees, ours, model, difference = check(name, inputs, [int(x, 16) for x in tail.split()])
            lines += 1
            worst[name] = max(worst.get(name, 0.0), difference)
            if not agrees:
                failures += 1
                if failures <= 10:
                    print(f"line {number} {name}: ours {ours} model {model}")
    print(f"{lines} cases, {failures} differ; largest {measure} {worst}")
    return 1 if failures or lines == 0 else 0
