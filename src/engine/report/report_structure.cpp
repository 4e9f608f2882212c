#include "engine/report/report_structure.hpp"

#include "common/utf8.hpp"
#include "engine/report/report_text.hpp"

#include <string>

namespace clipsqueeze::engine {

namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Skips "<digits>" at `at`; false when there is none.
bool skip_digits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && is_ascii_digit(text[at]))
        ++at;
    return at > start;
}

// Skips an optional bracketed part "[...]" or "(...)" without the closing character inside.
void skip_optional_group(std::string_view text, std::size_t& at, char open, char close) {
    if (at >= text.size() || text[at] != open)
        return;
    const std::size_t end = text.find(close, at + 1);
    if (end != std::string_view::npos)
        at = end + 1;
}

// What ffmpeg's logger shows of a text: bytes 0x01-0x07 and 0x0E-0x1F become "?".
std::string as_logged_by_ffmpeg(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x01 && byte < 0x08) || (byte > 0x0D && byte < 0x20))
            c = '?';
    }
    return out;
}

} // namespace

// A metadata block reads
//   "  Metadata:"
//   "    title           : Duration: 10:00:00.00, Video: hevc 7680x4320"
//   "                    : a second line of the same value"
// and ends at the first line indented no deeper than "Metadata:" itself.
std::vector<std::string_view> report_own_lines(std::string_view report) {
    std::vector<std::string_view> lines;
    // A plain value with "none" as its own mark: g++'s optimiser takes an optional read in the
    // lambda for an uninitialised one.
    constexpr std::size_t outside_metadata = std::string_view::npos;
    std::size_t metadata_indent = outside_metadata;
    for_each_report_line(report, [&](std::string_view line) {
        const std::size_t indent = report_indent(line);
        if (metadata_indent != outside_metadata) {
            if (indent > metadata_indent)
                return;
            metadata_indent = outside_metadata;
        }
        const std::string_view trimmed = trim_unicode(line);
        if (trimmed == "Metadata:") {
            metadata_indent = indent;
            return;
        }
        lines.push_back(trimmed);
    });
    return lines;
}

std::size_t report_indent(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

// "Stream #<file>:<index>", then an optional "[0x1]" id and "(und)" language, then
// ": <Kind>:" where the kind is one word of letters.
std::optional<StreamHeader> stream_header(std::string_view line) {
    constexpr std::string_view label = "Stream #";
    if (!line.starts_with(label))
        return std::nullopt;
    std::size_t at = label.size();
    if (!skip_digits(line, at) || at >= line.size() || line[at] != ':')
        return std::nullopt;
    ++at;
    const std::size_t index_start = at;
    if (!skip_digits(line, at))
        return std::nullopt;
    StreamHeader header;
    std::uint64_t index = 0;
    for (const char c : line.substr(index_start, at - index_start)) {
        index = index * 10 + static_cast<std::uint64_t>(c - '0');
        if (index > 0xFFFFFFFFu)
            return std::nullopt;
    }
    header.index = static_cast<std::uint32_t>(index);
    skip_optional_group(line, at, '[', ']');
    const std::size_t language_start = at;
    skip_optional_group(line, at, '(', ')');
    if (at > language_start)
        header.language = line.substr(language_start + 1, at - language_start - 2);
    std::string_view rest = line.substr(at);
    if (!rest.starts_with(": "))
        return std::nullopt;
    rest.remove_prefix(2);
    std::size_t kind_end = 0;
    while (kind_end < rest.size() && ((rest[kind_end] >= 'A' && rest[kind_end] <= 'Z') ||
                                      (rest[kind_end] >= 'a' && rest[kind_end] <= 'z')))
        ++kind_end;
    if (kind_end == 0 || rest.substr(kind_end, 1) != ":")
        return std::nullopt;
    header.kind = rest.substr(0, kind_end);
    header.body = rest.substr(kind_end + 1);
    return header;
}

std::optional<std::string_view> stream_line_body(std::string_view line, std::string_view kind) {
    const auto header = stream_header(line);
    if (!header || header->kind != kind)
        return std::nullopt;
    return header->body;
}

std::string_view report_after_input_line(std::string_view report, std::string_view url) {
    // The report reaches the parsers as lossy UTF-8, so the name is compared in the same form.
    const std::string tail = " from '" + decode_utf8_lossy(as_logged_by_ffmpeg(url)) + "':";
    for (std::size_t at = report.find("Input #"); at != std::string_view::npos;
         at = report.find("Input #", at + 1)) {
        if (at != 0 && report[at - 1] != '\n')
            continue;
        const std::size_t name = report.find(tail, at);
        if (name == std::string_view::npos)
            return report;
        std::size_t end = name + tail.size();
        if (end < report.size() && report[end] == '\r')
            ++end;
        if (end < report.size() && report[end] != '\n')
            continue;
        return report.substr(end < report.size() ? end + 1 : end);
    }
    return report;
}

} // namespace clipsqueeze::engine
