// The lines the backend writes to the debug log itself, each under a tag of its own (the page's
// entries keep theirs): what a job added for its source, and a queue's start, files and end.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/output_format.hpp"
#include "engine/queue/job_queue.hpp"

#include <string>

namespace clipsqueeze::app {

// "[output-format] " + what the job added and why.
engine::FormatNote format_note_to_log(const AppContext& app);

// "[queue-start] {...}", "[queue-file] {...}", "[queue-end] {...}": the JSON of the run's
// settings, of each file's result, and of the summary.
std::string queue_start_line(const engine::QueueSettings& settings, std::uint32_t files);
std::string queue_file_line(const engine::QueueRow& row);
std::string queue_end_line(const engine::QueueSummary& summary);

// Hooks that write those lines; `ended` is called after the end's line is written.
engine::QueueHooks queue_log_hooks(const AppContext& app,
                                   std::function<void(const engine::QueueSummary&)> ended = {});

} // namespace clipsqueeze::app
