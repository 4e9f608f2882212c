#include "engine/report/progress_reader.hpp"

#include "common/utf8.hpp"
#include "engine/report/report_text.hpp"

#include <utility>

namespace clipsqueeze::engine {

ProgressReader::ProgressReader(double duration_secs, std::string output_path)
    : m_duration(duration_secs), m_output_path(std::move(output_path)) {}

// A progress block on standard output reads
//   frame=250
//   out_time_us=10000000
//   speed=4.02x
//   progress=continue
// and ends with "progress=end" when ffmpeg has written the whole output.
void ProgressReader::feed(std::string_view bytes, std::vector<CompressProgress>& out) {
    const std::string text = decode_utf8_lossy(bytes);
    for_each_report_line(text, [&](std::string_view line) {
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return;
        const std::string_view key = trim_unicode(line.substr(0, equals));
        const std::string_view value = trim_unicode(line.substr(equals + 1));
        if (key == "out_time_us") {
            // "N/A" before the first frame keeps the last position.
            if (const auto micros = parse_decimal_float(value))
                m_position = *micros / 1000000.0;
        } else if (key == "speed") {
            m_speed.assign(value);
        } else if (key == "progress") {
            CompressProgress message;
            message.speed = m_speed;
            message.out_time_secs = m_position;
            if (value == "end") {
                message.status = JobStatus::done;
                message.progress = 1.0;
                message.output_path = m_output_path;
            } else {
                message.status = JobStatus::compressing;
                double fraction = 0.0;
                if (m_duration > 0.0) {
                    fraction = m_position / m_duration;
                    if (!(fraction <= 1.0)) // past the end, or not a number
                        fraction = 1.0;
                }
                message.progress = fraction;
            }
            out.push_back(std::move(message));
        }
    });
}

} // namespace clipsqueeze::engine
