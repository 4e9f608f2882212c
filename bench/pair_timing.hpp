// Stopwatch, medians and a bare ffmpeg start for the whole-process benchmarks, which time a
// program of ours against ffmpeg in back-to-back pairs whose order alternates.
#pragma once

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

namespace clipsqueeze::bench {

inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

inline double median_ratio(const std::vector<double>& engine, const std::vector<double>& direct) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < engine.size() && i < direct.size(); ++i)
        ratios.push_back(engine[i] / direct[i]);
    return median(ratios);
}

// ffmpeg with its standard streams on /dev/null: the bare cost of the tool itself.
inline void run_direct(const std::string& program, const std::vector<std::string>& args) {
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

// Runs both `runs` times, alternating which goes first; one untimed run of each warms the page
// cache and the dynamic loader. Fills the two lists of times.
inline void time_pairs(int runs, const std::function<void()>& ours,
                       const std::function<void()>& direct, std::vector<double>& ours_times,
                       std::vector<double>& direct_times) {
    ours();
    direct();
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            ours_times.push_back(seconds(ours));
            direct_times.push_back(seconds(direct));
        } else {
            direct_times.push_back(seconds(direct));
            ours_times.push_back(seconds(ours));
        }
    }
}

} // namespace clipsqueeze::bench
