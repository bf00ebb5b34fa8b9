#!/usr/bin/env python3
"""Prints each component's folder-to-folder include edges and fails on two folders that include each other.

Usage: layers.py [ROOT] [--quiet]   (ROOT defaults to the repository holding this script)

A folder is the directory that holds a file, under the component's src/ (the files at src/ itself are
folder "."); an edge a -> b means a file directly in a includes a file directly in b. A parent and its
child are two folders like any others, so gpu/vk -> gpu/vk/internal and back is a mutual pair too.
Edges between components are left out: the components' own order is the build's (CMake refuses a
cycle between libraries). --quiet prints only the mutual pairs and the count.
"""
import os
import re
import sys
from collections import defaultdict

COMPONENTS = ["vey-common", "protocol", "vey-transport", "shader-common", "vey-asset", "vey-render", "vey-client"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def edges_of(root, component):
    src = os.path.join(root, component, "src")
    prefix = component + "/src/"
    edges = defaultdict(lambda: defaultdict(list))
    for folder, _, files in os.walk(src):
        here = os.path.relpath(folder, src)
        for name in sorted(files):
            if not name.endswith((".hpp", ".cpp", ".h", ".inl")):
                continue
            path = os.path.join(folder, name)
            try:
                text = open(path, encoding="utf-8").read()
            except (UnicodeDecodeError, OSError):
                continue
            for target in INCLUDE.findall(text):
                if not target.startswith(prefix):
                    continue
                there = os.path.dirname(target[len(prefix):]) or "."
                if there != here:
                    edges[here][there].append(os.path.join(here, name))
    return edges


def main():
    args = [a for a in sys.argv[1:] if a != "--quiet"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    quiet = "--quiet" in sys.argv
    mutual_total = 0
    for component in COMPONENTS:
        if not os.path.isdir(os.path.join(root, component, "src")):
            continue
        edges = edges_of(root, component)
        if not quiet:
            print(f"{component}:")
            for a in sorted(edges):
                for b in sorted(edges[a]):
                    print(f"  {a} -> {b} ({len(edges[a][b])})")
        for a in sorted(edges):
            for b in sorted(edges[a]):
                if a < b and a in edges.get(b, {}):
                    mutual_total += 1
                    print(f"{component}: {a} <-> {b}: {a} by {sorted(set(edges[a][b]))}, "
                          f"{b} by {sorted(set(edges[b][a]))}", file=sys.stderr)
    print(f"layers: {mutual_total} folder pairs include each other")
    return 1 if mutual_total else 0


if __name__ == "__main__":
    sys.exit(main())
