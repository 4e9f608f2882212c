#!/usr/bin/env bash
# Builds the benchmarks, makes the clips they need and runs them. The last four lines are the
# figures to compare between runs (medians of back-to-back pairs for the two ratios):
#   job_overhead_ratio: X       compress_video / ffmpeg started directly, same arguments
#   probe_ratio: X              probe_video / a bare "ffmpeg -i FILE"
#   progress_lines_per_sec: N   progress-report lines parsed per second
#   two_pass_ratio: X           compress_to_size / one ffmpeg pass at the bitrates it plans
set -euo pipefail
cd "$(dirname "$0")/.."

JOB_RUNS=${JOB_RUNS:-9}
PROBE_RUNS=${PROBE_RUNS:-40}

echo "Building the benchmarks"
cmake --preset bench -DCLIPSQUEEZE_SHELL=OFF >/dev/null
cmake --build --preset bench -j "$(nproc)" --target progress_reader_bench engine_bench >/dev/null
bin=build/bench/bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s /usr/bin/ffmpeg "$work/ffmpeg"

echo "Making the clips"
/usr/bin/ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i testsrc=size=640x480:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:duration=10 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/source.mp4"

echo "Timing the job and the probe"
figures=$("$bin/engine_bench" "$work" "$work/source.mp4" 10 "$work/source.mp4" "$work" \
    "$JOB_RUNS" "$PROBE_RUNS")

echo "Timing the progress reader"
"$bin/progress_reader_bench" --benchmark_min_time=1 --benchmark_out="$work/progress.json" \
    --benchmark_out_format=json
lines_per_sec=$(jq -r '.benchmarks[] | select(.name == "progress_lines") | .items_per_second' \
    "$work/progress.json")

echo "$figures"
printf 'progress_lines_per_sec: %.0f\n' "$lines_per_sec"
bench/two_pass.sh "${TWO_PASS_RUNS:-5}"
