#include "engine/report/absent_file.hpp"

#include "platform/paths.hpp"

#include <filesystem>
#include <string>
#include <system_error>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD

// The text with each run of U+FFFD as one: the page's JSON and this program's decoder may
// replace a bad sequence by one mark or by one a byte.
std::string runs_as_one(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        if (text.starts_with(replacement)) {
            out += replacement;
            while (text.starts_with(replacement))
                text.remove_prefix(replacement.size());
            continue;
        }
        out += text.front();
        text.remove_prefix(1);
    }
    return out;
}

bool nothing_at(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// A name in `folder` that is no valid text and reads as `wanted`.
bool holds_untextual_name(const fs::path& folder, const std::string& wanted) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path name = entries->path().filename();
        const std::string text = platform::path_to_utf8_lossy(name);
        if (platform::path_from_utf8(text) != name && runs_as_one(text) == wanted)
            return true;
    }
    return false;
}

} // namespace

bool names_file_not_text(std::string_view path) {
    if (path.find(replacement) == std::string_view::npos)
        return false;
    const fs::path whole = platform::path_from_utf8(path);
    if (!nothing_at(whole))
        return false;
    // The first part on the way that is not there is the one whose name cannot be sent.
    fs::path reached = whole.root_path();
    for (const fs::path& part : whole.relative_path()) {
        const fs::path next = reached / part;
        if (nothing_at(next)) {
            const std::string text = platform::path_to_utf8_lossy(part);
            return text.find(replacement) != std::string::npos &&
                   holds_untextual_name(reached, runs_as_one(text));
        }
        reached = next;
    }
    return false;
}

std::optional<std::string_view> why_absent(std::string_view path) {
    if (!nothing_at(platform::path_from_utf8(path)))
        return std::nullopt;
    return names_file_not_text(path) ? name_not_text : file_gone;
}

} // namespace clipsqueeze::engine
