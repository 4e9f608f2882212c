// The page's debug log: one time-stamped line per write_log call, appended to debug.log.
// Threading: called on the main thread only; holds no state between calls.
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
