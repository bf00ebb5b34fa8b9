#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs every test (the unit, sanitize
# and GPU programs whole, GPU tests on lavapipe under the validation layer; the rest through CTest,
# window tests under Xvfb), then the sanitizer passes (built
# while the tests run): ASan and UBSan over the code that reads outside bytes with a short fuzzing
# run of each fuzz target, and ThreadSanitizer over the threaded code; and, on the CPU left over
# meanwhile, the clang pass: every file through clang's front end with warnings as errors.
#
# FIXME: too slow on two cores: a fresh clone's cold run (no ccache) pinned to two cores of a busy
# machine took 92.2 minutes where 45 are wanted (99.8 before the unit, sanitize and GPU programs ran
# whole and this build left out the benchmarks), CTest 15.6 of them. In CPU-s (user+sys), cold:
#   builds  gcc ~3,450, ASan/UBSan 1,326, TSan 1,238, the clang pass ~1,570: over the 5,400 CPU-s
#           of 45 minutes alone. Two thirds of a compile is the front end (a batch of 16 render
#           files: 29.6 CPU-s at -O2, 19.7 parsing alone). Cut since, by parts (the whole builds not
#           measured again, at load 20-32): batches of 32 files, not 16 (gcc's batch compiles 147 ->
#           125, clang's 105 -> 82; the common library 113 -> 91 CPU-s of gcc, the client library
#           211 -> 194 of clang's front end); toml++ parsed only where a file reads or writes TOML
#           (it was in 180 client files: 1.7 CPU-s of gcc a compile); the error descriptions'
#           fields in an aggregate, not a std::tuple (a file of error headers: gcc's front end 30.8
#           -> 27.1). About a tenth of the builds in all.
#   tests   the programs run whole 943 s at load 15-30, the GPU programs the long pole
#           (vey_render_gpu_tests ~400 s a shard). In CTest the end-to-end runs are most of it,
#           and the program's, not the test's: a run spent 60-100 of its 80-130 s (warm Mesa cache)
#           in the lobby waiting for the battle's graphics, which the warm-up drew one pipeline (of
#           90) per presented frame behind the lobby's field view drawn anew each frame (83 % of the
#           wait lavapipe running shader code, under 1 % in LLVM). The warm-up now records as many
#           pipelines a submission as fit 50 ms, and the lobby keeps a still view's frames once the
#           pipelines are built: through the screens, ready 46 s after the build instead of 69-71 s,
#           the whole run 60-66 s instead of 84-87 s (two pairs, load 12-42). Left: the helpers pass
#           their last job 25 s in there, and the frames drawn while the view settles or the UI
#           changes each redraw the view (pipeline/warming.hpp). Cut: an awaited shot is read from
#           the X server's dump, only the last becomes a PNG (0.5 CPU-s a poll before), and the end
#           screen is held only until its shot.
# Left, largest first: a ccache kept between runs (the builds are two thirds of the work); the
# lobby's wait for the helpers and its redrawn view (pipeline/warming.hpp); the client library,
# the largest target of every build (a 16-file batch: 190 CPU-s of gcc, 44 % template
# instantiation, 3 GB); end-to-end runs that drive
# the same match sharing it. Tried and taken back: thread counts from the affinity mask (pinned to
# two cores of eight the program starts six compile-ahead helpers, six build workers, eight pool
# workers): within the load's swing, and a quit run stalled in its lobby in 3 of 8 runs with it
# (whole_client_test.cpp's FIXME), though later once without it too.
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
