// The layout of ffmpeg's "-i" report, so that the probe reads only what ffmpeg itself wrote and
// never the text of a tag or a name that a file chose. Pure.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

// The lines ffmpeg wrote about the input itself, each trimmed: the entries of every "Metadata:"
// block (tag names and values, indented deeper than the block's own line) are left out.
std::vector<std::string_view> report_own_lines(std::string_view report);

// For a trimmed stream line "Stream #0:0[0x1](und): Video: h264 (High), ..." of the given kind
// ("Video"), the text after "Video:"; none for any other line.
std::optional<std::string_view> stream_line_body(std::string_view line, std::string_view kind);

// The part of the report after its "Input #0, <format>, from '<url>':" line, found by the URL
// that was passed to ffmpeg, so that a name holding line feeds cannot add lines of its own. The
// whole report when that line is not there.
std::string_view report_after_input_line(std::string_view report, std::string_view url);

} // namespace clipsqueeze::engine
