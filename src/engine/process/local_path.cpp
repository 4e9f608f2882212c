/*
 * Refuses job paths that are not absolute local ones, words checked paths for ffmpeg's command
 * line and turns ffmpeg's lines back into plain paths. The checks look at the text alone and never
 * touch the file system. ffmpeg_file_url does no checking of its own, so check_job_paths or
 * check_local_path has to pass first.
 */
#include "engine/process/local_path.hpp"

#include "common/ascii.hpp"

#include <filesystem>

namespace clipsqueeze::engine {

namespace {

bool is_separator_windows(char c) {
    return c == '\\' || c == '/';
}

// What every platform refuses before its own rules; empty when the text may go on.
std::string common_refusal(std::string_view path) {
    // Must come first: the callers read path.front() and path[0] once this returns empty.
    if (path.empty())
        return "the path is empty";
    // A C string ends at its first NUL, so the text after it would be lost on the way to the
    // system.
    if (path.find('\0') != std::string_view::npos)
        return "the path contains a NUL character";
    return {};
}

std::unexpected<std::string> not_absolute(std::string_view path) {
    return std::unexpected("not an absolute local path: \"" + std::string(path) + "\"");
}

} // namespace

std::expected<void, std::string> check_local_path_posix(std::string_view path) {
    if (std::string refusal = common_refusal(path); !refusal.empty())
        return std::unexpected(std::move(refusal));
    if (path.front() != '/')
        return not_absolute(path);
    return {};
}

std::expected<void, std::string> check_local_path_windows(std::string_view path) {
    if (std::string refusal = common_refusal(path); !refusal.empty())
        return std::unexpected(std::move(refusal));
    // "C:\v" passes; "C:v" does not, since it is relative to the drive's current folder.
    const bool drive = path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' &&
                       is_separator_windows(path[2]);
    // "\\server\share\..." with a server name, which "\\.\" and "\\?\" are not.
    const bool share = path.size() >= 5 && is_separator_windows(path[0]) &&
                       is_separator_windows(path[1]) && !is_separator_windows(path[2]) &&
                       !((path[2] == '.' || path[2] == '?') && is_separator_windows(path[3]));
    if (!drive && !share)
        return not_absolute(path);
    return {};
}

std::expected<void, std::string> check_local_path(std::string_view path) {
    // The standard library's separator tells the platform apart without a build switch.
    if constexpr (std::filesystem::path::preferred_separator == '\\')
        return check_local_path_windows(path);
    else
        return check_local_path_posix(path);
}

std::expected<void, std::string> check_job_paths(std::string_view input_path,
                                                 std::string_view output_path) {
    // The input goes first, so when both are refused the error names only the input.
    if (auto checked = check_local_path(input_path); !checked)
        return std::unexpected("Invalid input path: " + checked.error());
    if (auto checked = check_local_path(output_path); !checked)
        return std::unexpected("Invalid output path: " + checked.error());
    return {};
}

std::string ffmpeg_file_url(std::string_view checked_path) {
    return "file:" + std::string(checked_path);
}

std::string without_file_urls(std::string_view line) {
    constexpr std::string_view prefix = "file:";
    std::string text;
    text.reserve(line.size());
    std::size_t at = 0;
    while (at < line.size()) {
        // Looks back in `line`, not in `text`, so "profile:/v" keeps its "file:" because an "o"
        // stands before it.
        const bool word_start =
            at == 0 || line[at - 1] == ' ' || line[at - 1] == '\'' || line[at - 1] == '"';
        const std::string_view rest = line.substr(at);
        if (word_start && rest.starts_with(prefix)) {
            const std::string_view path = rest.substr(prefix.size());
            // Both platforms' openings count everywhere: "file:/v/a.mp4" and "file:C:\a.mp4" lose
            // the prefix, "file:a.mp4" keeps it.
            const bool absolute = (!path.empty() && is_separator_windows(path.front())) ||
                                  (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':');
            if (absolute) {
                // Skips the prefix without copying it. The next character follows a colon, so it
                // is no word start and gets copied.
                at += prefix.size();
                continue;
            }
        }
        text.push_back(line[at]);
        ++at;
    }
    return text;
}

} // namespace clipsqueeze::engine
