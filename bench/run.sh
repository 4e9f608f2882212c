#!/usr/bin/env bash
# Builds the benchmarks, makes the clips they need and runs them. The figures to compare between
# runs come last, one "name: value" a line (ratios are medians of back-to-back pairs; the job and
# HDR pairs run on two processors, as on a two-core machine, so that what else the machine is
# doing moves them less):
#   job_overhead_ratio: X       compress_video / ffmpeg started directly, same arguments, on a
#                               1080p clip whose job takes seconds (so that the machine's load
#                               moves both sides alike; job_overhead_processor_ratio: the same
#                               pairs' processor time, this program's and its children's)
#   probe_ratio: X              probe_video / a bare "ffmpeg -i FILE"
#   hdr_job_ratio: X            a 1080p HLG clip's job with its conversion to SDR / the same job
#                               without it, at the original size (hdr_job_ratio_720: at 720p;
#                               hdr_job_processor_ratio and _720: the same pairs' processor time)
#   progress_lines_per_sec: N   progress-report lines parsed per second
#   two_pass_ratio: X           compress_to_size / one ffmpeg pass at the bitrates it plans
#   estimate_cost_ratio, look_check_cost_ratio, same_look_search_ratio, estimate_error_p90,
#   same_look_worst_margin: X   the samples' cost and accuracy (bench/look.sh says how)
#   startup_paint_ratio: X      build/clipsqueeze / MiniBrowser on the same built page: exec until
#                               the page's ground shows at the window's centre
#                               (startup_paint_ratio_quartiles: how far the pairs agree)
#   startup_pss_ratio: X        the same pairs: PSS of the whole process tree 3 s after that
#   startup_pss_mb_main/_web/_network: N   the program's PSS by process (and startup_paint_s,
#                               startup_pss_mb and MiniBrowser's own figures beside them)
#   startup_load_average: X     the machine's load while the pairs ran
#   pss_growth_mb: N            the tree's anonymous memory (as PSS) after 50 files opened and
#                               10 jobs (some cancelled) minus at the end of the first job;
#                               bench/session.py says why, and prints the growth of shared
#                               memory, from the start and with the file pages beside it, and
#                               session_load_average
#   queue_overhead_ratio: X     twenty 5-second 720p clips as one queue (added, probed, compressed)
#                               / twenty bare ffmpeg runs of the same arguments back to back, on
#                               two processors (queue_overhead_processor_ratio: processor time)
#   queue_probe_1000_s: N       a folder of 1,000 small files added to a queue and every one
#                               probed (queue_probe_pss_growth_mb: the bench's process tree's PSS
#                               after minus before; _peak_mb: at its peak, the two probes' ffmpeg
#                               children counted)
#   queue_two_at_once_gain: X   ten 5-second 360p clips one at a time / two at once, on two
#                               processors; _720 for six 720p clips; queue_load_average beside
#   queue_window_list_1000_s: N a folder of 1,000 tiny files dropped on the real window until
#                               every row is probed; queue_window_input_latency_p50_ms/_p95_ms:
#                               an arrow key on the Quality slider until AT-SPI reads its new
#                               value, meanwhile (queue_window_idle_latency_*: the same on a
#                               quiet two-file queue first); queue_window_pss_growth_mb: the
#                               tree's PSS after minus before (bench/queue_window.py says what
#                               it holds)
# Needs build/clipsqueeze (make bench builds it) and a display (a private one is started).
set -euo pipefail
cd "$(dirname "$0")/.."

JOB_RUNS=${JOB_RUNS:-11}
PROBE_RUNS=${PROBE_RUNS:-40}
STARTUP_PAIRS=${STARTUP_PAIRS:-7}
SESSION_FILES=${SESSION_FILES:-50}
SESSION_JOBS=${SESSION_JOBS:-10}
HDR_PAIRS=${HDR_PAIRS:-5}
QUEUE_PAIRS=${QUEUE_PAIRS:-2}
# The overhead's pairs are 1 s encodes with a probe beside each: one pair moves by a few percent
# with whatever else the machine runs.
QUEUE_OVERHEAD_PAIRS=${QUEUE_OVERHEAD_PAIRS:-5}
QUEUE_WINDOW_FILES=${QUEUE_WINDOW_FILES:-1000}

echo "Building the benchmarks"
cmake --preset bench -DCLIPSQUEEZE_SHELL=OFF >/dev/null
cmake --build --preset bench -j "$(nproc)" --target progress_reader_bench engine_bench hdr_bench \
    queue_bench paint_timer >/dev/null
bin=build/bench/bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s /usr/bin/ffmpeg "$work/ffmpeg"

echo "Making the clips"
/usr/bin/ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i testsrc=size=640x480:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:duration=10 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/source.mp4"
/usr/bin/ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=30 \
    -f lavfi -i sine=frequency=440:duration=30 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/job.mp4"

echo "Timing the job and the probe ($(uptime))"
figures=$("$bin/engine_bench" "$work" "$work/job.mp4" 30 "$work/source.mp4" "$work" \
    "$JOB_RUNS" "$PROBE_RUNS")

echo "Timing the HDR conversion ($(uptime))"
hdr_clip=$(python3 tests/corpus/make_corpus.py bench_hlg_1080p | jq -r .bench_hlg_1080p)
hdr=$("$bin/hdr_bench" "$work" "$hdr_clip" "$work" "$HDR_PAIRS" original)
hdr_720=$("$bin/hdr_bench" "$work" "$hdr_clip" "$work" "$HDR_PAIRS" 720 |
    sed 's/^hdr_job_ratio:/hdr_job_ratio_720:/; s/^hdr_job_processor_ratio:/hdr_job_processor_ratio_720:/')

echo "Timing the queue"
clips() { # FOLDER COUNT SIZE SECONDS
    mkdir -p "$1"
    for i in $(seq 1 "$2"); do
        /usr/bin/ffmpeg -hide_banner -loglevel error -y \
            -f lavfi -i "testsrc=size=$3:rate=25:duration=$4" \
            -f lavfi -i "sine=frequency=440:duration=$4" \
            -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$1/clip$i.mp4"
    done
}
clips "$work/queue720" 20 1280x720 5
clips "$work/queue360" 10 640x360 5
clips "$work/queue720_two" 6 1280x720 5
mkdir -p "$work/many"
/usr/bin/ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/tiny.mp4"
for i in $(seq -w 1 1000); do cp "$work/tiny.mp4" "$work/many/file$i.mp4"; done
queue=$("$bin/queue_bench" overhead "$work" "$work/queue720" "$work" "$QUEUE_OVERHEAD_PAIRS"
    "$bin/queue_bench" probe "$work" "$work/many"
    "$bin/queue_bench" parallel "$work" "$work/queue360" "$work" "$QUEUE_PAIRS"
    "$bin/queue_bench" parallel "$work" "$work/queue720_two" "$work" "$QUEUE_PAIRS" |
        sed 's/^queue_two_at_once_gain:/queue_two_at_once_gain_720:/'
    echo "queue_load_average: $(cut -d' ' -f1 /proc/loadavg)")

echo "Timing the progress reader"
"$bin/progress_reader_bench" --benchmark_min_time=1 --benchmark_out="$work/progress.json" \
    --benchmark_out_format=json
lines_per_sec=$(jq -r '.benchmarks[] | select(.name == "progress_lines") | .items_per_second' \
    "$work/progress.json")

echo "Starting the program and MiniBrowser in alternating pairs"
startup=$(PAINT_TIMER="$bin/paint_timer" scripts/with-display.sh \
    /usr/bin/python3 bench/startup.py bench build/clipsqueeze ui/dist "$STARTUP_PAIRS")

echo "Opening $SESSION_FILES files and running $SESSION_JOBS jobs in one session"
session=$(scripts/with-display.sh /usr/bin/python3 bench/session.py build/clipsqueeze \
    "$SESSION_FILES" "$SESSION_JOBS")

echo "A folder of ${QUEUE_WINDOW_FILES} files dropped on the window ($(uptime))"
# A run that cannot finish says why and leaves its figures out; the other figures still print.
queue_window=$(timeout 1200 scripts/with-display.sh /usr/bin/python3 bench/queue_window.py \
    build/clipsqueeze "$QUEUE_WINDOW_FILES") || echo "queue window bench: no figures" >&2

echo "$figures"
echo "$hdr"
echo "$hdr_720"
echo "$queue"
printf 'progress_lines_per_sec: %.0f\n' "$lines_per_sec"
bench/two_pass.sh "${TWO_PASS_RUNS:-5}"
bench/look.sh "${LOOK_PAIRS:-3}"
echo "$startup"
echo "$session"
echo "$queue_window"
