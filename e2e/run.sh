#!/usr/bin/env bash
# The acceptance suite over the shipped program; needs a display (make e2e provides one).
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3 e2e/acceptance.py "$@"
