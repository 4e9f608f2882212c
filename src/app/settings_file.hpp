// The settings file, settings.json in the application's settings folder: read, written whole
// and removed. A write goes to a new file of its own beside it (a name no other writer, in this
// program or another, can have), is put on the disk, and is renamed over the old file: a write
// cut off at any point leaves the old file whole, and of two programs writing at once the last
// rename wins with a whole file.
// Threading: plain functions, safe from any thread.
#pragma once

#include "app/settings_record.hpp"
#include "common/app_context.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze::app {

inline constexpr std::string_view settings_file_name = "settings.json";

// Where the settings file is; why there is none (no settings folder).
std::expected<std::filesystem::path, std::string> settings_path(const AppContext& app);

// What the file holds: a missing, empty, unreadable or broken file, or any broken key, is the
// defaults for what is broken, and each problem one "[settings] ..." line in the debug log.
StoredSettings load_settings(const AppContext& app);

// The page's settings written whole, keeping the keys of a newer program that the file has.
std::expected<void, std::string> save_settings(const AppContext& app,
                                               const StoredSettings& from_page);

// The file gone (nothing when there was none): every setting is its default again.
std::expected<void, std::string> remove_settings(const AppContext& app);

// The two steps of a write, apart so that a test can stop between them as a crash would:
// `text` in a new file beside `file`, on the disk (its path returned); then that file renamed
// over `file`.
std::expected<std::filesystem::path, std::string> write_aside(const std::filesystem::path& file,
                                                              std::string_view text);
std::expected<void, std::string> put_in_place(const std::filesystem::path& aside,
                                              const std::filesystem::path& file);

} // namespace clipsqueeze::app
