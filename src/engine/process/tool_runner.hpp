// Runs the bundled ffmpeg as a child process: to completion with collected output, or streamed
// as an ordered sequence of events with a handle that can kill it.
// Threading: a ToolEventStream is read by one thread; its ChildHandle may be killed from another.
#pragma once

#include "common/app_context.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace clipsqueeze::engine {

// A prepared, not yet started invocation: nothing but the program and its arguments.
struct EncoderCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    // Killed when this program ends, however it ends (a crash too): for short runs whose result
    // only this program wants, such as the probe. A compression is left to finish its file.
    // On POSIX the thread that starts such a child must outlive it, as run_collected's does.
    bool ends_with_program = false;
    // Runs below this program's priority: work nobody waits on while a file is being compressed
    // (a queue's look at the files it lists), which then takes only what the encoder leaves.
    bool background = false;
};

struct StderrLine {
    std::string bytes; // one line, without its line feed
};
struct StdoutLine {
    std::string bytes;
};
struct Failure {
    std::string text;
};
struct Exited {
    // The exit code when the child exited by itself, or 1 when this runner killed it (the same
    // code TerminateProcess gives on Windows). None when something else ended it.
    std::optional<int> code;
    // The signal that ended the child when `code` is none (POSIX only).
    std::optional<int> signal;
};

using ToolEvent = std::variant<StderrLine, StdoutLine, Failure, Exited>;

// Text after "ffmpeg exited with code " for an Exited event: the code, or "signal N".
std::string describe_exit(const Exited& exited);

struct ToolOutput {
    // Every StdoutLine, each followed by one line feed, up to max_collected_bytes; the lines
    // after that are dropped, so a tool that talks without end cannot fill the memory.
    std::string stdout_bytes;
    std::string stderr_bytes;
    std::optional<int> exit_code;
    bool timed_out = false; // the time limit ended it: killed, its output cut short
};

class ChildProcess; // platform state shared by the stream and the handle

// The kill side of a started child. Movable; dropping it does not stop the process.
class ChildHandle {
public:
    explicit ChildHandle(std::shared_ptr<ChildProcess> process);
    ChildHandle(ChildHandle&&) noexcept;
    ChildHandle& operator=(ChildHandle&&) noexcept;
    ~ChildHandle();

    // Ends the process at once. A process that already ended counts as killed.
    std::expected<void, std::string> kill();

private:
    std::shared_ptr<ChildProcess> m_process;
};

// The ordered events of one child. next() blocks until the next event; nothing after the end.
class ToolEventStream {
public:
    explicit ToolEventStream(std::shared_ptr<ChildProcess> process);
    ToolEventStream(ToolEventStream&&) noexcept;
    ToolEventStream& operator=(ToolEventStream&&) noexcept;
    ~ToolEventStream();

    std::optional<ToolEvent> next();

private:
    std::shared_ptr<ChildProcess> m_process;
};

struct StreamingChild {
    ToolEventStream events;
    ChildHandle handle;
};

// ffmpeg beside the running executable ("ffmpeg.exe" on Windows); never looked up on PATH.
std::expected<EncoderCommand, std::string> ffmpeg_command(const AppContext& app,
                                                          std::vector<std::string> args);

inline constexpr std::size_t max_collected_bytes = 4 * 1024 * 1024;

// Waits for the child to end; with a time limit, kills it once the limit has passed.
std::expected<ToolOutput, std::string>
run_collected(const EncoderCommand& command,
              std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

std::expected<StreamingChild, std::string> spawn_streaming(const EncoderCommand& command);

} // namespace clipsqueeze::engine
