// The debug log: one time-stamped line per write_log call, appended to debug.log; the page's
// entries and the backend's own (a job's output format, a queue's start, files and end).
// Threading: safe from any thread (the page's calls, job and queue threads): it holds no state
// between calls, and each line is one append of its own, which no other line splits.
#pragma once

#include "common/app_context.hpp"

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace clipsqueeze::diagnostics {

// "HH:MM:SS.mmm" of a local time of day; the fraction is truncated.
std::string format_time_of_day(std::chrono::system_clock::time_point when);

std::expected<void, std::string> write_log(const AppContext& app, std::string_view message);
std::expected<std::string, std::string> get_log_path(const AppContext& app);

} // namespace clipsqueeze::diagnostics
