#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs every test (the unit, sanitize
# and GPU programs whole, GPU tests on lavapipe under the validation layer; the rest through CTest,
# window tests under Xvfb), then the sanitizer passes (built
# while the tests run): ASan and UBSan over the code that reads outside bytes with a short fuzzing
# run of each fuzz target, and ThreadSanitizer over the threaded code; and, on the CPU left over
# meanwhile, the clang pass: every file through clang's front end with warnings as errors.
#
# Time on two cores: a fresh clone's cold run (no ccache, a new machine, so setup installed every
# package) pinned to two cores took 35.4 minutes (3,442 s user, 233 s system), the machine's other
# six cores at a load of 8 to 18: setup 1.1 min, the gcc build 10.3, the programs run whole 2.5,
# CTest 7.2, the rest of the sanitizer builds 8.8, the fuzz smoke 4.7, ThreadSanitizer 0.9, and
# nothing left of the clang pass; both cores busy throughout (1.99 to 2.00). The same work had
# taken 59.1 minutes and 5,734 CPU-s with the other six cores at a load of 30 to 45: their
# neighbours' load slows two pinned cores by half as much again, so a figure is only compared with
# one taken beside the same load. The costs below were measured beside such load, so they are
# high in absolute terms; their proportions hold.
# Later, on another machine, the same kind of run went past 45 minutes beside load on the other six
# cores (49.9 and 53.8 minutes, every phase slower, the compiles most); beside no load it took 43.8
# minutes (2,629 s): setup and the layer check 3 s, the gcc build 14.3 min, the programs run whole
# 2.6, CTest 7.7, the rest of the sanitizer builds 12.6, the fuzz smoke 4.5 (its sanitized programs
# most of it, after the reader tests' invariant checks fell from 284 CPU-s to 117), ThreadSanitizer
# 1.2, the rest of the clang pass 0.9.
# FIXME: that is 1.2 minutes inside the 45-minute limit, so the suite's next growth goes past it:
# the levers below (first among them 64 files a batch, which cmake/vey.cmake's batch figures put at 5-10 %
# of a compile, untried) are wanted before then.
#   builds  cold CPU-s, each alone on two cores: ASan/UBSan 778, TSan 698 (the client library 291
#           of it, which its thread tests drive), the clang pass 646; the gcc build's two jobs
#           2,612 s before the sanitizer-run programs left it (about 400 s of them). Two thirds of
#           a library compile is gcc's back end at -O2 (a client batch: 87 CPU-s, 85 at -O1, 53 at
#           -Og, 30 for the front end alone), but the player's build compiles at -O2 with warnings
#           as errors, and gcc warns by what its optimiser finds, so this build stays at -O2. Test
#           code is three quarters front end (-Og 100 CPU-s, -fsyntax-only 76, -O0 130), a third of
#           that std::variant's templates (clang's -ftime-trace of a client test batch). Larger gcc
#           collection thresholds, lavapipe's unoptimised kernels (GALLIVM_PERF=nopt: the render GPU
#           program 216 -> 196 CPU-s), ccache's preprocessing (2 % of a compile) and linking (2 CPU-s
#           a program) gain too little to keep.
#   tests   the programs run whole 4.7 min, the GPU programs the long pole; CTest 15.9 min, the
#           end-to-end runs most of it: a warm run of one alone took 55-68 CPU-s, a third of it
#           lavapipe drawing (by perf), a fifth the kernel's page faults. A warm start no longer
#           waits for the compile-ahead helpers (pipeline/warm_record.hpp). Per test (user+sys of
#           the test's tree, warm shader cache, load 30-45): the game-menu quit 31-45 CPU-s (6
#           runs), by perf 37 % lavapipe drawing, 16 % the pipeline builds' threads, 20 % the main
#           thread (present copies and their page faults), 14 % the test's helpers (xdotool, sh,
#           xwd, convert, python); the fight 53-64. A first-picture case 118 (3 runs): each of
#           its two runs pays the pipeline builds again, 24-26 CPU-s in the first run and 8-10 in
#           the slower-building second, then 17 and 26 for its 48 frames; the 2,700-3,300 UI-only
#           frames the first run draws while it builds cost little (177 in their place left the
#           warm-up at 23.4 CPU-s). So every program run and every picture run compiles its
#           pipelines again although the driver's cache is warm, some 20 runs of 10-25 CPU-s. The
#           end-to-end shots no longer make PNGs no one reads (0.24 CPU-s each at 1600 x 1000).
# Levers not pulled, largest first, for when the suite grows: a ccache kept between runs (the builds
# are two thirds of the work); the client library, the largest target of every build and compiled by
# TSan too; fewer template instantiations in the headers every batch includes (std::variant); end-
# to-end runs that drive the same match sharing it; the pipelines each run compiles again over a
# warm driver cache (above); malloc's trimming: a screens run made 0.4-0.6 million page faults, a
# third of its CPU in the kernel, mostly lavapipe refilling memory that glibc had handed back, and
# with GLIBC_TUNABLES=glibc.malloc.trim_threshold=536870912:glibc.malloc.mmap_threshold=67108864 it
# took 39 CPU-s against 50 (three pairs, load 20-25). Measured again at load 30-45: the game-menu
# quit with that setting 28.7 CPU-s against 34.4 (medians of 3); the fight with the trim threshold
# and a 32 MiB mmap threshold 53-55 against 58-64 (2 runs each), its match's resident memory (the
# second half's median) 648 MB against 639, peak 723 against 680, near the 0.7 GB wanted; one fight
# run with the trim threshold alone (the mmap threshold then fixed at 128 KiB) met the known "spoke
# went silent" stall at load 35. Too noisy at such loads to take into the program yet.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# A line per phase with the time of day, the seconds since the start and how many of the cores this
# script may run on were busy since the line before (by anything: idle cores are time the run
# leaves unused), so that a CI log shows where the time goes.
core_ticks() {
  awk -v list="$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)" '
    BEGIN { n = split(list, ranges, ",")
            for (i = 1; i <= n; i++) { m = split(ranges[i], r, "-"); last = m > 1 ? r[2] : r[1]
                                       for (c = r[1]; c <= last; c++) { mine["cpu" c] = 1; cores++ } } }
    $1 in mine { all = 0; for (i = 2; i <= 9; i++) all += $i; busy += all - $5 - $6; total += all }
    END { print cores, busy, total }' /proc/stat
}
read -r _ busy_before total_before < <(core_ticks)
phase() {
  local cores busy total
  read -r cores busy total < <(core_ticks)
  echo "vey: phase at $(date -u +%H:%M:%S), ${SECONDS} s in: $*" \
    "($(awk -v c="$cores" -v b=$((busy - busy_before)) -v t=$((total - total_before)) \
        'BEGIN { printf "%.2f of %d cores busy since the line before", t ? c * b / t : 0, c }'))"
  busy_before=$busy total_before=$total
}

phase setup
bash scripts/setup.sh
source scripts/env.sh
source scripts/display.sh

# Folders include one way within each component: a cheap check that fails before the long build.
phase layers
"$VEY_PYTHON" scripts/layers.py --quiet

# The sanitizer pass below runs every fuzz target's seeds, under ASan and UBSan and with the targets'
# checks, before it fuzzes: the plain replayers of those seeds would only repeat that, so this build
# leaves them out. So it does the test programs that the sanitizer passes make and run themselves
# (marked SANITIZE or THREADS; those marked PLAIN check something only this build can, and stay).
# Nor does it make the benchmark programs, which no test runs and whose files the clang pass reads
# (bench/CMakeLists.txt); they stay targets of the folder, made when named.
phase the gcc build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEY_FUZZ_REPLAY=OFF -DVEY_BENCH_IN_ALL=OFF \
  -DVEY_SANITIZED_TESTS=OFF >/dev/null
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
# Every process of session $1, and the session's scheduling group, back at the normal priority. Only
# root may lower a niceness; for anyone else this leaves the low one.
normal_priority() {
  local pid
  { echo 0 >"/proc/$1/autogroup"; } 2>/dev/null || true
  for pid in $(ps -eo pid=,sid= | awk -v session="$1" '$2 == session { print $1 }'); do
    chrt --other -p 0 "$pid" >/dev/null 2>&1 || true
    renice -n 0 -p "$pid" >/dev/null 2>&1 || true
  done
}
trap 'kill -- -"$sanitizer_builds" 2>/dev/null || true' EXIT
# The unit, sanitize and GPU tests' programs run whole (scripts/run-whole.sh), CTest runs the rest:
# the display and script tests. A test of those three labels that is not a case of such a program
# (one added by hand) would run in neither, so it stops the run here.
"$VEY_PYTHON" - build <<'PY' || { kill -- -"$sanitizer_builds" 2>/dev/null; exit 1; }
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
# The tests are done, so what is left of the sanitizer builds and the clang pass is the run's own
# work now: left at the lowest priority it would wait behind anything else on the machine (beside
# two busy loops its compiles got 1 % of a core each), so it takes the normal priority back.
normal_priority "$sanitizer_builds"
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
