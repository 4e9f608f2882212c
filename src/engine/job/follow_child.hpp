// Reads one started ffmpeg of a job to its end: its progress goes out as it comes, its last word
// is kept, and an ffmpeg that falls silent for too long is ended rather than waited for forever.
// Threading: runs on the job's thread; a watchdog thread of its own lives as long as the call.
#pragma once

#include "engine/job/job_registry.hpp"
#include "engine/process/tool_runner.hpp"
#include "engine/records.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace clipsqueeze::engine {

// "ffmpeg showed no sign of progress for 60 seconds and was stopped".
std::string stalled_text(std::chrono::milliseconds limit);

// Hands each "compressing" message to `each`, and gives the run's final message: the progress
// report's "done" (only after an exit with 0) or an error, as JobReport has it, or the stall's
// text when the watchdog ended a child that said nothing for `stall_limit`.
CompressProgress follow_child(StreamingChild& child, JobTicket& job, double duration_secs,
                              const std::string& output_path, std::chrono::milliseconds stall_limit,
                              const std::function<void(CompressProgress&)>& each);

} // namespace clipsqueeze::engine
