/*
 * Turns the texts the page named into candidates, in the order given. Each text is checked first,
 * and one that fails becomes a refused candidate; a folder is expanded into the video files
 * directly inside it; anything else becomes one candidate as it stands. Nothing is dropped here
 * for being named twice: the identity each candidate carries lets the book do that.
 */
#include "engine/queue/queue_inputs.hpp"

#include "engine/process/local_path.hpp"
#include "engine/queue/queue_names.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

namespace {

std::string name_of(const fs::path& path) {
    return platform::path_to_utf8_lossy(path.filename());
}

// Links, "./", "//" and linked folders lead to one name; a path that cannot be resolved keeps
// its own text.
std::string identity_of(const fs::path& path, const std::string& text) {
    // weakly_canonical resolves the part of the path that exists and only normalises the rest, so
    // a file that is not there still gets an identity.
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? text : platform::path_to_utf8_lossy(canonical);
}

Candidate file_candidate(const fs::path& path, std::string text) {
    Candidate candidate{text, identity_of(path, text), name_of(path), std::nullopt};
    return candidate;
}

void add_folder(const fs::path& folder, const std::string& text, std::vector<Candidate>& out) {
    std::error_code error;
    std::vector<fs::path> files;
    fs::directory_iterator entries(folder, error);
    // A failed increment sets `error` and ends the loop, so the check after the loop covers
    // opening the folder and reading on through it.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        // Kept apart from `error`, which the loop tests: an entry that cannot be examined is
        // skipped without ending the scan.
        std::error_code status_error;
        if (!entries->is_regular_file(status_error) || !is_video_file_name(name_of(path)))
            continue;
        files.push_back(path);
    }
    // A failure halfway also discards the files found so far: the folder gives one refused row,
    // not a partial list.
    if (error) {
        out.push_back(Candidate{text, text, name_of(folder),
                                std::string(folder_unreadable_prefix) + error.message()});
        return;
    }
    // Directory order is unspecified. Names compare byte by byte, so "10.mp4" comes before "2.mp4"
    // and "B.mp4" before "a.mp4".
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return name_of(a) < name_of(b); });
    for (const fs::path& path : files)
        out.push_back(file_candidate(path, platform::path_to_utf8_lossy(path)));
}

} // namespace

std::vector<Candidate> look_at_paths(const std::vector<std::string>& paths) {
    std::vector<Candidate> out;
    for (const std::string& text : paths) {
        const fs::path path = platform::path_from_utf8(text);
        // Comes before the file system calls below, so a refused path is never looked up; its text
        // serves as its identity.
        if (auto checked = check_local_path(text); !checked) {
            out.push_back(
                Candidate{text, text, name_of(path), "Invalid input path: " + checked.error()});
            continue;
        }
        // Passed so that a failed lookup does not throw; its status is no directory, so the path
        // goes on as a file.
        std::error_code error;
        if (fs::is_directory(fs::status(path, error))) {
            add_folder(path, text, out);
            continue;
        }
        // Anything else is the probe's to refuse: a pipe or device, a file that is not there.
        out.push_back(file_candidate(path, text));
    }
    return out;
}

} // namespace clipsqueeze::engine
