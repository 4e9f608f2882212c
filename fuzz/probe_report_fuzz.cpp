// ffmpeg's "-i" report as the probe reads it. The first line stands for the URL given to ffmpeg.
#include "common/utf8.hpp"
#include "engine/report/probe.hpp"
#include "engine/report/report_structure.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace clipsqueeze;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t feed = bytes.find('\n');
    const std::string_view url = feed == std::string_view::npos ? "" : bytes.substr(0, feed);
    const std::string report = decode_utf8_lossy(bytes);

    const std::string_view own = engine::report_after_input_line(report, url);
    // What follows the input line is a tail of the report.
    if (own.size() > report.size() || report.substr(report.size() - own.size()) != own)
        std::abort();
    for (const std::string_view text : {std::string_view(report), own}) {
        (void)engine::parse_duration(text);
        if (const auto stream = engine::parse_video_stream(text)) {
            // Sizes are read only from words above 100 on both sides, or not at all.
            if ((stream->width == 0) != (stream->height == 0))
                std::abort();
        }
        for (const std::string_view line : engine::report_own_lines(text)) {
            if (line != trim_unicode(line))
                std::abort();
        }
    }
    return 0;
}
