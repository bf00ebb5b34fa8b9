#!/usr/bin/env python3
"""Runs clang's front end alone (-fsyntax-only) over every compile of a clang build folder.

    scripts/clang_syntax.py [-j <jobs>] [--besides <folder>:<target>]... <build folder> [regex]

Reads the build folder's compile_commands.json and runs each compile of the repository's own code
(a batch stands for the files it holds; the generated tables and the system's C sources are left
out) with the build's options, its warnings as errors among them, as many at once as there are
cores it may run on (or -j). Only the precompiled headers must exist beforehand (scripts/clang.sh
builds them). A regex limits the run to the files whose path matches it. Prints each failing
compile's errors (or the signal that ended it) and exits non-zero if there was one.

--besides names another configured clang build folder and a target that it builds in full (the
sanitizer builds of CI): a compile that the target's build makes too, of the same file or the same
batch, with the same definitions, include folders, language and warnings, is left out, since that
build's own compile passes the same front end over it and fails on the same warnings.
"""
import argparse
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def own_compiles(build: Path):
    """(directory, arguments, file, key) of each compile of the repository's code, batches included;
    the key says which compile of another build folder is the same (compile_key)."""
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
        key = compile_key(arguments, build, source)
        # The object is not written: the front end's diagnostics are all that is wanted.
        output = arguments.index("-o")
        del arguments[output:output + 2]
        arguments.insert(1, "-fsyntax-only")
        yield entry["directory"], arguments, source, key


def front_end(arguments, build: Path):
    """What decides a compile's diagnostics but for its source: definitions, include folders,
    language and warnings, with the build folder's own path made neutral. Optimisation, debug
    information, sanitizers and the precompiled header's path are not among them."""
    kept = []
    words = iter(arguments)
    for word in words:
        if word in ("-isystem", "-D", "-U", "-I"):
            word += next(words, "")
        warning = word.startswith("-W") and not word.startswith("-Wl,")
        if warning or word.startswith(("-D", "-U", "-I", "-isystem", "-std=")):
            kept.append(word.replace(str(build), "<build>"))
    return tuple(sorted(kept))


def compile_key(arguments, build: Path, source: Path):
    """A compile as another build folder would make it: its object, its source's text when the
    source is the build folder's own (a batch), else its path, and its front end's options."""
    output = arguments[arguments.index("-o") + 1]
    text = source.read_bytes() if source.is_relative_to(build) else str(source)
    return output, text, front_end(arguments, build)


def made_besides(folder: Path, target: str):
    """The keys of the compiles that building `target` in the clang build `folder` makes."""
    listed = subprocess.run(["ninja", "-C", str(folder), "-t", "commands", target], check=True,
                            stdout=subprocess.PIPE, text=True).stdout
    keys = set()
    for line in listed.splitlines():
        arguments = shlex.split(line)
        compiles = "-c" in arguments and "-o" in arguments
        if not compiles or not any(word.endswith("clang++-16") for word in arguments):
            continue
        source = Path(arguments[arguments.index("-c") + 1])
        if not source.is_absolute():
            source = folder / source
        # A file the build makes as it goes (the build stamp) is none of the repository's own.
        if source.exists():
            keys.add(compile_key(arguments, folder, source))
    return keys


def check(job, environment):
    directory, arguments, source, _ = job
    run = subprocess.run(arguments, cwd=directory, env=environment, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, errors="replace")
    return source, run.returncode, run.stderr + ended_by(run.returncode)


def ended_by(returncode: int) -> str:
    """What a compiler ended by a signal left unsaid: it writes nothing when the system kills it
    (SIGKILL is what the out-of-memory killer sends)."""
    if returncode >= 0:
        return ""
    return f"clang-16 was ended by {signal.Signals(-returncode).name}\n"


def usable_cores() -> int:
    """The cores this process may run on: a run pinned to two cores of a larger machine runs two
    compiles at once, not one per core of the machine."""
    return len(os.sched_getaffinity(0))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("-j", type=int, default=usable_cores(), help="compiles at once")
    parser.add_argument("--besides", action="append", default=[], metavar="FOLDER:TARGET",
                        help="leave out what this clang build's target compiles too")
    parser.add_argument("build", type=Path)
    parser.add_argument("regex", nargs="?")
    options = parser.parse_intermixed_args()
    build = options.build.resolve()
    pattern = re.compile(options.regex) if options.regex else None
    jobs = [job for job in own_compiles(build) if not pattern or pattern.search(str(job[2]))]
    besides = set()
    for named in options.besides:
        folder, target = named.rsplit(":", 1)
        besides |= made_besides(Path(folder).resolve(), target)
    if besides:
        kept = [job for job in jobs if job[3] not in besides]
        print(f"clang syntax: {len(jobs) - len(kept)} of {len(jobs)} compiles left to the builds "
              f"of {', '.join(options.besides)}", flush=True)
        jobs = kept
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
