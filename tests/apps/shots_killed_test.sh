#!/usr/bin/env bash
# norvik_screen_shots killed in the middle of its run leaves no scratch folder behind: its watcher
# removes it once the program has gone.
# usage: shots_killed_test.sh PROGRAM WORK
set -euo pipefail
program=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tmp"
trap 'rm -rf "$work"' EXIT
TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/tmp" QT_QPA_PLATFORM=offscreen "$program" "$work/out" >/dev/null 2>&1 &
pid=$!
# Waits (bounded only against a hang) for the condition in $1.
await() {
    for _ in $(seq 600); do
        if eval "$1"; then return 0; fi
        sleep 0.05
    done
    echo "never: $1"
    exit 1
}
await 'compgen -G "$work/tmp/norvik_screen_shots-*/*" >/dev/null'
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
await '! compgen -G "$work/tmp/norvik_screen_shots-*" >/dev/null'
