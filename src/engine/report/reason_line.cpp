#include "engine/report/reason_line.hpp"

#include <array>

namespace clipsqueeze::engine {

// ffmpeg's standard error on a full disk ends
//   Error closing file out.mp4: No space left on device
//   [libx264 @ 0x55bd] frame I:2     Avg QP:23.28  size:  2442
//   [aac @ 0x55bd] Qavg: 62831.434
//   Conversion failed!
// Lines tagged by a component ("[libx264 @ ...]") are mostly statistics, indented ones belong to
// the stream listing, and the rest of the noise is a short list of fixed openings.
bool reads_as_reason(std::string_view line) {
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '[')
        return false;
    static constexpr std::array<std::string_view, 11> noise = {
        "Conversion failed!",    "frame=",  "size=",    "video:",          "Last message",
        "ffmpeg version",        "Input #", "Output #", "Stream mapping:", "Press [q]",
        "Guessed Channel Layout"};
    for (const std::string_view opening : noise)
        if (line.starts_with(opening))
            return false;
    return true;
}

} // namespace clipsqueeze::engine
