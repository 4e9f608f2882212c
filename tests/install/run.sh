#!/usr/bin/env bash
# Install, desktop and package tests over the release build (make install-test runs them under
# scripts/with-display.sh). The package test installs the .deb on this machine and purges it.
set -uo pipefail
cd "$(dirname "$0")"
status=0
/usr/bin/python3 install_test.py || status=1
/usr/bin/python3 package_test.py || status=1
exit $status
