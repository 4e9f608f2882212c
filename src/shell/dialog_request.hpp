// The page's Open and Save dialog requests, read from its arguments, and the filter text the
// native dialogs take. Threading: pure functions.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::shell {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot: "mp4"
};

struct OpenDialogRequest {
    std::vector<FileFilter> filters;
    // Several files may be chosen; the answer is then a list of paths.
    bool multiple = false;
};

struct FolderDialogRequest {
    std::string title;
    std::string default_path; // the folder that opens first; empty: the dialog's own choice
};

struct SaveDialogRequest {
    std::string default_path; // a bare name, or a path whose folder opens first
    std::vector<FileFilter> filters;
};

// The chosen path as text, nothing when the user cancelled, or the error text.
using DialogResult = std::expected<std::optional<std::string>, std::string>;
// The chosen paths, in the order the dialog lists them; nothing when the user cancelled.
using DialogPaths = std::expected<std::optional<std::vector<std::string>>, std::string>;

inline constexpr std::string_view invalid_utf8_path = "path contains invalid UTF-8 characters";

// {"multiple":false,"filters":[{"name":"Video","extensions":["mp4",...]}]}
std::expected<OpenDialogRequest, std::string> parse_open_request(const nlohmann::json& args);
// {"defaultPath":"x_compressed.mp4","filters":[...]}
std::expected<SaveDialogRequest, std::string> parse_save_request(const nlohmann::json& args);
// {"title":"Save to folder","defaultPath":"/home/me/Videos"}, both optional.
std::expected<FolderDialogRequest, std::string> parse_folder_request(const nlohmann::json& args);

// "mp4" → "*.[mM][pP]4": GTK matches patterns by exact case, camera files are often upper case.
std::string any_case_pattern(std::string_view extension);

// The wx wildcard "Video|*.mp4;*.mkv" for the filters; an empty list allows every file.
std::string dialog_wildcard(const std::vector<FileFilter>& filters, bool fold_case);

// What the dialog gave, as the page gets it: the path's bytes must be valid UTF-8.
DialogResult dialog_path_result(std::string_view path_bytes);
// The same for each path of a choice of several: one that is not UTF-8 fails the whole choice.
DialogPaths dialog_paths_result(const std::vector<std::string>& paths_bytes);

// The path a Save answer ends as: kept when its name ends in one of the filters' extensions (any
// letter case), else the first filter's first extension is appended, so that "clip" and
// "clip.mkv" become "clip.mp4" and "clip.mkv.mp4" rather than a file of another kind. A name with
// a dot inside ("trip.2024") keeps it. Without filters the path is kept.
std::string with_filter_extension(std::string_view path, const std::vector<FileFilter>& filters);

// The question asked before the Save dialog's final path replaces an existing file.
struct ReplaceQuestion {
    std::string message;  // A file named “clip.mp4” already exists. Do you want to replace it?
    std::string extended; // The file already exists in “/home/me”. Replacing it will ...
};
ReplaceQuestion replace_question(std::string_view path);

} // namespace clipsqueeze::shell
