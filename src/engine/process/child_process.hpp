// The platform back end behind the tool runner: one file per platform defines ChildProcess.
// Threading: next_event() is called by the stream's one reader; kill_child() from any thread.
#pragma once

#include "engine/process/tool_runner.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

// A Failure's text on every platform; the system's description of the cause follows it.
inline constexpr std::string_view output_read_failed = "Reading ffmpeg's output failed: ";
inline constexpr std::string_view wait_failed = "Waiting for ffmpeg failed: ";
// How far below this program a background child runs on POSIX: a tenth of the processor's share
// against an encoder, and what the encoder leaves idle.
inline constexpr int background_niceness = 10;

// Starts the program with the arguments as they are (no shell), all three standard streams
// piped, no console window; the error is the platform's description of the failure.
std::expected<std::shared_ptr<ChildProcess>, std::string>
start_child(const EncoderCommand& command);

// Blocks for the next event; none once the stream has ended (after Exited or the final Failure).
std::optional<ToolEvent> next_event(ChildProcess& child);

// Ends the process at once; success when it had already ended.
std::expected<void, std::string> kill_child(ChildProcess& child);

} // namespace clipsqueeze::engine
