#!/usr/bin/env python3
"""A second reading of what the screens' store writes and sorts, for its tests.

  store_reference.py sort TITLES OUT     titles (one JSON string a line) sorted by their UTF-8 bytes
  store_reference.py feedback FILE CASE  checks a feedback file against a case (JSON: before, after,
                                         name, server, build, note); exit 1 with the difference
"""
import json
import os
import sys


def sort(titles_path, out_path):
    with open(titles_path, encoding="utf-8") as f:
        titles = [json.loads(line) for line in f if line.strip()]
    with open(out_path, "w", encoding="utf-8") as f:
        for title in sorted(titles, key=str.encode):
            f.write(json.dumps(title) + "\n")


def feedback(file_path, case_path):
    with open(case_path, encoding="utf-8") as f:
        case = json.load(f)
    name = os.path.basename(file_path)
    stem, dot, ext = name.partition(".")
    problems = []
    if ext != "txt" or not stem.isdigit() or (len(stem) > 1 and stem[0] == "0"):
        problems.append(f"name {name!r} is not decimal milliseconds with .txt")
    elif not case["before"] <= int(stem) <= case["after"]:
        problems.append(f"{stem} ms is outside [{case['before']}, {case['after']}]")
    with open(file_path, "rb") as f:
        got = f.read()
    want = "name: {}\nserver: {}\nbuild: {}\n\n{}\n".format(
        case["name"], case["server"], case["build"], case["note"]).encode("utf-8")
    if got != want:
        problems.append(f"bytes {got!r} != {want!r}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1] == "sort":
        sort(sys.argv[2], sys.argv[3])
    else:
        sys.exit(feedback(sys.argv[2], sys.argv[3]))
