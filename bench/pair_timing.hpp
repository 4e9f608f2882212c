// Stopwatch, medians and a bare ffmpeg start for the whole-process benchmarks, which time a
// program of ours against ffmpeg in back-to-back pairs whose order alternates.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace clipsqueeze::bench {

inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps this process and every child it starts on two processors of those it may use, as on
// the two-core machines the figures are asked for: on a bigger machine that others are busy
// on, how many processors happen to be free would move every time by more than the overhead
// being measured. Says which ones on standard error.
inline void keep_to_two_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) <= 2)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    std::string named;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && CPU_COUNT(&two) < 2; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            named += (named.empty() ? "" : " and ") + std::to_string(cpu);
        }
    }
    if (sched_setaffinity(0, sizeof two, &two) == 0)
        std::fprintf(stderr, "timing on processors %s\n", named.c_str());
}

// Processor time of this process and of every child it has waited for, user and system.
inline double processor_seconds() {
    double total = 0.0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval& t : {usage.ru_utime, usage.ru_stime})
            total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    }
    return total;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

inline std::vector<double> pair_ratios(const std::vector<double>& engine,
                                       const std::vector<double>& direct) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < engine.size() && i < direct.size(); ++i)
        ratios.push_back(engine[i] / direct[i]);
    return ratios;
}

inline double median_ratio(const std::vector<double>& engine, const std::vector<double>& direct) {
    return median(pair_ratios(engine, direct));
}

// How far the pairs agree: the first and third quartiles of their ratios.
inline std::pair<double, double> ratio_quartiles(const std::vector<double>& engine,
                                                 const std::vector<double>& direct) {
    std::vector<double> ratios = pair_ratios(engine, direct);
    std::sort(ratios.begin(), ratios.end());
    if (ratios.empty())
        return {0.0, 0.0};
    return {ratios[(ratios.size() - 1) / 4], ratios[(3 * (ratios.size() - 1)) / 4]};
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

// The processor time of each side, beside its wall time: what the machine's load moves least.
struct ProcessorTimes {
    std::vector<double> ours;
    std::vector<double> direct;
};

// Runs both `runs` times, alternating which goes first; one untimed run of each warms the page
// cache and the dynamic loader. Fills the two lists of times (and of processor times).
inline void time_pairs(int runs, const std::function<void()>& ours,
                       const std::function<void()>& direct, std::vector<double>& ours_times,
                       std::vector<double>& direct_times, ProcessorTimes* processor = nullptr) {
    ours();
    direct();
    const auto timed = [&](const std::function<void()>& work, std::vector<double>& times,
                           std::vector<double>* used) {
        const double before = processor_seconds();
        times.push_back(seconds(work));
        if (used)
            used->push_back(processor_seconds() - before);
    };
    for (int i = 0; i < runs; ++i) {
        std::vector<double>* ours_used = processor ? &processor->ours : nullptr;
        std::vector<double>* direct_used = processor ? &processor->direct : nullptr;
        if (i % 2 == 0) {
            timed(ours, ours_times, ours_used);
            timed(direct, direct_times, direct_used);
        } else {
            timed(direct, direct_times, direct_used);
            timed(ours, ours_times, ours_used);
        }
    }
}

} // namespace clipsqueeze::bench
