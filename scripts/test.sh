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
# out the benchmark programs (455 of its 3,909 CPU-s): 92.2 minutes, CTest 15.6 of them. What is
# left, in CPU-s measured cold on two cores (user+sys): the gcc build about 3,450, the ASan/UBSan
# build 1,326, the TSan build 1,238, together 6,000 before the clang pass (72 compiles, not measured
# apart), then the tests below and the sanitizer runs (about 2.5 minutes): the builds alone are over
# the 5,400 CPU-s of 45 minutes. Not yet tried, largest first: a ccache kept between runs (the
# builds are two thirds of the work); batches of 32 files, not 16 (51 batch objects of gcc in 13
# targets would become 27, and -ftime-report of a client test batch puts 30 % of it in parsing and
# 39 % in template instantiation, which every batch repeats: a guess of 500 CPU-s, not measured, and
# it needs a whole cold build to find files that clash in one batch).
# The tests, pinned to two cores of a machine at load 15-30 (no idle pair was to be had, so walls
# here swing by a third between runs): the programs run whole took 943 s (with the thread counts
# below), the GPU programs the long pole (vey_render_gpu_tests 392 and 406 s a shard,
# shader_common_gpu_test 129 and 163 s). In CTest the end-to-end runs are most of the time, and
# where it goes is the program's, not the test's: a run spends 60-100 of its 80-130 s (warm Mesa
# cache; 204 of 226 s cold) in the lobby waiting for the battle's graphics, which the warm-up draws
# one pipeline (of 90) per presented frame, after the helpers compiled it; perf of those waits puts
# 83 % of the CPU in lavapipe's threads running shader code (frames, the window's and the
# warm-ups'), 1 % in the validation layer and, warm, under 1 % in
# LLVM. Cut: a shot awaited is read as the X server's dump, only the last made a PNG (a 1600 x 1000
# PNG costs 0.32 CPU-s, and has_colour's crop of it 0.2, each poll), and the whole-client run holds
# the end screen only until its shot (5 s before). Tried and taken back: thread counts from the
# affinity mask, where a run pinned to two cores of eight starts six compile-ahead helpers (each an
# instance and a device of its own), six build workers and eight pool workers. CPU-s before /
# after, pinned to two cores: the game-menu quit run 119, 94, 113 / 108, 82, 77, 119; the fight run
# 80, 66, 85 / 74, 109, 53; the close_frigate first picture 113, 84 / 93, 75: within the load's
# swing. But the quit run stalled in its lobby in 3 of 8 runs with it (load 25-35) and in none of 7
# without (load 15-25), for a reason not found (whole_client_test.cpp's FIXME), so it is not kept;
# a later run without it (ctest -j3 on six cores, load 28-41) did not get its graphics ready in 14
# minutes either, so the load is the likelier cause: worth trying again on an idle pair of cores.
# Left: the warm-up's pace (one pipeline a frame, while a frame of a 1600 x 1000 lobby keeps
# lavapipe busy), which the end-to-end runs wait on and no test can shorten without a smaller
# window; and end-to-end runs that drive the same match sharing it (each run builds its program's
# pipelines, so a shared run would save one warm-up each).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# A line per phase with the time of day and the seconds since the start, so that a CI log shows
# where the time goes.
phase() { echo "vey: phase at $(date -u +%H:%M:%S), ${SECONDS} s in: $*"; }

# Folders include one way within each component: a cheap check that fails before the long build.
phase layers
python3 scripts/layers.py --quiet

phase setup
bash scripts/setup.sh
source scripts/env.sh
source scripts/display.sh

# The sanitizer pass below runs every fuzz target's seeds, under ASan and UBSan and with the targets'
# checks, before it fuzzes: the plain replayers of those seeds would only repeat that, so this build
# leaves them out. Nor does it make the benchmark programs, which no test runs and whose files the
# clang pass reads (bench/CMakeLists.txt); they stay targets of the folder, made when named.
phase the gcc build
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
phase the programs run whole
if ! bash scripts/run-whole.sh build build/whole-programs.txt ||
   ! { phase CTest; with_display ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 -LE '^(unit|sanitize|gpu)$'; }; then
  kill -- -"$sanitizer_builds" 2>/dev/null || true
  exit 1
fi
phase the rest of the sanitizer builds
if ! wait "$sanitizer_builds"; then
  echo "vey: the sanitizer builds failed:" >&2
  tail -n 80 build/sanitizer-builds.log >&2
  exit 1
fi

phase the fuzz smoke
bash scripts/fuzz.sh smoke
phase ThreadSanitizer
bash scripts/tsan.sh
phase the rest of the clang pass

until [ -s build/clang-pass.status ]; do sleep 1; done
if [ "$(cat build/clang-pass.status)" != 0 ]; then
  echo "vey: the clang pass failed:" >&2
  tail -n 80 build/clang-pass.log >&2
  exit 1
fi
tail -n 1 build/clang-pass.log
phase done
