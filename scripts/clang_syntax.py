#!/usr/bin/env python3
"""Runs clang's front end alone (-fsyntax-only) over every compile of a clang build folder.

    scripts/clang_syntax.py [-j <jobs>] <build folder> [regex]

Reads the build folder's compile_commands.json and runs each compile of the repository's own code (a
batch stands for the files it holds; the generated tables and the system's C sources are left out) with the build's options, its warnings as errors among them, as many at once as there are
cores (or -j). Only the precompiled headers must exist beforehand (scripts/clang.sh builds them). A regex
limits the run to the files whose path matches it. Prints each failing compile's errors and exits
non-zero if there was one.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def own_compiles(build: Path):
    """(directory, arguments, file) of each compile of the repository's code, batches included."""
    for entry in json.loads((build / "compile_commands.json").read_text()):
        source = Path(entry["file"])
        if not source.is_relative_to(ROOT):
            continue
        # Of the build folder's own files only the batches: the rest are generated tables and the
        # precompiled headers' sources.
        if source.is_relative_to(build) and source.parent.name != "Unity":
            continue
        if source.suffix not in (".cpp", ".cxx"):
            continue
        arguments = shlex.split(entry["command"])
        # The object is not written: the front end's diagnostics are all that is wanted.
        output = arguments.index("-o")
        del arguments[output:output + 2]
        arguments.insert(1, "-fsyntax-only")
        yield entry["directory"], arguments, source


def check(job, environment):
    directory, arguments, source = job
    run = subprocess.run(arguments, cwd=directory, env=environment, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, errors="replace")
    return source, run.returncode, run.stderr


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("-j", type=int, default=os.cpu_count(), help="compiles at once")
    parser.add_argument("build", type=Path)
    parser.add_argument("regex", nargs="?")
    options = parser.parse_args()
    build = options.build.resolve()
    pattern = re.compile(options.regex) if options.regex else None
    jobs = [job for job in own_compiles(build) if not pattern or pattern.search(str(job[2]))]
    environment = dict(os.environ)
    # The compiler's large memory on huge pages, as in the build (CMakeLists.txt).
    huge_pages = build / "huge-page-heap.so"
    if huge_pages.exists():
        environment.update(LD_PRELOAD=str(huge_pages), GLIBC_TUNABLES="glibc.malloc.hugetlb=1")
    started = time.monotonic()
    failed = []
    with ThreadPoolExecutor(max_workers=options.j) as pool:
        for source, code, errors in pool.map(lambda job: check(job, environment), jobs):
            if code != 0:
                failed.append(source)
                print(f"== clang-16 -fsyntax-only failed on {source.relative_to(ROOT)}:\n{errors}", flush=True)
    seconds = time.monotonic() - started
    print(f"clang syntax: {len(jobs) - len(failed)} of {len(jobs)} compiles clean in {seconds:.0f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
