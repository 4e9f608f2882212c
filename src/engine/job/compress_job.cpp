#include "engine/job/compress_job.hpp"

#include "common/utf8.hpp"
#include "engine/job/follow_child.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/output/output_target.hpp"
#include "engine/process/local_path.hpp"
#include "engine/report/report_text.hpp"
#include "platform/paths.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace clipsqueeze::engine {

std::uint32_t crf_for_quality(std::uint32_t quality) {
    const double crf = std::round((100.0 - quality) * 33.0 / 95.0 + 18.0);
    if (crf <= 0.0)
        return 0;
    if (crf >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(crf);
}

std::vector<std::string> compress_arguments(const JobRequest& request, QualityGoal goal) {
    return compress_arguments_at_crf(request, crf_for_quality(goal.quality));
}

std::vector<std::string> compress_arguments_at_crf(const JobRequest& request, std::uint32_t crf) {
    std::vector<std::string> args = input_arguments(request);
    const std::vector<std::string> rest{"-c:v",
                                        "libx264",
                                        "-crf",
                                        std::to_string(crf),
                                        "-preset",
                                        request.preset,
                                        "-c:a",
                                        "aac",
                                        "-b:a",
                                        "128k",
                                        "-movflags",
                                        "+faststart",
                                        ffmpeg_file_url(request.output_path)};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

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

std::expected<void, std::string> compress_video(const AppContext& app, JobTicket job,
                                                const ProgressSink& sink, const JobRequest& request,
                                                QualityGoal goal, const FormatNote& note) {
    auto start = start_job(app, job, sink, request);
    if (!start)
        return std::unexpected(start.error());
    if (!*start)
        return {};
    const OutputFormat format = format_for_source(app, request);
    tell(note, format);
    return encode_at_crf(app, **start, job, sink, request, crf_for_quality(goal.quality), format);
}

std::expected<void, std::string> encode_at_crf(const AppContext& app, JobStart& start,
                                               JobTicket& job, const ProgressSink& sink,
                                               const JobRequest& request, std::uint32_t crf,
                                               const OutputFormat& format) {
    const OutputPlan& plan = start.output;
    JobRequest run = request;
    const std::u8string write_to = plan.write_to.u8string();
    run.output_path.assign(write_to.begin(), write_to.end());
    EncoderCommand command = start.ffmpeg;
    command.args = with_output_format(compress_arguments_at_crf(run, crf), format);
    auto started = spawn_streaming(command);
    if (!started)
        return std::unexpected("Failed to spawn ffmpeg: " + started.error());
    // A cancel that came while ffmpeg was starting has killed it here; its end reads as usual.
    job.register_child(std::move(started->handle));

    CompressProgress last =
        follow_child(*started, job, request.duration_secs, request.output_path, app.job_stall_limit,
                     [&](CompressProgress& message) { send_message(sink, message); });
    if (last.status == JobStatus::done)
        last = finish_output(app, request.output_path, plan, std::move(last));
    else
        note_kept_output(last, plan, job.abandoned());
    send_message(sink, last);
    return {};
}

} // namespace clipsqueeze::engine
