// Times compress_video and probe_video against the same ffmpeg started directly, in back-to-back
// pairs whose order alternates, and prints the median of the pairs' ratios: drift in the load of
// a shared machine then hits both sides of a ratio alike. The job's clip is probed first, as the
// page does, so the job's own look at its source finds that probe and starts no ffmpeg; what
// the job adds is its progress reading, its temporary file and the look at what it wrote.
// Usage: engine_bench TOOL_DIR JOB_CLIP JOB_SECONDS PROBE_CLIP WORK_DIR [JOB_RUNS] [PROBE_RUNS]
#include "engine/job/compress_job.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/report/probe.hpp"
#include "pair_timing.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace clipsqueeze::bench;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s TOOL_DIR JOB_CLIP JOB_SECONDS PROBE_CLIP WORK_DIR "
                     "[JOB_RUNS] [PROBE_RUNS]\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path tool_dir = argv[1];
    const std::string job_clip = argv[2];
    const double job_seconds = std::atof(argv[3]);
    const std::string probe_clip = argv[4];
    const std::filesystem::path work_dir = argv[5];
    const int job_runs = argc > 6 ? std::atoi(argv[6]) : 5;
    const int probe_runs = argc > 7 ? std::atoi(argv[7]) : 30;

    keep_to_two_processors();
    clipsqueeze::AppContext app;
    app.executable_dir = [tool_dir]() -> std::expected<std::filesystem::path, std::string> {
        return tool_dir;
    };
    const std::string program = (tool_dir / "ffmpeg").string();

    clipsqueeze::engine::JobRequest request;
    request.input_path = job_clip;
    request.output_path = (work_dir / "bench_compressed.mp4").string();
    request.goal = clipsqueeze::engine::QualityGoal{65};
    request.resolution = "original";
    request.preset = "veryfast";
    request.duration_secs = job_seconds;
    const auto args = clipsqueeze::engine::encode_arguments(
        clipsqueeze::engine::quality_plan(request, clipsqueeze::engine::QualityGoal{65}));

    clipsqueeze::engine::CompressProcess state;
    std::size_t messages = 0;
    const clipsqueeze::engine::ProgressSink sink =
        [&](const clipsqueeze::engine::CompressProgress&) {
            ++messages;
            return true;
        };
    const auto job_through_engine = [&] {
        if (!clipsqueeze::engine::compress_video(app, state.open_job(), sink, request,
                                                 clipsqueeze::engine::QualityGoal{65})) {
            std::fprintf(stderr, "compress_video failed\n");
            std::exit(1);
        }
    };
    const auto job_direct = [&] { run_direct(program, args); };
    if (!clipsqueeze::engine::probe_video(app, job_clip)) {
        std::fprintf(stderr, "probe_video failed on %s\n", job_clip.c_str());
        return 1;
    }

    std::vector<double> engine_times;
    std::vector<double> direct_times;
    ProcessorTimes job_processor;
    time_pairs(job_runs, job_through_engine, job_direct, engine_times, direct_times,
               &job_processor);
    const auto [low, high] = ratio_quartiles(engine_times, direct_times);
    std::fprintf(stderr,
                 "job: %d runs each, median %.3f s through the engine, %.3f s direct, "
                 "%zu messages; pair ratios' quartiles %.3f %.3f\n",
                 job_runs, median(engine_times), median(direct_times), messages, low, high);

    const auto probe_through_engine = [&] {
        if (!clipsqueeze::engine::probe_video(app, probe_clip)) {
            std::fprintf(stderr, "probe_video failed\n");
            std::exit(1);
        }
    };
    const std::vector<std::string> probe_args{"-i", probe_clip};
    const auto probe_direct = [&] { run_direct(program, probe_args); };
    std::vector<double> probe_engine;
    std::vector<double> probe_bare;
    time_pairs(probe_runs, probe_through_engine, probe_direct, probe_engine, probe_bare);
    std::fprintf(stderr, "probe: %d runs each, median %.4f s through the engine, %.4f s direct\n",
                 probe_runs, median(probe_engine), median(probe_bare));

    std::printf("job_overhead_ratio: %.3f\n", median_ratio(engine_times, direct_times));
    std::printf("job_overhead_processor_ratio: %.3f\n",
                median_ratio(job_processor.ours, job_processor.direct));
    std::printf("probe_ratio: %.3f\n", median_ratio(probe_engine, probe_bare));
    return 0;
}
