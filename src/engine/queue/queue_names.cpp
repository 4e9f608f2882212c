#include "engine/queue/queue_names.hpp"

#include "common/ascii.hpp"
#include "common/utf8.hpp"

#include <algorithm>

namespace clipsqueeze::engine {

namespace {

std::string fitted(std::string_view stem, std::string_view ending) {
    const std::size_t room = max_name_bytes > ending.size() ? max_name_bytes - ending.size() : 0;
    std::string name(stem.substr(0, utf8_cut_point(stem, room)));
    name += ending;
    return name;
}

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

} // namespace

std::string default_output_name(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot + 1 < file_name.size();
    return fitted(has_extension ? file_name.substr(0, dot) : file_name, output_suffix);
}

std::string numbered_name(std::string_view name, std::uint32_t number) {
    if (number <= 1)
        return std::string(name);
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    return fitted(stem, " (" + std::to_string(number) + ")" + std::string(extension));
}

std::optional<std::string> first_free_name(std::string_view name,
                                           const std::function<bool(const std::string&)>& taken,
                                           std::uint32_t attempts) {
    for (std::uint32_t number = 1; number <= attempts; ++number) {
        std::string candidate = numbered_name(name, number);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool is_video_file_name(std::string_view file_name) {
    if (file_name.empty() || file_name.front() == '.')
        return false;
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = file_name.substr(dot + 1);
    return std::any_of(video_extensions.begin(), video_extensions.end(),
                       [&](std::string_view known) { return same_letters(extension, known); });
}

} // namespace clipsqueeze::engine
