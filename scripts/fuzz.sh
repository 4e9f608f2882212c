#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for SECONDS seconds from its
# seeds: the engine's report fixtures and the examples in fuzz/seeds. A run's own finds are kept
# in build/fuzz/corpus, its full output in build/fuzz/logs; a crash, a leak or a UBSan report
# fails the run and leaves the input in build/fuzz/crashes.
# Usage: fuzz.sh SECONDS [TARGET...]   (targets: probe_report progress protocol command_args
#        utf8 line_cutter mp4_boxes)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(probe_report progress protocol command_args utf8 line_cutter mp4_boxes)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

fixtures=tests/engine/fixtures
out=build/fuzz
mkdir -p "$out/logs" "$out/crashes"
for target in "${targets[@]}"; do
    case $target in
        probe_report | progress | line_cutter) seeds=("$fixtures") ;;
        utf8) seeds=("$fixtures" fuzz/seeds/protocol) ;;
        protocol | command_args) seeds=("fuzz/seeds/$target") ;;
        mp4_boxes) seeds=(fuzz/seeds/mp4) ;;
        *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
    esac
    corpus=$out/corpus/$target
    log=$out/logs/$target.log
    mkdir -p "$corpus"
    echo "Fuzzing $target for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$out/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz target $target failed; the input is in $out/crashes" >&2
        exit 1
    fi
    # The last status line carries the coverage reached (cov:, ft:) and the executions.
    grep -E '^#[0-9]+' "$log" | tail -n 1
    grep -E 'stat::number_of_executed_units' "$log"
done
