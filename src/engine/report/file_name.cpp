#include "engine/report/file_name.hpp"

#include "common/ascii.hpp"

#include <filesystem>

namespace clipsqueeze::engine {

namespace {

// The last component that is neither empty nor "."; empty text when none is left or it is "..".
std::string last_component(std::string_view rest, std::string_view separators) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string_view part = rest.substr(start, end - start);
        if (!part.empty() && part != ".")
            last = part;
        start = end + 1;
    }
    if (last == "..")
        return {};
    return std::string(last);
}

bool is_windows_separator(char c) {
    return c == '\\' || c == '/';
}

// Returns the position just past one component: its next separator, or the end.
std::size_t skip_component(std::string_view path, std::size_t pos, std::string_view separators) {
    const std::size_t end = path.find_first_of(separators, pos);
    return end == std::string_view::npos ? path.size() : end;
}

} // namespace

std::string file_name_of(std::string_view path) {
    // The standard library's separator tells the platform apart without a build switch.
    if constexpr (std::filesystem::path::preferred_separator == '\\')
        return file_name_of_windows(path);
    else
        return file_name_of_posix(path);
}

std::string file_name_of_posix(std::string_view path) {
    return last_component(path, "/");
}

std::string file_name_of_windows(std::string_view path) {
    constexpr std::string_view both = "\\/";
    // \\?\ paths are taken literally by Windows: only the backslash separates there.
    if (path.starts_with("\\\\?\\")) {
        std::size_t pos = 4;
        if (path.substr(pos).starts_with("UNC\\")) {
            pos = skip_component(path, pos + 4, "\\"); // server
            if (pos < path.size())
                pos = skip_component(path, pos + 1, "\\"); // share
        } else {
            pos = skip_component(path, pos, "\\"); // drive or volume
        }
        return last_component(path.substr(pos), "\\");
    }
    if (path.size() >= 2 && is_windows_separator(path[0]) && is_windows_separator(path[1])) {
        std::size_t pos = 2;
        if (path.size() >= 3 && path[2] == '.' &&
            (path.size() == 3 || is_windows_separator(path[3]))) {
            // \\.\device
            pos = path.size() == 3 ? 3 : skip_component(path, 4, both);
        } else {
            pos = skip_component(path, pos, both); // server
            if (pos < path.size())
                pos = skip_component(path, pos + 1, both); // share
        }
        return last_component(path.substr(pos), both);
    }
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':')
        return last_component(path.substr(2), both);
    return last_component(path, both);
}

} // namespace clipsqueeze::engine
