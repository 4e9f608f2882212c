// Files that a program keeps for itself in a folder the user may have linked elsewhere: a link
// (a reparse point on Windows) is never read through, and a new file is on the disk before its
// name is. Errors are the system's own description, or "it is a link".
// Threading: plain functions, safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze::platform {

// True when `path` itself is a link, whatever it points to (or nothing); false when it is
// anything else or missing.
bool is_link(const std::filesystem::path& path);

// The whole content of a plain file that is not a link; a link, folder or device is refused.
std::expected<std::string, std::string> read_plain_file(const std::filesystem::path& file);

// Creates `file`, which must not exist, with `bytes`, and has the system put them on the disk
// before it returns, so that a rename after it never leaves a name for bytes that were lost.
std::expected<void, std::string> write_new_file_synced(const std::filesystem::path& file,
                                                       std::string_view bytes);

// Puts the folder's names (a rename in it) on the disk; where the system has no such step
// (Windows, whose file systems log their names), nothing.
void sync_folder(const std::filesystem::path& folder);

} // namespace clipsqueeze::platform
