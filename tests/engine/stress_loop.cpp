/*
 * Runs rounds of one or two jobs on their own threads while the calling thread keeps sending
 * cancels until they have all ended. The rounds share one CompressProcess, so a child left behind
 * by one would still be there for the next. Once a round is over, each job's result and messages
 * are checked for a single proper ending.
 */
#include "stress_loop.hpp"

#include "engine/job/compress_job.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/job/job_registry.hpp"
#include "engine_test_support.hpp"
#include "job_registry_test_helper.hpp"
#include "platform/paths.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace clipsqueeze::testing {

namespace {

// Members are destroyed in reverse order, so `result` must stay last: the future of std::async
// waits for its thread, which may still be using the fake and the log.
struct Job {
    std::unique_ptr<FakeFfmpeg> fake;
    std::unique_ptr<MessageLog> log;
    std::future<std::expected<void, std::string>> result;
};

Job start_job(std::string script, engine::CompressProcess& state) {
    Job job{std::make_unique<FakeFfmpeg>(script), std::make_unique<MessageLog>(), {}};
    engine::JobRequest request;
    request.input_path = platform::path_to_utf8_lossy(job.fake->dir() / "in.mp4");
    request.output_path = platform::path_to_utf8_lossy(job.fake->dir() / "out.mp4");
    request.goal = engine::QualityGoal{65};
    request.resolution = "original";
    request.preset = "veryfast";
    request.duration_secs = 1.0;
    // Without launch::async the call could be deferred; wait_for would then never report ready and
    // the cancel loop would not end. `state` is held by reference and must outlive the job.
    job.result =
        std::async(std::launch::async, [app = job.fake->app(), &state, sink = job.log->sink(),
                                        request] { return run_job(app, state, sink, request); });
    return job;
}

bool finished(const Job& job) {
    return job.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

StressOutcome run_stress_loop(std::size_t rounds) {
    // The seed is fixed, but the number of draws per round depends on timing, so runs still
    // differ.
    std::mt19937 random(12345);
    StressOutcome outcome;
    engine::CompressProcess state;
    for (std::size_t round = 0; round < rounds; ++round) {
        const unsigned kind = static_cast<unsigned>(round % 3);
        const std::string pause = "sleep " + std::to_string(random() % 4) + "\n";
        std::vector<Job> jobs;
        if (kind == 0) {
            // Only a cancel ends this one; it must be the only job so that it stays reachable.
            jobs.push_back(start_job("out progress=continue\\n\nhang\n", state));
        } else {
            // A job no cancel reached in time finishes for real: its output must then pass the
            // look at a finished file like any other.
            jobs.push_back(start_job(
                finishing("out progress=continue\\n\n" + pause + "out progress=end\\n\nexit 0\n"),
                state));
            if (kind == 2)
                jobs.push_back(start_job(pause + "exit 1\n", state));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        for (;;) {
            const bool all_done = [&] {
                for (const Job& job : jobs)
                    if (!finished(job))
                        return false;
                return true;
            }();
            if (all_done)
                break;
            // Counts cancels that succeeded, not jobs. One that fails is simply tried again on the
            // next pass.
            if (cancel_compress(state).has_value())
                ++outcome.cancelled;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
        for (Job& job : jobs) {
            ++outcome.jobs;
            // run_job must return a value even for the script that exits with 1; that failure is
            // expected in the final message only.
            bool good = job.result.get().has_value();
            // A cancel may also land before ffmpeg started; either way exactly one final
            // message, and it comes last.
            const auto messages = job.log->messages();
            std::size_t finals = 0;
            for (const auto& message : messages) {
                if (message.status != engine::JobStatus::compressing)
                    ++finals;
                if (message.status == engine::JobStatus::error &&
                    message.error != "ffmpeg exited with code 1" &&
                    message.error != engine::cancelled_before_start_text)
                    good = false;
            }
            // The count is tested first, so back() is never called on an empty list.
            if (finals != 1 || messages.back().status == engine::JobStatus::compressing)
                good = false;
            if (!good)
                ++outcome.bad_endings;
        }
    }
    // A child still held after the last round counts as one more bad ending, though it belongs to
    // no job.
    if (holds_child(state))
        ++outcome.bad_endings;
    return outcome;
}

} // namespace clipsqueeze::testing
