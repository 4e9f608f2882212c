#!/bin/sh
# Runs one Windows program under Wine for CTest (the cross build's emulator).
# The output goes through a file, not straight into CTest's pipe: a Windows process started by
# Wine inherits the Unix descriptors of its parent, and Wine leaves a headless conhost.exe running
# when a console child is killed while it starts, which would hold CTest's pipe open until the
# test's timeout.
out=$(mktemp) || exit 1
wine "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit $status
