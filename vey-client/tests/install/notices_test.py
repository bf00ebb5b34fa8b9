#!/usr/bin/env python3
"""NOTICES.txt covers what the program is built from, found independently of the list that writes it:
every shared library the program needs and every outside header its sources include belongs to a
source package with a section, and each section holds its packages' copyright files unchanged.

Usage: notices_test.py <build folder> <source root>

FIXME: this test failed once, in a full parallel run on a heavily loaded machine, and its output was
lost; 80 repeated runs and five full runs since passed. The cause is not found.
"""
import pathlib
import re
import subprocess
import sys

RULE = "=" * 78
# Kernel headers come with every C program on Linux; the program links no code of the kernel's.
NOT_LINKED = {"linux"}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def source_of(package):
    return run("dpkg-query", "-W", "-f=${source:Package}", package) or package


def packages_of(paths):
    """The package owning each path, in one query: None where no package does."""
    candidates = {}
    for path in paths:
        resolved = str(pathlib.Path(path).resolve())
        # A merged /usr: the package may list the file under /lib.
        candidates[path] = [resolved, re.sub(r"^/usr/lib/", "/lib/", resolved)]
    queried = sorted({c for cs in candidates.values() for c in cs})
    done = subprocess.run(["dpkg-query", "-S", *queried], capture_output=True, text=True)
    owner = {}
    for line in done.stdout.splitlines():
        package, _, file = line.partition(": ")
        owner[file] = package.split(":")[0]
    return {path: next((owner[c] for c in cs if c in owner), None)
            for path, cs in candidates.items()}


def sections(text):
    """(packages, body) for each section: a rule, its titles, its package line, a rule, its body.
    A copyright file may hold a rule of its own, so a section starts only at the whole header."""
    header = re.compile(rf"^{RULE}\n.*\nDebian packages: (.*)\n{RULE}\n", re.M)
    heads = list(header.finditer(text))
    found = []
    for i, head in enumerate(heads):
        end = heads[i + 1].start() if i + 1 < len(heads) else len(text)
        packages = [p.split(" ")[0] for p in head.group(1).split(", ")]
        found.append((packages, text[head.end():end]))
    return found


def main():
    build, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    notices = (build / "share/korvane/NOTICES.txt").read_text(encoding="utf-8")
    failures = []
    covered = set()
    for packages, body in sections(notices):
        for package in packages:
            covered.add(source_of(package))
            copyright_text = pathlib.Path(f"/usr/share/doc/{package}/copyright").read_text(
                encoding="utf-8", errors="replace").rstrip("\n")
            if copyright_text not in body:
                failures.append(f"the section of {package} does not hold its copyright file")

    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                        run("readelf", "-d", str(build / "bin/vey-client")))
    cache = run("ldconfig", "-p")
    paths = {}
    for library in needed:
        match = re.search(rf"^\s*{re.escape(library)} \(libc6,x86-64\) => (\S+)$", cache, re.M)
        paths[library] = match.group(1) if match else "/nowhere/" + library
    owners = packages_of(paths.values())
    for library in needed:
        package = owners[paths[library]]
        if package is None:
            failures.append(f"no package found for {library}")
        elif source_of(package) not in covered:
            failures.append(f"{library} ({package}) has no section")
    if not needed:
        failures.append("readelf listed no needed library")

    include_dirs = [pathlib.Path(d) for d in ("/usr/include", "/usr/include/x86_64-linux-gnu",
                                             "/usr/include/imgui", "/usr/include/SDL2")]
    include_dirs += sorted(pathlib.Path("/usr/share/cargo/registry").glob("blake3-*/c"))
    include_dirs += sorted(pathlib.Path("/usr/include/c++").glob("*"))
    includes = set()
    for folder in ("vey-common", "protocol", "vey-transport", "shader-common", "vey-asset",
                   "vey-render", "vey-client"):
        for source in (root / folder).rglob("src/**/*"):
            if source.suffix in (".hpp", ".cpp", ".h"):
                includes.update(re.findall(r'^\s*#\s*include\s*<([^>]+)>',
                                           source.read_text(errors="replace"), re.M))
    found = {}
    for name in sorted(includes):
        path = next((d / name for d in include_dirs if (d / name).is_file()), None)
        if path is not None:  # else a header of this project's own components
            found[name] = str(path)
    owners = packages_of(found.values())
    sources = {}
    for name, path in found.items():
        package = owners[path]
        if package is None:
            failures.append(f"no package found for <{name}>")
            continue
        if package not in sources:
            sources[package] = source_of(package)
        source = sources[package]
        if source not in covered and source not in NOT_LINKED:
            failures.append(f"<{name}> ({package}, source {source}) has no section")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
