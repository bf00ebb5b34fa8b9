#!/usr/bin/env bash
# `cmake --install` lays out the program and its assets under any prefix as the build folder does,
# and the installed program runs from there. Usage: install_test.sh <build folder>
set -euo pipefail
build=$1
prefix="${VEY_TEST_SCRATCH:-$(mktemp -d)}/prefix with space"
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/vey-client"
test -f "$prefix/share/korvane/assets/manifest"
diff -r "$build/share/korvane/assets" "$prefix/share/korvane/assets"
cmp "$build/share/korvane/NOTICES.txt" "$prefix/share/korvane/NOTICES.txt"
# Nothing else is installed.
test "$(cd "$prefix" && find . -maxdepth 1 | sort | tr '\n' ' ')" = ". ./bin ./share "
rc=0
err=$("$prefix/bin/vey-client" --attempt 1 2>&1 >/dev/null) || rc=$?
test "$rc" = 2
test "$err" = "vey: cannot parse the argument 1
usage: vey-client [--data-dir <path>] [--attempt <n> [--foreground] [--after-device-lost]]"
echo "installed under $prefix"
