// Which of ffmpeg's lines on standard error says why it failed. Pure.
#pragma once

#include <string_view>

namespace clipsqueeze::engine {

// Whether a line of ffmpeg's standard error can say why it failed ("out.mp4: Permission
// denied", "Error closing file x.mp4: No space left on device"), as opposed to its banner,
// stream listing, status line, statistics or its closing "Conversion failed!".
bool reads_as_reason(std::string_view line);

} // namespace clipsqueeze::engine
