// Reading helpers shared by the two parsers of ffmpeg's output (the probe report and the
// progress report): line cutting and the decimal number grammar.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace clipsqueeze::engine {

// Calls `visit` with each line of `text`: cut at line feeds, a carriage return just before a line
// feed dropped with it, and a last piece without a line feed counted only when it is not empty.
template <typename Visit> void for_each_report_line(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        std::size_t end = feed;
        if (end > start && text[end - 1] == '\r')
            --end;
        visit(text.substr(start, end - start));
        start = feed + 1;
    }
}

// A decimal floating-point number and nothing else: an optional sign, then digits with an
// optional point and fraction (or a point and digits), an optional exponent; or inf, infinity,
// nan in any letter case. No white space, no hexadecimal. Out-of-range values become infinity
// or zero.
std::optional<double> parse_decimal_float(std::string_view text);

} // namespace clipsqueeze::engine
