#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs every test (the unit, sanitize
# and GPU programs whole, GPU tests on lavapipe under the validation layer; the rest through CTest,
# window tests under Xvfb), then the sanitizer passes (built
# while the tests run): ASan and UBSan over the code that reads outside bytes with a short fuzzing
# run of each fuzz target, and ThreadSanitizer over the threaded code; and, on the CPU left over
# meanwhile, the clang pass: every file through clang's front end with warnings as errors.
#
# FIXME: too slow on two cores. A fresh clone's cold run (no ccache) pinned to two cores of a busy
# machine took 99.8 minutes where 45 are wanted: setup 1, the gcc build 31.6, CTest 41.1 with the
# sanitizer builds starved beside it at low priority, their remainder 25, the sanitizer runs 2.5.
# Cut since: the unit and sanitize programs run whole (about 6 of CTest's minutes), the GPU programs
# run whole (their 383 cases took 472 CPU-s as a process per case, 216 whole), and this build leaves
# out the benchmark programs (455 of its 3,909 CPU-s). What is left, in CPU-s measured cold on two
# cores (user+sys): the gcc build about 3,450, the ASan/UBSan build 1,326, the TSan build 1,238,
# together 6,000 before the clang pass (72 compiles, not measured apart), the display and script
# tests through CTest (19 end-to-end runs of one to three minutes that each build their pipelines
# anew, since lavapipe's disk cache keeps only machine code; 136 window cases a process each), the
# unit and GPU programs whole (about 450) and the sanitizer runs (about 2.5 minutes): the builds
# alone are over the 5,400 CPU-s of 45 minutes. Cut since, in the compiles' front end, where
# two thirds of every compile goes (a batch of 16 render files: 29.6 CPU-s at -O2, 19.7 parsing
# alone): batches of 32 files, not 16 (147 batch compiles of gcc become 125, 105 of clang 82; the
# common library 113 -> 91 CPU-s of gcc, the client library 211 -> 194 of clang's front end, where
# the precompiled headers already spare most of what a batch repeats); toml++ parsed only by the files that read or write TOML, not by all 180 of the
# client's that see a record (1.7 CPU-s of gcc and 2.6 of clang a compile); the error descriptions'
# fields in a plain aggregate, not a std::tuple (a file of error headers and their JSON: gcc's front
# end 30.8 -> 27.1 CPU-s, clang's 30.9 -> 28.6). The whole cold builds were not measured again
# after these: the machine ran at a load of 20 to 32, a compile getting a seventh of a core. From
# the parts (the targets of more than 16 files hold about half of each build's CPU), about a tenth
# of the 7,600 CPU-s of the three builds and the clang pass, more of gcc's than of clang's: not the
# quarter wanted. Left, largest first: a ccache kept between runs (the builds
# are two thirds of the work); the client library, the largest target of every build (one batch of
# 16 files: 190 CPU-s of gcc, 44 % of it template instantiation, 3 GB of memory); the end-to-end
# runs that drive the same match sharing it where they check different things of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

# Folders include one way within each component: a cheap check that fails before the long build.
python3 scripts/layers.py --quiet

bash scripts/setup.sh
source scripts/env.sh
source scripts/display.sh

# The sanitizer pass below runs every fuzz target's seeds, under ASan and UBSan and with the targets'
# checks, before it fuzzes: the plain replayers of those seeds would only repeat that, so this build
# leaves them out. Nor does it make the benchmark programs, which no test runs and whose files the
# clang pass reads (bench/CMakeLists.txt); they stay targets of the folder, made when named.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEY_FUZZ_REPLAY=OFF -DVEY_BENCH_IN_ALL=OFF >/dev/null
cmake --build build -j "$jobs"

# The sanitizer builds need nothing of the tests' results, so they build while CTest runs, at the
# lowest priority: they take the cores that the tests leave idle (waiting on timers, windows and the
# window tests that run one at a time) and yield them whenever a test wants one.
# In a session of their own, so that a failed test run stops them whole. Where the kernel groups
# each session's processes and shares the CPU between the groups, their niceness counts only inside
# their own group, so the group itself is set to the lowest priority too.
# Beside them in that group, lower still (SCHED_IDLE: only the CPU that nothing else wants), the
# clang pass (scripts/clang.sh: clang's front end over every file); the end of this script waits for
# what is left of it. The sanitizer builds compile over half of those files with clang themselves,
# with the same definitions and warnings as errors, so the pass leaves those compiles to them
# (their folders are configured first, so that it can read which they are).
rm -f build/clang-pass.status
setsid -w nice -n 19 bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null
  bash scripts/fuzz.sh configure && bash scripts/tsan.sh configure || exit 1
  { chrt --idle 0 bash scripts/clang.sh --besides build-fuzz:vey_sanitized \
      --besides build-tsan:vey_thread_sanitized
    echo $? >build/clang-pass.status; } >build/clang-pass.log 2>&1 &
  bash scripts/fuzz.sh build && bash scripts/tsan.sh build' >build/sanitizer-builds.log 2>&1 &
sanitizer_builds=$!
trap 'kill -- -"$sanitizer_builds" 2>/dev/null || true' EXIT
# The unit, sanitize and GPU tests' programs run whole (scripts/run-whole.sh), CTest runs the rest:
# the display and script tests. A test of those three labels that is not a case of such a program
# (one added by hand) would run in neither, so it stops the run here.
python3 - build <<'PY' || { kill -- -"$sanitizer_builds" 2>/dev/null; exit 1; }
import json, os, subprocess, sys
build = sys.argv[1]
whole = set(open(os.path.join(build, "whole-programs.txt")).read().split())
listing = json.loads(subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                                    check=True, capture_output=True, text=True).stdout)
stray = []
for test in listing["tests"]:
    labels = next((p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"), [])
    command = [os.path.basename(part) for part in test.get("command", [])[:2]]
    if {"unit", "sanitize", "gpu"} & set(labels) and not whole & set(command):
        stray.append(test["name"])
if stray:
    sys.exit("vey: tests labelled unit, sanitize or gpu outside the programs run whole: " + ", ".join(stray))
PY
if ! bash scripts/run-whole.sh build build/whole-programs.txt ||
   ! with_display ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 -LE '^(unit|sanitize|gpu)$'; then
  kill -- -"$sanitizer_builds" 2>/dev/null || true
  exit 1
fi
if ! wait "$sanitizer_builds"; then
  echo "vey: the sanitizer builds failed:" >&2
  tail -n 80 build/sanitizer-builds.log >&2
  exit 1
fi

bash scripts/fuzz.sh smoke
bash scripts/tsan.sh

until [ -s build/clang-pass.status ]; do sleep 1; done
if [ "$(cat build/clang-pass.status)" != 0 ]; then
  echo "vey: the clang pass failed:" >&2
  tail -n 80 build/clang-pass.log >&2
  exit 1
fi
tail -n 1 build/clang-pass.log
