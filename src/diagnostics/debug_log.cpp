/*
 * Appends time-stamped lines to debug.log in the folder named by the context, and tells where that
 * file is. write_log asks for the folder, creates it if needed, builds the whole line in memory
 * and then appends it; get_log_path asks the same resolver but creates nothing, so its path may
 * name a file that does not exist yet. Failures come back as text.
 */
#include "diagnostics/debug_log.hpp"

#include "diagnostics/log_text.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

#include <cstdio>
#include <system_error>

namespace clipsqueeze::diagnostics {

namespace {

constexpr const char* log_file_name = "debug.log";

} // namespace

std::string format_time_of_day(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rounds towards the past even before the epoch, so millis stays within 0 to 999; 1.2349
    // s gives 234.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto millis = duration_cast<milliseconds>(when - seconds).count();
    const std::tm local = platform::local_time(system_clock::to_time_t(seconds));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

std::expected<void, std::string> write_log(const AppContext& app, std::string_view message) {
    auto dir = app.log_dir();
    if (!dir)
        return std::unexpected(dir.error());
    std::error_code error;
    std::filesystem::create_directories(*dir, error);
    if (error)
        return std::unexpected(error.message());

    std::string line = format_time_of_day(std::chrono::system_clock::now());
    line += ' ';
    line += escape_log_message(message);
    line += '\n';
    // One write per line, so a second running copy appending to the same file never splits it.
    return platform::append_to_file(*dir / log_file_name, line);
}

std::expected<std::string, std::string> get_log_path(const AppContext& app) {
    auto dir = app.log_dir();
    if (!dir)
        return std::unexpected(dir.error());
    return platform::path_to_utf8_lossy(*dir / log_file_name);
}

} // namespace clipsqueeze::diagnostics
