// What the samples cost and how well they foretell. Two modes:
//   look_bench cost TOOL_DIR CLIP SECONDS WORK_DIR PAIRS
//     the estimate, the look check and the same-look search each against the whole job they
//     stand beside, in back-to-back pairs whose order alternates; prints the median ratios.
//   look_bench accuracy TOOL_DIR WORK_DIR CLIP...
//     each clip's estimate against the real job's output (quality 65, the page's default, and
//     one other quality), a table on standard error, the 90th percentile of the error last; then
//     the same-look search on each clip: the whole-clip SSIM of what it made against its level.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/estimate_slot.hpp"
#include "engine/sample/look_check.hpp"
#include "engine/sample/look_levels.hpp"
#include "engine/sample/same_look_job.hpp"
#include "engine/sample/size_estimate.hpp"
#include "pair_timing.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace clipsqueeze;
using namespace clipsqueeze::bench;

namespace {

// Only executable_dir is set here; the context's other members keep their defaults. The lambda
// holds its own copy of the path, so the context stays usable after the argument is gone.
AppContext app_in(const std::filesystem::path& tool_dir) {
    AppContext app;
    app.executable_dir = [tool_dir]() -> std::expected<std::filesystem::path, std::string> {
        return tool_dir;
    };
    return app;
}

// Everything but the clip, output, length and quality is fixed, so the figures of both modes come
// from the same settings. run_job and estimate read the goal back with std::get<QualityGoal>,
// which throws if the goal has since been replaced by a SameLookGoal; such a request goes to
// compress_same_look instead.
engine::JobRequest request_for(const std::string& clip, const std::filesystem::path& output,
                               double seconds, std::uint32_t quality) {
    engine::JobRequest request;
    request.input_path = clip;
    request.output_path = output.string();
    request.goal = engine::QualityGoal{quality};
    request.resolution = "original";
    request.preset = "veryfast";
    request.duration_secs = seconds;
    return request;
}

// Being noreturn, it lets callers use a result straight after the check that calls it. std::exit
// does not unwind the stack, so destructors of the callers' locals do not run.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Succeeds only if compress_video reports success and a message with status done was also seen;
// either one missing ends the program. The sink writes to a local by reference, and that local is
// read as soon as the call returns.
void run_job(const AppContext& app, engine::CompressProcess& state,
             const engine::JobRequest& request) {
    // Without this, a file left by an earlier run could be taken for this run's output when
    // accuracy reads its size. A file that is not there is no error for remove.
    std::filesystem::remove(request.output_path);
    bool done = false;
    const engine::ProgressSink sink = [&](const engine::CompressProgress& message) {
        done = done || message.status == engine::JobStatus::done;
        return true;
    };
    const auto started = engine::compress_video(app, state.open_job(), sink, request,
                                                std::get<engine::QualityGoal>(request.goal));
    if (!started || !done)
        fail("the job failed on " + request.input_path);
}

// Takes a fresh turn from the slot with begin() on each call, so one slot serves a whole run of
// estimates. A failure ends the program, which is why cost can drop the result and still know that
// the timed work was done.
engine::SizeEstimate estimate(const AppContext& app, engine::EstimateSlot& slot,
                              const engine::JobRequest& request,
                              const std::filesystem::path& work) {
    auto result = engine::estimate_size(app, slot.begin(), request,
                                        std::get<engine::QualityGoal>(request.goal), work);
    if (!result)
        fail("the estimate failed: " + result.error());
    return *result;
}

double clip_seconds(const AppContext& app, const std::string& clip) {
    const auto info = engine::probe_video(app, clip);
    if (!info)
        fail("cannot probe " + clip + ": " + info.error());
    return info->duration_secs;
}

// The estimate and the look check go through time_pairs, which adds one untimed run of each side:
// with PAIRS 5 that makes 6 estimates, 6 look checks and 12 whole jobs, followed by 5 same-look
// jobs. PAIRS has to be at least 1, since the medians need a value.
int cost(int argc, char** argv) {
    if (argc < 7)
        fail("usage: look_bench cost TOOL_DIR CLIP SECONDS WORK_DIR PAIRS");
    const AppContext app = app_in(argv[2]);
    const std::string clip = argv[3];
    const double seconds = std::atof(argv[4]);
    const std::filesystem::path work = argv[5];
    const int pairs = std::atoi(argv[6]);
    const auto request = request_for(clip, work / "look_bench.mp4", seconds, 65);
    engine::CompressProcess state;
    engine::EstimateSlot slot;
    // As the page does: the file is probed first, and what the probe found is reused.
    (void)clip_seconds(app, clip);

    std::vector<double> estimates, jobs;
    time_pairs(
        pairs, [&] { (void)estimate(app, slot, request, work); },
        [&] { run_job(app, state, request); }, estimates, jobs);

    // The look check gets its own list of job times because median_ratio divides entry by entry:
    // each time must meet the job that ran right beside it.
    std::vector<double> looks, jobs_for_look;
    time_pairs(
        pairs,
        [&] {
            if (const auto check = engine::check_look(app, request); !check)
                fail("the look check failed: " + check.error());
        },
        [&] { run_job(app, state, request); }, looks, jobs_for_look);

    // The search's share: until its last "search" message; the encode's: from there to the end.
    std::vector<double> searches, encodes;
    // One run yields both shares, so there are no two sides to alternate and time_pairs is not
    // used. Removing the old output and copying the request happen before the clock starts.
    for (int i = 0; i < pairs; ++i) {
        std::filesystem::remove(request.output_path);
        auto look = request;
        look.goal = engine::SameLookGoal{engine::look_levels[1].min_ssim};
        const auto start = std::chrono::steady_clock::now();
        // Starting from the job's start means that a run with no search message counts as a search
        // of 0 s, with all its time given to the encode.
        auto searched = start;
        bool done = false;
        const engine::ProgressSink sink = [&](const engine::CompressProgress& message) {
            // Each search message moves the mark forward, so the last one stands. With search
            // messages at 1.0, 2.5 and 4.0 s and the end at 10.0 s, the search gets 4.0 s and the
            // encode 6.0 s.
            if (message.stage == engine::JobStage::search)
                searched = std::chrono::steady_clock::now();
            done = done || message.status == engine::JobStatus::done;
            return true;
        };
        if (!engine::compress_same_look(app, state.open_job(), sink, look,
                                        std::get<engine::SameLookGoal>(look.goal)) ||
            !done)
            fail("the same-look job failed");
        const auto end = std::chrono::steady_clock::now();
        searches.push_back(std::chrono::duration<double>(searched - start).count());
        encodes.push_back(std::chrono::duration<double>(end - searched).count());
    }
    std::fprintf(stderr,
                 "estimate %.3f s, job %.3f s; look check %.3f s, job %.3f s; search %.3f s, "
                 "final encode %.3f s (medians of %d)\n",
                 median(estimates), median(jobs), median(looks), median(jobs_for_look),
                 median(searches), median(encodes), pairs);
    // These are medians of the pairs' ratios, not ratios of the medians printed above, and the two
    // can differ. Estimates of 1, 2 and 3 s beside jobs of 10, 10 and 30 s give ratios 0.1, 0.2
    // and 0.1, so 0.100, while the medians 2 and 10 would give 0.2.
    std::printf("estimate_cost_ratio: %.3f\n", median_ratio(estimates, jobs));
    std::printf("look_check_cost_ratio: %.3f\n", median_ratio(looks, jobs_for_look));
    std::printf("same_look_search_ratio: %.3f\n", median_ratio(searches, encodes));
    return 0;
}

// Needs at least one clip: the percentile index below subtracts 1 from the number of errors, which
// must not be zero.
int accuracy(int argc, char** argv) {
    if (argc < 5)
        fail("usage: look_bench accuracy TOOL_DIR WORK_DIR CLIP...");
    const AppContext app = app_in(argv[2]);
    const std::filesystem::path work = argv[3];
    engine::CompressProcess state;
    engine::EstimateSlot slot;
    std::vector<double> errors;
    std::fprintf(stderr, "%-28s %7s %12s %12s %8s\n", "clip", "quality", "estimate", "actual",
                 "error");
    for (int i = 4; i < argc; ++i) {
        const std::string clip = argv[i];
        const double seconds = clip_seconds(app, clip);
        for (const std::uint32_t quality : {65u, 85u}) {
            const auto request = request_for(clip, work / "look_accuracy.mp4", seconds, quality);
            const auto guess = estimate(app, slot, request, work);
            run_job(app, state, request);
            const double actual =
                static_cast<double>(std::filesystem::file_size(request.output_path));
            // The sign is kept for the table and dropped for the percentile. A guess of 11,000,000
            // bytes against 10,000,000 real ones prints +10.0% and is stored as 0.1; a positive
            // error means the guess was too large.
            const double error = (static_cast<double>(guess.bytes) - actual) / actual;
            errors.push_back(std::fabs(error));
            std::fprintf(stderr, "%-28s %7u %12llu %12.0f %+7.1f%%\n",
                         std::filesystem::path(clip).stem().string().substr(0, 28).c_str(), quality,
                         static_cast<unsigned long long>(guess.bytes), actual, 100.0 * error);
        }
    }
    std::sort(errors.begin(), errors.end());
    // Nearest-rank percentile, turned into an index from 0. Ten clips give 20 errors, ceil(18) - 1
    // = 17, the 18th smallest; three clips give 6, ceil(5.4) - 1 = 5, which is simply the largest.
    const std::size_t at =
        static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(errors.size()))) - 1;
    std::size_t within = 0;
    for (const double error : errors)
        within += error <= 0.15 ? 1 : 0;
    std::fprintf(stderr, "%zu of %zu estimates within 15 %%\n", within, errors.size());
    std::printf("estimate_error_p90: %.3f\n", errors[std::min(at, errors.size() - 1)]);

    // The search: whole-clip SSIM (ffmpeg's filter over every frame) against the level.
    std::fprintf(stderr, "%-28s %-18s %4s %8s %8s\n", "clip", "look", "crf", "samples", "whole");
    // SSIM does not exceed 1, so the first margin measured against a level above zero replaces
    // this start value.
    double worst_margin = 1.0;
    for (int i = 4; i < argc; ++i) {
        const std::string clip = argv[i];
        const double seconds = clip_seconds(app, clip);
        for (const auto& level : engine::look_levels) {
            auto request = request_for(clip, work / "look_same.mp4", seconds, 65);
            // Replaces the quality goal that request_for put in; the 65 passed there plays no part
            // in this search.
            request.goal = engine::SameLookGoal{level.min_ssim};
            std::filesystem::remove(request.output_path);
            // Keeps the latest message whole, because the table below takes the crf and the
            // samples' SSIM from it. Here done must be the status of the very last message,
            // whereas run_job accepts it at any point.
            engine::CompressProgress last;
            const engine::ProgressSink sink = [&](const engine::CompressProgress& message) {
                last = message;
                return true;
            };
            if (!engine::compress_same_look(app, state.open_job(), sink, request,
                                            std::get<engine::SameLookGoal>(request.goal)) ||
                last.status != engine::JobStatus::done)
                fail("the same-look job failed on " + clip);
            // Compares the job's output with the source clip, using the system's ffmpeg and not
            // the one in TOOL_DIR. The filter's summary goes to standard error, hence the
            // redirection before grep, which keeps just the part such as "All:0.987654".
            const std::string report = [&] {
                const std::string command =
                    "/usr/bin/ffmpeg -hide_banner -nostats -i '" + request.output_path + "' -i '" +
                    clip + "' -lavfi '[0:v][1:v]ssim' -f null - 2>&1 | grep -o 'All:[0-9.]*'";
                std::string text;
                if (FILE* pipe = popen(command.c_str(), "r")) {
                    char buffer[256];
                    while (std::fgets(buffer, sizeof buffer, pipe))
                        text += buffer;
                    pclose(pipe);
                }
                return text;
            }();
            // Skips the four characters of "All:", and atof stops at the line's end. If the pipe
            // did not open or grep matched nothing, the report is empty and the SSIM counts as 0,
            // so a failed comparison shows up as a very poor margin.
            const double whole = report.size() > 4 ? std::atof(report.c_str() + 4) : 0.0;
            // Below zero means the whole clip fell short of the level asked for: 0.9765 against a
            // level of 0.98 gives -0.0035. The smallest margin over all clips and levels is the
            // one printed.
            worst_margin = std::min(worst_margin, whole - level.min_ssim);
            std::fprintf(stderr, "%-28s %-18s %4u %8.4f %8.4f\n",
                         std::filesystem::path(clip).stem().string().substr(0, 28).c_str(),
                         std::string(level.id).c_str(), last.crf.value_or(0),
                         last.sample_ssim.value_or(0.0), whole);
        }
    }
    std::printf("same_look_worst_margin: %.4f\n", worst_margin);
    return 0;
}

} // namespace

// The arguments are passed on unshifted, so both modes find their own from argv[2] onwards. With
// no mode given, the empty string matches neither and the usage line ends the program with code 1.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cost")
        return cost(argc, argv);
    if (mode == "accuracy")
        return accuracy(argc, argv);
    fail("usage: look_bench cost|accuracy ...");
}
