#!/usr/bin/env bash
# Runs a test program with HOME and the data folders inside a fresh temporary folder, removed after.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vey-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" VEY_TEST_SCRATCH="$scratch"
mkdir -p "$XDG_DATA_HOME"
"$@"
