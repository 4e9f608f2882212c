// The few file and clock facilities the debug log needs from the operating system.
#pragma once

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze::diagnostics {

// Opens the file for appending only (created when missing, never truncated, shared with other
// programs), writes the bytes at its end and closes it. The error is the system's description.
std::expected<void, std::string> append_to_file(const std::filesystem::path& file,
                                                std::string_view bytes);

// The broken-down local time of the computer's time zone.
std::tm local_time(std::time_t when);

} // namespace clipsqueeze::diagnostics
