// The queue's costs, each printed as "name: value":
//   overhead TOOL_DIR CLIP_DIR WORK_DIR PAIRS
//     queue_overhead_ratio: every clip of CLIP_DIR as one queue (added, probed, compressed one
//     at a time) against bare ffmpeg runs of the same arguments back to back; median of pairs
//     whose order alternates, on two processors (queue_overhead_processor_ratio: the same pairs'
//     processor time, ffmpeg's counted).
//   probe TOOL_DIR FOLDER
//     queue_probe_1000_s: the folder added and every file probed; queue_probe_pss_growth_mb: this
//     process tree's PSS once they are probed minus before the add; queue_probe_pss_peak_mb: its
//     peak meanwhile, the probes' ffmpeg children counted.
//   parallel TOOL_DIR CLIP_DIR WORK_DIR PAIRS
//     queue_two_at_once_gain: the clips compressed one at a time, over two at a time, on two
//     processors; above 1 means two at once is faster.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/queue/job_queue.hpp"
#include "engine/queue/queue_names.hpp"
#include "pair_timing.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace clipsqueeze;
using namespace clipsqueeze::bench;
namespace fs = std::filesystem;

namespace {

AppContext app_for(const fs::path& tool_dir) {
    AppContext app;
    app.executable_dir = [tool_dir]() -> std::expected<fs::path, std::string> { return tool_dir; };
    app.log_dir = app.executable_dir;
    return app;
}

std::vector<fs::path> clips_in(const fs::path& folder) {
    std::vector<fs::path> clips;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && engine::is_video_file_name(entry.path().filename().string()))
            clips.push_back(entry.path());
    std::sort(clips.begin(), clips.end());
    return clips;
}

// Waits for the queue's status to reach a condition, as the page would see it.
class Finish {
public:
    engine::QueueSink sink() {
        return [this](const engine::QueueMessage& message) {
            std::lock_guard lock(m_mutex);
            if (const auto* status = std::get_if<engine::StatusChanged>(&message))
                m_finished = status->status.state == engine::RunState::finished;
            // Many rows added at once come as one snapshot, a few as a row each.
            if (const auto* snapshot = std::get_if<engine::QueueSnapshot>(&message)) {
                m_states.clear();
                for (const engine::QueueRow& row : snapshot->rows)
                    m_states[row.id] = row.state;
            }
            if (const auto* row = std::get_if<engine::RowChanged>(&message))
                m_states[row->row.id] = row->row.state;
            if (const auto* removed = std::get_if<engine::RowRemoved>(&message))
                m_states.erase(removed->id);
            m_changed.notify_all();
        };
    }
    void wait_finished() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished; });
        m_finished = false;
    }
    void wait_probed(std::size_t rows_expected) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return m_seen >= rows_expected &&
                   std::none_of(m_states.begin(), m_states.end(), [](const auto& entry) {
                       return entry.second == engine::RowState::probing;
                   });
        });
    }
    void count_rows(std::size_t rows) {
        std::lock_guard lock(m_mutex);
        m_seen += rows;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    std::map<std::uint64_t, engine::RowState> m_states;
    std::size_t m_seen = 0;
};

engine::JobRequest request_for(const fs::path& clip, const fs::path& out_dir) {
    engine::JobRequest request;
    request.input_path = clip.string();
    request.output_path =
        (out_dir / engine::default_output_name(clip.filename().string())).string();
    request.goal = engine::QualityGoal{65};
    request.resolution = "original";
    request.preset = "veryfast";
    return request;
}

int overhead(const fs::path& tool_dir, const fs::path& clip_dir, const fs::path& work, int pairs) {
    keep_to_two_processors();
    const auto clips = clips_in(clip_dir);
    const std::string program = (tool_dir / "ffmpeg").string();
    const AppContext app = app_for(tool_dir);
    engine::JobQueue queue(engine::QueueParts{.app = app,
                                              .jobs = {},
                                              .outputs = {},
                                              .hooks = {},
                                              .work = engine::real_queue_work(app, {})});
    Finish finish;
    queue.watch(finish.sink());
    int run = 0;
    const auto through_queue = [&] {
        const fs::path out = work / ("queue-" + std::to_string(run++));
        fs::create_directories(out);
        std::vector<std::string> paths;
        for (const fs::path& clip : clips)
            paths.push_back(clip.string());
        if (!queue.add(paths)) {
            std::fprintf(stderr, "queue_add failed\n");
            std::exit(1);
        }
        engine::QueueSettings settings{out.string(), engine::QueueMode::quality, 65, 0, "original",
                                       "veryfast"};
        // Started as soon as it is asked, as the page may: the run waits for each probe.
        if (auto started = queue.start(settings, work); !started) {
            std::fprintf(stderr, "queue_start failed: %s\n", started.error().c_str());
            std::exit(1);
        }
        finish.wait_finished();
        fs::remove_all(out);
    };
    const auto direct = [&] {
        const fs::path out = work / "direct";
        fs::create_directories(out);
        for (const fs::path& clip : clips)
            run_direct(program, engine::encode_arguments(engine::quality_plan(
                                    request_for(clip, out), engine::QualityGoal{65})));
        fs::remove_all(out);
    };
    std::vector<double> queue_times;
    std::vector<double> direct_times;
    ProcessorTimes processor;
    time_pairs(pairs, through_queue, direct, queue_times, direct_times, &processor);
    std::fprintf(stderr, "queue of %zu clips: median %.2f s as a queue, %.2f s direct\n",
                 clips.size(), median(queue_times), median(direct_times));
    std::printf("queue_overhead_ratio: %.3f\n", median_ratio(queue_times, direct_times));
    std::printf("queue_overhead_processor_ratio: %.3f\n",
                median_ratio(processor.ours, processor.direct));
    return 0;
}

// PSS of this process and its children now, in kB, from /proc.
long tree_pss_kb() {
    long total = 0;
    const auto add = [&total](const fs::path& rollup) {
        std::ifstream in(rollup);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Pss:", 0) == 0)
                total += std::stol(line.substr(4));
    };
    add("/proc/self/smaps_rollup");
    // A child belongs to the thread that started it: every thread's list counts.
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (long pid = 0; children >> pid;)
            add("/proc/" + std::to_string(pid) + "/smaps_rollup");
    }
    return total;
}

int probe_folder(const fs::path& tool_dir, const fs::path& folder) {
    const AppContext app = app_for(tool_dir);
    engine::JobQueue queue(engine::QueueParts{.app = app,
                                              .jobs = {},
                                              .outputs = {},
                                              .hooks = {},
                                              .work = engine::real_queue_work(app, {})});
    Finish finish;
    queue.watch(finish.sink());
    const long before = tree_pss_kb();
    std::atomic<long> peak = before;
    std::uint32_t rows = 0;
    const double took = seconds([&] {
        const auto added = queue.add({folder.string()});
        if (!added) {
            std::fprintf(stderr, "queue_add failed\n");
            std::exit(1);
        }
        rows = *added;
        finish.count_rows(rows);
        // The peak while the probes run, their ffmpeg children counted.
        std::atomic<bool> probed = false;
        std::thread sampler([&] {
            while (!probed) {
                peak = std::max(peak.load(), tree_pss_kb());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        finish.wait_probed(rows);
        probed = true;
        sampler.join();
    });
    // What stays once the probes are done: the rows and the facts kept.
    const long after = tree_pss_kb();
    std::fprintf(stderr, "%u files listed and probed in %.2f s\n", rows, took);
    std::printf("queue_probe_1000_s: %.2f\n", took);
    std::printf("queue_probe_pss_growth_mb: %.1f\n", static_cast<double>(after - before) / 1024.0);
    std::printf("queue_probe_pss_peak_mb: %.1f\n",
                static_cast<double>(std::max(peak.load(), after) - before) / 1024.0);
    return 0;
}

int parallel(const fs::path& tool_dir, const fs::path& clip_dir, const fs::path& work, int pairs) {
    keep_to_two_processors();
    const auto clips = clips_in(clip_dir);
    const AppContext app = app_for(tool_dir);
    engine::CompressProcess registry;
    const engine::ProgressSink quiet = [](const engine::CompressProgress&) { return true; };
    const auto compress = [&](const fs::path& clip, const fs::path& out) {
        engine::JobRequest request = request_for(clip, out);
        (void)engine::compress_video(app, registry.open_job(), quiet, request,
                                     engine::QualityGoal{65});
    };
    const auto one_at_a_time = [&] {
        const fs::path out = work / "one";
        fs::create_directories(out);
        for (const fs::path& clip : clips)
            compress(clip, out);
        fs::remove_all(out);
    };
    const auto two_at_once = [&] {
        const fs::path out = work / "two";
        fs::create_directories(out);
        std::thread second([&] {
            for (std::size_t i = 1; i < clips.size(); i += 2)
                compress(clips[i], out);
        });
        for (std::size_t i = 0; i < clips.size(); i += 2)
            compress(clips[i], out);
        second.join();
        fs::remove_all(out);
    };
    std::vector<double> one;
    std::vector<double> two;
    time_pairs(pairs, one_at_a_time, two_at_once, one, two);
    std::fprintf(stderr, "%zu clips: median %.2f s one at a time, %.2f s two at once\n",
                 clips.size(), median(one), median(two));
    std::printf("queue_two_at_once_gain: %.3f\n", median_ratio(one, two));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "overhead" && argc >= 6)
        return overhead(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    if (mode == "probe" && argc >= 4)
        return probe_folder(argv[2], argv[3]);
    if (mode == "parallel" && argc >= 6)
        return parallel(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    std::fprintf(stderr,
                 "usage: %s overhead|parallel TOOL_DIR CLIP_DIR WORK_DIR PAIRS\n"
                 "       %s probe TOOL_DIR FOLDER\n",
                 argv[0], argv[0]);
    return 2;
}
