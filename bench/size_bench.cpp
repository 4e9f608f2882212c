// Times compress_to_size (probe, analysis pass, encode pass) against one ffmpeg pass at the same
// bitrates on the same clip, in back-to-back pairs whose order alternates; prints the median of
// the pairs' ratios as two_pass_ratio.
// Usage: size_bench TOOL_DIR CLIP SECONDS TARGET_BYTES WORK_DIR [RUNS]
#include "engine/job/job_registry.hpp"
#include "engine/job/size_job.hpp"
#include "engine/job/size_plan.hpp"
#include "engine/report/probe.hpp"
#include "pair_timing.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace clipsqueeze::bench;
namespace engine = clipsqueeze::engine;

// Returns 2 for too few arguments and 1 when the probe, the plan or a job run fails. Its own
// output to stdout is the ratio line alone; diagnostics go to stderr, so a caller can read stdout
// directly.
int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s TOOL_DIR CLIP SECONDS TARGET_BYTES WORK_DIR [RUNS]\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path tool_dir = argv[1];
    const std::filesystem::path work_dir = argv[5];
    const int runs = argc > 6 ? std::atoi(argv[6]) : 5;

    clipsqueeze::AppContext app;
    app.executable_dir = [tool_dir]() -> std::expected<std::filesystem::path, std::string> {
        return tool_dir;
    };
    engine::JobRequest request;
    request.input_path = argv[2];
    request.output_path = (work_dir / "bench_to_size.mp4").string();
    const engine::TargetSizeGoal goal{std::strtoull(argv[4], nullptr, 10)};
    request.goal = goal;
    request.resolution = "original";
    request.preset = "veryfast";
    // The length comes from the command line, not the probe, and also feeds the plan, so it has to
    // match the clip: 10,000,000 bytes over 80 s is 1,000 kb/s for the whole file, over 40 s twice
    // that.
    request.duration_secs = std::atof(argv[3]);

    // The one-pass encode gets the bitrates the job plans for itself.
    const auto facts = engine::probe_video(app, request.input_path);
    if (!facts) {
        std::fprintf(stderr, "probe failed: %s\n", facts.error().c_str());
        return 1;
    }
    const auto plan = engine::plan_bitrates(
        {request.duration_secs, goal.target_bytes, facts->height, facts->file_size_bytes});
    if (!plan) {
        std::fprintf(stderr, "no plan: %s\n", plan.error().c_str());
        return 1;
    }
    // "-y" lets each run after the first overwrite the same file. The plan's figures are in kb/s,
    // hence the "k": 900 becomes "900k".
    const std::vector<std::string> one_pass{"-y",
                                            "-i",
                                            request.input_path,
                                            "-c:v",
                                            "libx264",
                                            "-b:v",
                                            std::to_string(plan->video_kbps) + "k",
                                            "-preset",
                                            request.preset,
                                            "-c:a",
                                            "aac",
                                            "-b:a",
                                            std::to_string(plan->audio_kbps) + "k",
                                            "-movflags",
                                            "+faststart",
                                            (work_dir / "bench_one_pass.mp4").string()};

    // One registry serves all runs, and each run opens its own job in it.
    engine::CompressProcess state;
    engine::CompressProgress last;
    const engine::ProgressSink sink = [&](const engine::CompressProgress& message) {
        last = message;
        return true;
    };
    const auto to_size = [&] {
        const auto done =
            engine::compress_to_size(app, state.open_job(), sink, request, goal, work_dir);
        // A returned value alone is not success: the last progress message must also say done. The
        // message text may be a temporary, which lives until the fprintf call ends.
        if (!done || last.status != engine::JobStatus::done) {
            std::fprintf(stderr, "compress_to_size failed: %s\n",
                         done ? last.error.value_or("no final message").c_str()
                              : done.error().c_str());
            // Exiting here keeps a failed run's time out of the medians.
            std::exit(1);
        }
    };
    const auto direct = [&] { run_direct((tool_dir / "ffmpeg").string(), one_pass); };

    std::vector<double> two_pass_times;
    std::vector<double> one_pass_times;
    time_pairs(runs, to_size, direct, two_pass_times, one_pass_times);
    // The size is read from the job's output, which nothing here deletes after the runs; file_size
    // throws if it is absent. The casts match %ju.
    std::fprintf(stderr,
                 "to size: %d runs each at %u+%u kb/s, median %.3f s for the job, %.3f s for one "
                 "pass; %ju of %ju bytes\n",
                 runs, plan->video_kbps, plan->audio_kbps, median(two_pass_times),
                 median(one_pass_times),
                 static_cast<std::uintmax_t>(std::filesystem::file_size(request.output_path)),
                 static_cast<std::uintmax_t>(goal.target_bytes));
    // Entry i of both lists belongs to the same pair, so this can differ from dividing the medians
    // above: 6, 9, 8 s against 4, 5, 6.4 s gives ratios 1.5, 1.8, 1.25 and prints 1.500, while the
    // medians give 8/5 = 1.6.
    std::printf("two_pass_ratio: %.3f\n", median_ratio(two_pass_times, one_pass_times));
    return 0;
}
