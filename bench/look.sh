#!/usr/bin/env bash
# The samples' figures, one "name: value" a line:
#   estimate_cost_ratio: X     estimate_size / compress_video on a minute of 1080p (medians of
#                              back-to-back pairs)
#   look_check_cost_ratio: X   check_look / compress_video, the same way
#   same_look_search_ratio: X  compress_same_look's search / its final encode
#   estimate_error_p90: X      the 90th percentile of |estimate - actual| / actual over the varied
#                              set of tests/sample/make_look_set.py (qualities 65 and 85); the
#                              table and the same-look search's whole-clip SSIM go to stderr
#   same_look_worst_margin: X  the lowest whole-clip SSIM minus its level over that set
#   look_load_average: X       the machine's load while they ran
# The cost pairs run on two processors (taskset -c 0,1), as on a two-core machine, as the job and
# HDR pairs do, so that what else the machine runs moves both sides of a ratio alike.
# Usage: bench/look.sh [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-3}

cmake --preset bench -DCLIPSQUEEZE_SHELL=OFF >/dev/null
cmake --build --preset bench -j "$(nproc)" --target look_bench >/dev/null
bin=build/bench/bench/look_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s /usr/bin/ffmpeg "$work/ffmpeg"

cost_clip=$(python3 tests/sample/make_look_set.py --set cost | jq -r .cost_1080p_60s)
mapfile -t varied < <(python3 tests/sample/make_look_set.py --set bench --jobs 4 | jq -r '.[]')

taskset -c 0,1 "$bin" cost "$work" "$cost_clip" 60 "$work" "$pairs"
"$bin" accuracy "$work" "$work" "${varied[@]}"
printf 'look_load_average: %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
