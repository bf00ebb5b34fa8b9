#!/usr/bin/env bash
# Where a running program's main thread waits: records each time it leaves the CPU, with its stack,
# until the program ends or Ctrl-C, then lists the longest stretches between two such moments
# (a frame that did not present for that long) with the stack it left the CPU with.
#   scripts/main_thread_waits.sh PID [OUT_FOLDER] [COUNT]
# gdb cannot sample this process every half second: attaching reads its debug information, 10–17 s
# under load. perf's scheduler event costs the thread a few microseconds per switch instead. The
# program's own frames show as offsets when its file is gone (a test layout's copy): resolve them
# with `addr2line -f -C -e build/bin/vey-client-e2e OFFSET`.
set -u
pid=$1 out=${2:-/tmp/main-thread-waits} count=${3:-8}
mkdir -p "$out"
perf record -q -e sched:sched_switch --call-graph dwarf,16384 -t "$pid" -o "$out/perf.data" || exit 1
perf script -i "$out/perf.data" -F tid,time,event,ip,sym,dso 2>/dev/null >"$out/switches.txt"
python3 - "$out/switches.txt" "$count" <<'PY'
import re, sys
events, current = [], None
for line in open(sys.argv[1]):
    head = re.match(r'^\s*\d+\s+([\d.]+): sched:sched_switch', line)
    if head:
        current = {'t': float(head.group(1)), 'stack': []}
        events.append(current)
    elif current is not None and line.strip():
        current['stack'].append(line.strip())
if not events:
    sys.exit("no switch recorded")
stretches = sorted(((events[i + 1]['t'] - events[i]['t'], i) for i in range(len(events) - 1)), reverse=True)
for length, i in stretches[:int(sys.argv[2])]:
    print(f"{length:.2f} s from +{events[i]['t'] - events[0]['t']:.1f} s:")
    for frame in events[i]['stack'][:24]:
        print("   ", frame[:160])
PY
