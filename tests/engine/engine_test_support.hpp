// Helpers for the engine tests: a temp folder with the fake ffmpeg and its script, event
// collection, and a channel that records a job's messages.
// Threading: MessageLog's sink may be called from any thread; the rest is for the test's thread.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/job_request.hpp"
#include "engine/process/tool_runner.hpp"
#include "engine/records.hpp"
#include "support/temp_dir.hpp"

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::testing {

// An application context whose executable, log and temporary folders are `dir`.
AppContext app_in(const std::filesystem::path& dir);

// The file name ffmpeg has beside the executable on this platform.
std::filesystem::path ffmpeg_file_name();

// Polls until `done` holds; the test's timeout ends a wait that never does.
void wait_until(const std::function<bool()>& done);

// A file's bytes (empty when it cannot be read), and a folder's names, sorted, as UTF-8.
std::string file_bytes(const std::filesystem::path& file);
std::vector<std::string> names_in(const std::filesystem::path& folder);

// A temp folder holding the fake ffmpeg (as ffmpeg_command names it) and the script it plays.
class FakeFfmpeg {
public:
    explicit FakeFfmpeg(std::string_view script = "");

    const std::filesystem::path& dir() const { return m_dir.path(); }
    const AppContext& app() const { return m_app; }
    void set_script(std::string_view script) const;
    void create_file(std::string_view name) const;
    bool has_file(std::string_view name) const;
    // The arguments of the fake's last run, as it received them.
    std::vector<std::string> recorded_args() const;
    // Every run's arguments joined by spaces, one line per run, the first run first.
    std::vector<std::string> runs() const;
    engine::EncoderCommand command(std::vector<std::string> args = {}) const;

private:
    TempDir m_dir;
    AppContext m_app;
};

// A script for a job that finishes well: the job's own run writes the output and then plays
// `job_script`; the look at the finished file that follows (a run without "-progress", as the
// probe runs) reads a duration.
std::string finishing(std::string_view job_script);

// Every event until the stream ends.
std::vector<engine::ToolEvent> drain(engine::ToolEventStream& events);

struct SplitEvents {
    std::vector<std::string> stdout_lines;
    std::vector<std::string> stderr_lines;
    std::vector<std::string> failures;
    std::vector<engine::Exited> exits;
};
SplitEvents split(const std::vector<engine::ToolEvent>& events);

// A job's sink as the page's channel would be: every message, in arrival order.
class MessageLog {
public:
    // `delivered` is what the sink answers (false plays a channel that is gone).
    engine::ProgressSink sink(bool delivered = true);
    std::vector<engine::CompressProgress> messages() const;
    std::size_t size() const;
    void wait_for_count(std::size_t count) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<engine::CompressProgress> m_messages;
};

// A job run with its registry entry opened now, as the dispatcher opens one when a call
// arrives; the goal is the request's.
std::expected<void, std::string> run_job(const AppContext& app, engine::CompressProcess& state,
                                         const engine::ProgressSink& sink,
                                         const engine::JobRequest& request,
                                         const std::filesystem::path& scratch_parent = {});

// One message on one line, for a failed expectation's output.
std::string describe(const engine::CompressProgress& message);

} // namespace clipsqueeze::testing
