#!/usr/bin/env python3
"""Checks that each component's folders include one way and that no one reaches a component's insides.

Usage: layers.py [ROOT] [--quiet]   (ROOT defaults to the repository holding this script)

Folders. Every file under a component's folder (`vey-render/src/...`, `vey-render/tests/...`, and any
other folder there such as `vey-client/faults`) belongs to that component, and so do its benchmarks
and fuzz targets, `bench/<component>/...` and `fuzz/<component>/...`: they measure and shake that
component, so they may use its insides, and a cycle through them is one of its cycles. A folder is
the directory that holds a file, named from the component's folder (`src/pass`, `tests/support`,
`bench`, `bench/shaders`). An edge a -> b means a file directly in a includes a file directly in b; a
parent and its child are two folders like any others. Files of no component (`bench/support`,
`tests/`, `fuzz/replay_main.cpp`) are checked only as includers.

Cycles. Each set of folders that reach each other through their edges (a strongly connected component
of the folder graph, so cycles of any length, a pair among them) fails the check; it is printed with
the edges inside it, each with the files that make it. Edges between components are left out: the
components' own order is the build's (CMake refuses a cycle between libraries).

Internal headers. An included file is internal, and an include of it from elsewhere fails, when:
  - it lies in a component that has a face, a folder `src/face/`, and the includer lies outside that
    component: everything of such a component but its face is internal to it. The face is `src/face/`
    for everyone and, for other components' tests, benchmarks and fuzz targets, its test support
    `tests/support/` and its benchmarks' helpers `bench/<component>/`. A component's own tests,
    benchmarks and fuzz targets may include any of its headers.
  - its own opening comment says "Nothing outside <folder> includes this": it is internal to that
    folder (named from its component's folder, e.g. `src/vk`), and only files in that folder or below
    may include it, the component's tests included.

Layers. A component listed in LAYERS has its `src/` folders in layers, lowest first, each folder under
`src/` with the layer of its top folder (`src/scene/records` with `src/scene`; files right in `src/`
as "."). A file in `src/` may include its own layer and the ones below, never one above, whether or
not that closes a cycle: a scene that includes a feature's header fails even when no feature includes
the scene. A top folder in none of the layers fails too, so a new one is placed when it is made.
Tests, benchmarks and fuzz targets are in no layer.

--quiet prints only the failures and the counts.
"""
import os
import re
import sys
from collections import defaultdict

COMPONENTS = ["vey-common", "protocol", "vey-transport", "shader-common", "vey-asset", "vey-render", "vey-client"]
# Top-level folders whose files are checked as includers; bench/<component> and fuzz/<component> belong
# to that component.
SHARED_ROOTS = ["bench", "fuzz", "tests"]
# A component that holds the first of these folders has a face: outsiders include only these.
FACE = ["src/face/", "tests/support/", "bench/"]
SOURCE_ENDINGS = (".hpp", ".cpp", ".h", ".inl", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FOLDER_RULE = re.compile(r"Nothing outside (\S+?) includes this")
# Each component's src/ top folders by layer, lowest first. vey-render: the core floor under the scene,
# which holds the features' parts without knowing them, under the feature passes, under the renderer
# and the GPU root that put them together and the face the client sees.
LAYERS = {
    "vey-render": [
        ("floor", [".", "assets", "binding", "colour", "gpu_tables", "kernels", "labels", "markers", "material",
                   "memory", "os", "pass", "pipeline", "quality", "readback", "shader", "timing", "view", "vk"]),
        ("scene", ["scene"]),
        ("features", ["cull", "effects", "impostor", "lights", "mesh", "missiles", "overlay", "post", "rock",
                      "rounds", "sky", "smoke", "ui"]),
        ("top", ["face", "frame", "gpu", "gpu_root", "renderer"]),
    ],
}


def place_of(path):
    """The component and the path within it of a file named from the root, or (None, path)."""
    parts = path.split("/")
    if parts[0] in COMPONENTS and len(parts) > 1:
        return parts[0], "/".join(parts[1:])
    if parts[0] in ("bench", "fuzz") and len(parts) > 2 and parts[1] in COMPONENTS:
        return parts[1], "/".join([parts[0]] + parts[2:])
    return None, path


def folder_of(inner):
    return os.path.dirname(inner) or "."


def sources(root):
    """Each source file, named from the root, with its text."""
    for top in COMPONENTS + SHARED_ROOTS:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, name)
                try:
                    text = open(path, encoding="utf-8").read()
                except (UnicodeDecodeError, OSError):
                    continue
                yield os.path.relpath(path, root).replace(os.sep, "/"), text


def folder_rule(root, target, cache):
    """The folder a header's own comment keeps it inside, or None."""
    if target not in cache:
        cache[target] = None
        try:
            head = open(os.path.join(root, target), encoding="utf-8").read(2000)
        except (UnicodeDecodeError, OSError):
            return None
        match = FOLDER_RULE.search(head)
        if match:
            cache[target] = match.group(1).rstrip("/.")
    return cache[target]


def reach_fault(root, includer, target, cache):
    """Why `includer` may not include `target`, or None when it may."""
    owner, inner = place_of(includer)
    there, target_inner = place_of(target)
    if there is None:
        return None
    kept_in = folder_rule(root, target, cache)
    if kept_in is not None:
        kept = kept_in.split("/")
        # Named from the component's folder ("src/vk") or, as written in some headers, from its src/.
        inside = [k for k in ([there] + kept, [there, "src"] + kept) if k]
        if not any(includer.split("/")[: len(k)] == k for k in inside):
            return f"{target} is kept inside {kept_in} by its own comment"
    if owner != there and os.path.isdir(os.path.join(root, there, FACE[0])):
        if not any(target_inner.startswith(face) for face in FACE):
            return (f"{target} is internal to {there} (its face: {there}/{FACE[0]}; for tests and benchmarks "
                    f"also {there}/{FACE[1]} and bench/{there}/)")
        testing = inner.startswith(("tests/", "bench/", "fuzz/")) or owner is None
        if target_inner.startswith(("tests/", "bench/")) and not testing:
            return f"{target} is {there}'s test or benchmark support, for tests and benchmarks only"
    return None


def layer_of(component, inner):
    """The (rank, name) of the layer of a file of `component` (named from its folder), None outside
    src/ or for a component without layers, and (None, None) for a src/ folder in no layer."""
    layers = LAYERS.get(component)
    if layers is None or not inner.startswith("src/"):
        return None
    parts = inner.split("/")
    top = parts[1] if len(parts) > 2 else "."
    for rank, (name, folders) in enumerate(layers):
        if top in folders:
            return rank, name
    return None, None


def layer_fault(component, inner, target_inner):
    """Why a file may not include a header of its own component by their layers, or None."""
    mine, theirs = layer_of(component, inner), layer_of(component, target_inner)
    if mine is None or theirs is None or None in mine or None in theirs or theirs[0] <= mine[0]:
        return None
    order = ", ".join(name for name, _ in LAYERS[component])
    return (f"{component}/{target_inner} lies in the {theirs[1]} layer, above its includer's {mine[1]} layer "
            f"({component}'s layers, lowest first: {order})")


def strongly_connected(nodes, edges):
    """The graph's strongly connected components (Tarjan's algorithm, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, {})))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                found.append(sorted(group))
    return found


def check(root):
    """The edges per component, the cycles and the reach faults found under `root`."""
    edges = {c: defaultdict(lambda: defaultdict(set)) for c in COMPONENTS}
    faults = []
    cache = {}
    unplaced = set()
    for path, text in sources(root):
        owner, inner = place_of(path)
        if layer_of(owner, inner) == (None, None) and inner.split("/")[1] not in unplaced:
            unplaced.add(inner.split("/")[1])
            faults.append((path, None, f"{owner}/src/{inner.split('/')[1]} is in none of {owner}'s layers (LAYERS "
                                       f"in scripts/layers.py)"))
        for target in INCLUDE.findall(text):
            there, target_inner = place_of(target)
            if there is None:
                continue
            fault = reach_fault(root, path, target, cache)
            if fault:
                faults.append((path, target, fault))
            if owner == there:
                fault = layer_fault(owner, inner, target_inner)
                if fault:
                    faults.append((path, target, fault))
                a, b = folder_of(inner), folder_of(target_inner)
                if a != b:
                    edges[owner][a][b].add(path)
    cycles = []
    for component in COMPONENTS:
        graph = edges[component]
        nodes = set(graph) | {b for a in graph for b in graph[a]}
        for group in strongly_connected(nodes, graph):
            if len(group) > 1:
                members = set(group)
                inside = [(a, b, sorted(graph[a][b])) for a in group for b in sorted(graph[a]) if b in members]
                cycles.append((component, group, inside))
    return edges, cycles, faults


def main():
    args = [a for a in sys.argv[1:] if a != "--quiet"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    quiet = "--quiet" in sys.argv
    edges, cycles, faults = check(root)
    if not quiet:
        for component in COMPONENTS:
            graph = edges[component]
            if not graph:
                continue
            print(f"{component}:")
            for a in sorted(graph):
                for b in sorted(graph[a]):
                    print(f"  {a} -> {b} ({len(graph[a][b])})")
    for component, group, inside in cycles:
        print(f"{component}: a cycle of {len(group)} folders: {', '.join(group)}; its edges:", file=sys.stderr)
        for a, b, files in inside:
            shown = ", ".join(files[:3]) + (f" and {len(files) - 3} more" if len(files) > 3 else "")
            print(f"  {a} -> {b} by {shown}", file=sys.stderr)
    for path, target, fault in faults:
        print(f"{path}: includes {target}: {fault}" if target else f"{path}: {fault}", file=sys.stderr)
    print(f"layers: {len(cycles)} folder cycles, {len(faults)} includes of internal headers or across layers")
    return 1 if cycles or faults else 0


if __name__ == "__main__":
    sys.exit(main())
