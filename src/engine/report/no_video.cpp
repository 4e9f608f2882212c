/*
 * Recognises ffmpeg's complaint that a requested video stream is not there, by the fixed words
 * around the quoted specifier. report_says_no_video cuts a report into lines and stops at the
 * first that says_no_video accepts; names_video then judges only the text between the quotes.
 */
#include "engine/report/no_video.hpp"

#include <array>

namespace clipsqueeze::engine {

namespace {

// "0:v:0", ":v:0", "v", "0:V": the input's number (if any), then a video kind, alone or before
// its own ":".
bool names_video(std::string_view specifier) {
    // "0:v:0" loses "0" and then ":", which leaves "v:0" and passes; "0:a:0" stops at "a", and
    // "video" fails because its second character is not ":".
    while (!specifier.empty() && specifier.front() >= '0' && specifier.front() <= '9')
        specifier.remove_prefix(1);
    if (specifier.starts_with(':'))
        specifier.remove_prefix(1);
    if (specifier.empty() || (specifier.front() != 'v' && specifier.front() != 'V'))
        return false;
    return specifier.size() == 1 || specifier[1] == ':';
}

} // namespace

bool says_no_video(std::string_view line) {
    constexpr std::array<std::string_view, 2> openings{"Stream map '", "Stream specifier '"};
    constexpr std::string_view ending = "matches no streams.";
    // A component's tag may come first ("[fc#0 @ 0x55d1] Stream specifier ...").
    for (const std::string_view opening : openings) {
        const std::size_t at = line.find(opening);
        if (at == std::string_view::npos)
            continue;
        const std::string_view rest = line.substr(at + opening.size());
        const std::size_t close = rest.find('\'');
        if (close == std::string_view::npos)
            return false;
        std::string_view tail = rest.substr(close + 1);
        // Lines are cut at "\n" alone, so a "\r" may remain and would defeat the comparison with
        // the ending.
        while (!tail.empty() && (tail.back() == '\r' || tail.back() == ' '))
            tail.remove_suffix(1);
        return tail.ends_with(ending) && names_video(rest.substr(0, close));
    }
    return false;
}

bool report_says_no_video(std::string_view report) {
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        if (says_no_video(report.substr(0, end)))
            return true;
        report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    }
    return false;
}

} // namespace clipsqueeze::engine
