#!/usr/bin/env bash
# Real-window tests over the built program and the probe program; needs a display with a window
# manager (make window-test provides one).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec /usr/bin/python3 tests/window/window_tests.py "$@"
