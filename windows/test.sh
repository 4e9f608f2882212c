#!/usr/bin/env bash
# Cross-compiles the core library and its Windows tests with MinGW-w64, runs them under Wine,
# and checks the executable's resources from Linux. Needs: scripts/install-deps.sh windows.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build/windows
mkdir -p "$build"

# Wine: a private prefix in the build folder, quiet, no display needed. A persistent server
# started before anything runs keeps Wine's background services from holding CTest's pipes open.
export WINEPREFIX=$build/wineprefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono/Gecko install prompts
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
wineserver -p 2>/dev/null || true # already running for this prefix is fine
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot >/dev/null 2>&1 || true

cmake -S windows -B "$build/cmake" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$repo/windows/mingw-toolchain.cmake" >/dev/null
cmake --build "$build/cmake" -j "$(nproc)"
ctest --test-dir "$build/cmake" --output-on-failure -j "$(nproc)"
/usr/bin/python3 windows/check_resources.py "$build/cmake/bin/windows_resources_test.exe"
