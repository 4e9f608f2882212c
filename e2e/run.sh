#!/usr/bin/env bash
# The acceptance (by area: the single job, the menus and quitting, the desktop session, the user's
# files), accessibility, real-video, queue and look scenarios over the shipped program; needs a
# display (make e2e provides one). WORD... runs, in each, only the scenarios whose names hold a word.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for suite in single_job menus_and_quitting desktop_session users_files accessibility real_videos \
    queue_of_files look; do
    /usr/bin/python3 "e2e/$suite.py" "$@" || status=$?
done
exit "$status"
