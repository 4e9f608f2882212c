// Paths from the page reach ffmpeg only as local files: an absolute path, handed over behind the
// "file:" protocol prefix so that ffmpeg can read it neither as another protocol ("tcp://...",
// "http://..."), nor as standard input ("-"), nor as an option. Pure.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

// Nothing for an absolute local path on this platform; otherwise why it is refused.
std::expected<void, std::string> check_local_path(std::string_view path);

// Both of a job's paths, each error naming which one is refused ("Invalid input path: ...").
std::expected<void, std::string> check_job_paths(std::string_view input_path,
                                                 std::string_view output_path);

// The same under each platform's rules, so that both can be checked anywhere. POSIX: the path
// starts with "/". Windows: a drive ("C:\" or "C:/") or a share ("\\server\share\"), but not
// the device namespaces ("\\.\", "\\?\"), which reach pipes and raw devices.
std::expected<void, std::string> check_local_path_posix(std::string_view path);
std::expected<void, std::string> check_local_path_windows(std::string_view path);

// The refusal of a pipe or device where a file is meant: ffmpeg would wait on it for ever. The
// probe, a job's input and its output say it alike.
inline constexpr std::string_view not_regular_prefix = "Not a regular file: ";

// The argument that names a checked path to ffmpeg: "file:" + path.
std::string ffmpeg_file_url(std::string_view checked_path);

// One of ffmpeg's lines as the user should read it: the "file:" prefix goes from every path it
// names ("file:/v/a.mp4: No such file or directory" reads "/v/a.mp4: ..."), at the start of the
// line or of a word, and only before the opening of an absolute path.
std::string without_file_urls(std::string_view line);

} // namespace clipsqueeze::engine
