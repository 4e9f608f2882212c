/*
 * Sets up tests that run the engine against a scripted ffmpeg, and reads back what happened.
 * FakeFfmpeg places the fake in a temp folder under the name ffmpeg_command uses, and the two then
 * work through files there: the script and marker files go in, the recorded arguments come out. A
 * script therefore has to be written before the run that plays it, and records are read after that
 * run. The other helpers start a job, keep its messages under a lock, and sort a tool's events by
 * kind.
 */
#include "engine_test_support.hpp"

#include "engine/job/compress_job.hpp"
#include "engine/job/size_job.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>
#include <variant>

namespace clipsqueeze::testing {

AppContext app_in(const std::filesystem::path& dir) {
    AppContext app;
    // Captured by copy, because the context outlives this call and a reference to the parameter
    // would dangle.
    app.executable_dir = [dir]() -> std::expected<std::filesystem::path, std::string> {
        return dir;
    };
    app.log_dir = [dir]() -> std::expected<std::filesystem::path, std::string> { return dir; };
    app.scratch_dir = dir;
    return app;
}

std::filesystem::path ffmpeg_file_name() {
    // Only the last part of the path is kept, so "folder" need not exist. Asking the engine itself
    // keeps the fake's name in step with the one it will start.
    auto command = engine::ffmpeg_command(app_in("folder"), {});
    return command->program.filename();
}

// The condition runs on the calling thread, so whatever it reads that another thread writes needs
// its own synchronization.
void wait_until(const std::function<bool()>& done) {
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The empty braces are the end iterator. A file that did not open starts at the end, hence the
    // empty result.
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(platform::path_to_utf8_lossy(entry.path().filename()));
    // A directory iterator gives no fixed order, so tests could not compare the names without
    // this.
    std::sort(names.begin(), names.end());
    return names;
}

// The context is built from the folder's path, so m_dir has to stay declared before m_app.
FakeFfmpeg::FakeFfmpeg(std::string_view script) : m_app(app_in(m_dir.path())) {
    const std::filesystem::path built = CLIPSQUEEZE_FAKE_FFMPEG;
    const std::filesystem::path placed = m_dir.path() / ffmpeg_file_name();
    std::error_code error;
    // Some systems refuse symbolic links to ordinary users, so an error here leads to a copy. The
    // copy has no error argument and throws if it fails too.
    std::filesystem::create_symlink(built, placed, error);
    if (error)
        std::filesystem::copy_file(built, placed);
    set_script(script);
}

void FakeFfmpeg::set_script(std::string_view script) const {
    // Opening truncates, so a new script replaces the old one whole. The temporary stream closes
    // at the end of the statement, which puts the script on disk before a run can start.
    std::ofstream(m_dir.path() / "fake_script.txt", std::ios::binary) << script;
}

void FakeFfmpeg::create_file(std::string_view name) const {
    // Existence is what a script's wait-file polls for, so this is how a test lets a waiting fake
    // go on.
    std::ofstream(m_dir.path() / std::string(name)) << "\n";
}

bool FakeFfmpeg::has_file(std::string_view name) const {
    return std::filesystem::exists(m_dir.path() / std::string(name));
}

std::vector<std::string> FakeFfmpeg::runs() const {
    std::ifstream file(m_dir.path() / "fake_runs.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::string finishing(std::string_view job_script) {
    // The escaped \n becomes the newline the fake prints, and the real one ends the script line.
    // The duration stands before only-with so that a probe reports it too. write-text must stay
    // after it: a probe's last argument is the finished file, which it would otherwise overwrite.
    return "err   Duration: 00:00:10.00, start: 0.000000, bitrate: 8 kb/s\\n\n"
           "only-with -progress\n"
           "write-text a finished video\n" +
           std::string(job_script);
}

std::vector<std::string> FakeFfmpeg::recorded_args() const {
    std::ifstream file(m_dir.path() / "fake_args.txt", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::string> args;
    std::size_t start = 0;
    // Each NUL closes one argument, so empty ones survive: "-i", NUL, NUL gives "-i" and "". The
    // body moves start before the next search runs.
    for (std::size_t nul = bytes.find('\0'); nul != std::string::npos;
         nul = bytes.find('\0', start)) {
        args.push_back(bytes.substr(start, nul - start));
        start = nul + 1;
    }
    return args;
}

engine::EncoderCommand FakeFfmpeg::command(std::vector<std::string> args) const {
    return *engine::ffmpeg_command(m_app, std::move(args));
}

std::vector<engine::ToolEvent> drain(engine::ToolEventStream& events) {
    std::vector<engine::ToolEvent> all;
    // This uses the stream up, and the events are moved out in arrival order.
    while (auto event = events.next())
        all.push_back(std::move(*event));
    return all;
}

// Order is kept within a kind but lost between kinds, and an event of a kind not tested for here
// is dropped.
SplitEvents split(const std::vector<engine::ToolEvent>& events) {
    SplitEvents out;
    for (const auto& event : events) {
        if (const auto* line = std::get_if<engine::StdoutLine>(&event))
            out.stdout_lines.push_back(line->bytes);
        else if (const auto* err = std::get_if<engine::StderrLine>(&event))
            out.stderr_lines.push_back(err->bytes);
        else if (const auto* failure = std::get_if<engine::Failure>(&event))
            out.failures.push_back(failure->text);
        else if (const auto* exited = std::get_if<engine::Exited>(&event))
            out.exits.push_back(*exited);
    }
    return out;
}

engine::ProgressSink MessageLog::sink(bool delivered) {
    // The sink holds a pointer to this log, so the log must outlive every copy of it. A message is
    // recorded even when the answer is false.
    return [this, delivered](const engine::CompressProgress& message) {
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
        }
        // Notifying after the lock is released lets a woken waiter take the mutex at once.
        m_changed.notify_all();
        return delivered;
    };
}

std::vector<engine::CompressProgress> MessageLog::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::size_t MessageLog::size() const {
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

void MessageLog::wait_for_count(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    // The count is checked under the lock before sleeping and after each wake, so messages that
    // came earlier count. Several may arrive before a waiter runs, hence "at least".
    m_changed.wait(lock, [&] { return m_messages.size() >= count; });
}

std::expected<void, std::string> run_job(const AppContext& app, engine::CompressProcess& state,
                                         const engine::ProgressSink& sink,
                                         const engine::JobRequest& request,
                                         const std::filesystem::path& scratch_parent) {
    if (const auto* quality = std::get_if<engine::QualityGoal>(&request.goal))
        return engine::compress_video(app, state.open_job(), sink, request, *quality);
    // Any goal other than quality is taken to be a target size, and std::get throws if it is not.
    // Only this path uses scratch_parent.
    return engine::compress_to_size(app, state.open_job(), sink, request,
                                    std::get<engine::TargetSizeGoal>(request.goal), scratch_parent);
}

std::string describe(const engine::CompressProgress& message) {
    std::ostringstream line;
    line << engine::status_name(message.status) << " " << message.progress << " " << message.speed
         << " " << message.out_time_secs;
    const auto optional = [&](const char* key, const std::optional<std::string>& text) {
        if (text)
            line << " " << key << "=" << *text;
    };
    optional("error", message.error);
    optional("output_path", message.output_path);
    optional("error_detail", message.error_detail);
    if (message.pass)
        line << " pass=" << *message.pass;
    return line.str();
}

} // namespace clipsqueeze::testing
