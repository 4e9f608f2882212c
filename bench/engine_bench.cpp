// Times compress_video and probe_video against the same ffmpeg started directly, in back-to-back
// pairs whose order alternates, and prints the median of the pairs' ratios: drift in the load of
// a shared machine then hits both sides of a ratio alike.
// Usage: engine_bench TOOL_DIR JOB_CLIP JOB_SECONDS PROBE_CLIP WORK_DIR [JOB_RUNS] [PROBE_RUNS]
#include "engine/compress_job.hpp"
#include "engine/job_registry.hpp"
#include "engine/probe.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

double median_ratio(const std::vector<double>& engine, const std::vector<double>& direct) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < engine.size() && i < direct.size(); ++i)
        ratios.push_back(engine[i] / direct[i]);
    return median(ratios);
}

// ffmpeg with its standard streams on /dev/null: the bare cost of the tool itself.
void run_direct(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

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

    clipsqueeze::AppContext app;
    app.executable_dir = [tool_dir]() -> std::expected<std::filesystem::path, std::string> {
        return tool_dir;
    };
    const std::string program = (tool_dir / "ffmpeg").string();

    clipsqueeze::engine::CompressRequest request;
    request.input_path = job_clip;
    request.output_path = (work_dir / "bench_compressed.mp4").string();
    request.quality = 65;
    request.resolution = "original";
    request.preset = "veryfast";
    request.duration_secs = job_seconds;
    const auto args = clipsqueeze::engine::compress_arguments(request);

    clipsqueeze::engine::CompressProcess state;
    std::size_t messages = 0;
    const clipsqueeze::MessageSink sink = [&](std::string json) {
        messages += json.empty() ? 0 : 1;
        return true;
    };
    const auto job_through_engine = [&] {
        if (!clipsqueeze::engine::compress_video(app, state, sink, request)) {
            std::fprintf(stderr, "compress_video failed\n");
            std::exit(1);
        }
    };
    const auto job_direct = [&] { run_direct(program, args); };

    // One untimed run of each warms the page cache and the dynamic loader.
    job_through_engine();
    job_direct();
    std::vector<double> engine_times;
    std::vector<double> direct_times;
    for (int i = 0; i < job_runs; ++i) {
        if (i % 2 == 0) {
            engine_times.push_back(seconds(job_through_engine));
            direct_times.push_back(seconds(job_direct));
        } else {
            direct_times.push_back(seconds(job_direct));
            engine_times.push_back(seconds(job_through_engine));
        }
    }
    std::fprintf(stderr,
                 "job: %d runs each, median %.3f s through the engine, %.3f s direct, "
                 "%zu messages\n",
                 job_runs, median(engine_times), median(direct_times), messages);

    const auto probe_through_engine = [&] {
        if (!clipsqueeze::engine::probe_video(app, probe_clip)) {
            std::fprintf(stderr, "probe_video failed\n");
            std::exit(1);
        }
    };
    const std::vector<std::string> probe_args{"-i", probe_clip};
    const auto probe_direct = [&] { run_direct(program, probe_args); };
    probe_through_engine();
    probe_direct();
    std::vector<double> probe_engine;
    std::vector<double> probe_bare;
    for (int i = 0; i < probe_runs; ++i) {
        if (i % 2 == 0) {
            probe_engine.push_back(seconds(probe_through_engine));
            probe_bare.push_back(seconds(probe_direct));
        } else {
            probe_bare.push_back(seconds(probe_direct));
            probe_engine.push_back(seconds(probe_through_engine));
        }
    }
    std::fprintf(stderr, "probe: %d runs each, median %.4f s through the engine, %.4f s direct\n",
                 probe_runs, median(probe_engine), median(probe_bare));

    std::printf("job_overhead_ratio: %.3f\n", median_ratio(engine_times, direct_times));
    std::printf("probe_ratio: %.3f\n", median_ratio(probe_engine, probe_bare));
    return 0;
}
