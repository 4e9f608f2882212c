/*
 * Wraps a child process in two movable halves, an event stream and a kill handle, that share one
 * ChildProcess. spawn_streaming makes the pair; run_collected builds on it, reading events until
 * the stream ends while an optional watchdog may kill the child from the side. Failures to start
 * come back as error text in std::expected.
 */
#include "engine/process/tool_runner.hpp"

#include "engine/process/child_process.hpp"
#include "engine/process/watchdog.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace clipsqueeze::engine {

namespace {

// Windows programs carry their suffix; the standard library's separator tells the platforms
// apart without a build switch.
constexpr bool windows_paths = std::filesystem::path::preferred_separator == '\\';
constexpr const char* ffmpeg_file_name = windows_paths ? "ffmpeg.exe" : "ffmpeg";

// Whole lines only, and none after the first that did not fit: the kept text is always a
// start of what the tool wrote.
struct Collected {
    // Never grows past max_collected_bytes, line feeds included. With 4194300 bytes held, a line
    // of 3 still fits (4194304 in all), while a line of 4 sets `full`.
    std::string bytes;
    // Stays set, so a later line that is short enough cannot slip in behind a gap.
    bool full = false;

    void add(const std::string& line) {
        if (full || bytes.size() + line.size() + 1 > max_collected_bytes) {
            full = true;
            return;
        }
        bytes += line;
        bytes += '\n';
    }
};

} // namespace

// The code wins over the signal; with neither set the text is "unknown".
std::string describe_exit(const Exited& exited) {
    if (exited.code)
        return std::to_string(*exited.code);
    if (exited.signal)
        return "signal " + std::to_string(*exited.signal);
    return "unknown";
}

ChildHandle::ChildHandle(std::shared_ptr<ChildProcess> process) : m_process(std::move(process)) {}
ChildHandle::ChildHandle(ChildHandle&&) noexcept = default;
ChildHandle& ChildHandle::operator=(ChildHandle&&) noexcept = default;
ChildHandle::~ChildHandle() = default;

// A handle that was moved from holds no process and gives an error here.
std::expected<void, std::string> ChildHandle::kill() {
    if (!m_process)
        return std::unexpected(std::string("the process handle is empty"));
    return kill_child(*m_process);
}

ToolEventStream::ToolEventStream(std::shared_ptr<ChildProcess> process)
    : m_process(std::move(process)) {}
ToolEventStream::ToolEventStream(ToolEventStream&&) noexcept = default;
ToolEventStream& ToolEventStream::operator=(ToolEventStream&&) noexcept = default;
ToolEventStream::~ToolEventStream() = default;

// None on a moved-from stream too, which a reading loop sees as the end.
std::optional<ToolEvent> ToolEventStream::next() {
    if (!m_process)
        return std::nullopt;
    return next_event(*m_process);
}

std::expected<EncoderCommand, std::string> ffmpeg_command(const AppContext& app,
                                                          std::vector<std::string> args) {
    if (!app.executable_dir)
        return std::unexpected(std::string("the executable's folder is unknown"));
    auto dir = app.executable_dir();
    if (!dir)
        return std::unexpected(dir.error());
    return EncoderCommand{*dir / ffmpeg_file_name, std::move(args)};
}

// Both halves point to the same process state, which lives until the last of them is gone.
std::expected<StreamingChild, std::string> spawn_streaming(const EncoderCommand& command) {
    auto child = start_child(command);
    if (!child)
        return std::unexpected(child.error());
    return StreamingChild{ToolEventStream(*child), ChildHandle(*child)};
}

std::expected<ToolOutput, std::string>
run_collected(const EncoderCommand& command, std::optional<std::chrono::milliseconds> time_limit) {
    auto started = spawn_streaming(command);
    if (!started)
        return std::unexpected(started.error());
    // Declared after `started`, so it is destroyed first, while the handle its callback refers to
    // still exists.
    std::optional<Watchdog> watchdog;
    if (time_limit) {
        try {
            // A child that ended meanwhile counts as killed.
            watchdog.emplace(*time_limit, [&handle = started->handle] { (void)handle.kill(); });
        } catch (const std::system_error& error) {
            (void)started->handle.kill();
            // The child is already running at this point; without the kill it would go on with no
            // limit and no reader.
            return std::unexpected(std::string("cannot start the time limit: ") + error.what());
        }
    }
    ToolOutput output;
    Collected out;
    Collected err;
    // Reads on after a time limit kill and after a collector is full, until the stream reports its
    // end. exit_code stays none if no Exited event comes or a signal ended the child.
    while (auto event = started->events.next()) {
        if (auto* line = std::get_if<StdoutLine>(&*event)) {
            out.add(line->bytes);
        } else if (auto* err_line = std::get_if<StderrLine>(&*event)) {
            err.add(err_line->bytes);
        } else if (auto* exited = std::get_if<Exited>(&*event)) {
            output.exit_code = exited->code;
        }
        // A Failure only means some output may be missing; the report is read as it stands.
    }
    // Stopped only after the last event, so the limit covers the whole reading, and timed_out
    // takes what stop() reports.
    if (watchdog)
        output.timed_out = watchdog->stop();
    output.stdout_bytes = std::move(out.bytes);
    output.stderr_bytes = std::move(err.bytes);
    return output;
}

} // namespace clipsqueeze::engine
