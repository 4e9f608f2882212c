// The file and folder facilities the program needs from the operating system, one
// implementation file per platform. Errors are the system's own description.
// Threading: plain functions, safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace clipsqueeze::platform {

// Opens the file for appending only (created when missing, never truncated, shared with other
// programs), writes the bytes at its end and closes it.
std::expected<void, std::string> append_to_file(const std::filesystem::path& file,
                                                std::string_view bytes);

// Nothing when a new file can be made in `folder`; else why not. Asked before ffmpeg starts so
// that a refusal can say why.
std::expected<void, std::string> check_folder_writable(const std::filesystem::path& folder);

// A file's whole content.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& file);

// Creates a fresh folder named `prefix` plus a unique ending under `parent`, accessible to this
// user only.
std::expected<std::filesystem::path, std::string>
make_private_folder(const std::filesystem::path& parent, const std::string& prefix);

// Creates an empty file that did not exist; fails (the system's "File exists") when the name is
// taken, so that two writers never share one file.
std::expected<void, std::string> create_new_file(const std::filesystem::path& file);

// Moves `from` to `to` only when `to` does not exist, in one step that no other program can come
// between. True when moved; false when `to` was taken (nothing moved).
std::expected<bool, std::string> move_if_absent(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

// Writes `bytes` into a new file (failing when the name is taken, as create_new_file) and has
// the system put them on the disk before it returns: a rename of this file afterwards never
// shows a shorter one, even after a power cut.
std::expected<void, std::string> write_new_file_synced(const std::filesystem::path& file,
                                                       std::string_view bytes);

// Renames `from` over `to` in one step (replacing a file there), so that a reader of `to` sees
// the old file or the new one, never a mix, and has the rename itself put on the disk.
std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

} // namespace clipsqueeze::platform
