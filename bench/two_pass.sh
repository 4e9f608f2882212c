#!/usr/bin/env bash
# Times a compression aimed at a size against one pass at the same bitrates, on a 20 s clip of
# noise at 640x360 (noise, so that the encoder needs every bit it is given, as a real video does).
# Prints "two_pass_ratio: X" last. Usage: bench/two_pass.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench -DCLIPSQUEEZE_SHELL=OFF >/dev/null
cmake --build --preset bench -j "$(nproc)" --target size_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s /usr/bin/ffmpeg "$work/ffmpeg"
/usr/bin/ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=640x360:rate=25:duration=20,noise=alls=30:allf=t+u" \
    -f lavfi -i "anoisesrc=c=pink:r=48000:a=0.5:d=20" \
    -c:v libx264 -preset ultrafast -qp 16 -pix_fmt yuv420p -c:a aac -b:a 256k -shortest \
    "$work/noise.mp4"
# 5 MB for 20 s: about 2 Mb/s, a typical share of a chat upload limit.
build/bench/bench/size_bench "$work" "$work/noise.mp4" 20 5242880 "$work" "${1:-5}"
