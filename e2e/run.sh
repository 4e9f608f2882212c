#!/usr/bin/env bash
# The acceptance, accessibility, real-video, queue and look scenarios over the shipped program;
# needs a display (make e2e provides one). WORD... runs, in each, only the scenarios whose names hold a word.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
/usr/bin/python3 e2e/acceptance.py "$@" || status=$?
/usr/bin/python3 e2e/accessibility.py "$@" || status=$?
/usr/bin/python3 e2e/real_videos.py "$@" || status=$?
/usr/bin/python3 e2e/queue_of_files.py "$@" || status=$?
/usr/bin/python3 e2e/look.py "$@" || status=$?
exit "$status"
