#!/usr/bin/env bash
# Starts the private display N times, each exactly as the suites get it, and counts the runs in
# which the command found no window manager. Not part of make test: a check of the display
# start-up itself, on a loaded machine as much as an idle one.
#
# Usage: tests/display/wm-loop.sh [N] [DISPLAY_SCRIPT]
#   N               how many starts (200)
#   DISPLAY_SCRIPT  the script that makes the display (scripts/with-display.sh); give an older
#                   version of it to compare
set -uo pipefail
cd "$(dirname "$0")/../.."

runs=${1:-200}
script=${2:-scripts/with-display.sh}
log=$(mktemp -d "${TMPDIR:-/tmp}/wm-loop.XXXXXX")
trap 'rm -rf "$log"' EXIT

# What each run does on its display: say whether a window manager holds it.
probe='if scripts/with-display.sh --check >/dev/null 2>&1; then echo held; else echo none; fi'

held=0 none=0 refused=0 restarted=0
started=$SECONDS
for ((i = 1; i <= runs; i++)); do
    result=$(env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$script" bash -c "$probe" 2>"$log/stderr")
    case $result in
    held) held=$((held + 1)) ;;
    none) none=$((none + 1)) && echo "run $i: the command ran without a window manager" ;;
    *) refused=$((refused + 1)) && echo "run $i: not run: $(tail -1 "$log/stderr")" ;;
    esac
    grep -q 'restarting it once' "$log/stderr" && restarted=$((restarted + 1))
done
echo "$script, $runs starts in $((SECONDS - started)) s: $held with a window manager," \
    "$none without one, $refused refused to run the command, $restarted needed openbox restarted"
((none == 0))
