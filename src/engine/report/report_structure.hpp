// The layout of ffmpeg's "-i" report, so that the probe reads only what ffmpeg itself wrote and
// never the text of a tag or a name that a file chose. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

// The lines ffmpeg wrote about the input itself, each trimmed: the entries of every "Metadata:"
// block (tag names and values, indented deeper than the block's own line) are left out.
std::vector<std::string_view> report_own_lines(std::string_view report);

// ffmpeg indents its report with spaces only: how many a line starts with.
std::size_t report_indent(std::string_view line);

// A trimmed stream line "Stream #0:1[0x2](eng): Audio: aac (LC), 48000 Hz, stereo": its number
// (1), its language ("eng", or empty), its kind ("Audio") and the text after "Audio:".
struct StreamHeader {
    std::uint32_t index = 0;
    std::string_view language;
    std::string_view kind;
    std::string_view body;
};
std::optional<StreamHeader> stream_header(std::string_view line);

// For a trimmed stream line "Stream #0:0[0x1](und): Video: h264 (High), ..." of the given kind
// ("Video"), the text after "Video:"; none for any other line.
std::optional<std::string_view> stream_line_body(std::string_view line, std::string_view kind);

// The part of the report after its "Input #0, <format>, from '<url>':" line, found by the URL
// that was passed to ffmpeg, so that a name holding line feeds cannot add lines of its own. The
// whole report when that line is not there.
std::string_view report_after_input_line(std::string_view report, std::string_view url);

} // namespace clipsqueeze::engine
