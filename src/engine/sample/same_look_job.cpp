#include "engine/sample/same_look_job.hpp"

#include "engine/job/compress_job.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/sample/look_search.hpp"
#include "engine/sample/sample_commands.hpp"
#include "engine/sample/sample_plan.hpp"
#include "engine/sample/sample_run.hpp"

#include <algorithm>
#include <utility>

namespace clipsqueeze::engine {

namespace {

CompressProgress searching(double progress) {
    CompressProgress message;
    message.status = JobStatus::compressing;
    message.progress = progress;
    message.stage = JobStage::search;
    return message;
}

CompressProgress search_error(std::string text) {
    CompressProgress message = error_message(std::move(text));
    message.stage = JobStage::search;
    return message;
}

// One step: the samples at `crf`, the encoder's SSIM of them. An error text when ffmpeg did not
// give one; none when the job was cancelled meanwhile.
std::expected<std::optional<double>, std::string>
measure_at(const JobStart& start, JobTicket& job, const JobRequest& request,
           const OutputFormat& format, const std::vector<Stretch>& stretches, std::uint32_t crf) {
    const auto args =
        split_job_arguments(with_output_format(compress_arguments_at_crf(request, crf), format));
    if (!args)
        return std::unexpected(std::string("the job's arguments have no input"));
    EncoderCommand command = start.ffmpeg;
    command.args = search_arguments(*args, stretches, job_video_filters(request, format),
                                    job_video_stream(format));
    auto outcome = run_sampling(
        std::move(command),
        ChildKeeper{[&job](ChildHandle child) { return job.register_child(std::move(child)); },
                    [&job] { job.kill_child(); }});
    if (!outcome)
        return std::unexpected(outcome.error());
    if (outcome->stopped || job.cancelled())
        return std::optional<double>();
    if (auto failed = sampling_failure(*outcome))
        return std::unexpected(*failed);
    const auto ssim = parse_encoder_ssim(outcome->report);
    if (!ssim)
        return std::unexpected(std::string("ffmpeg gave no SSIM figure"));
    return std::optional<double>(*ssim);
}

} // namespace

std::expected<void, std::string> compress_same_look(const AppContext& app, JobTicket job,
                                                    const ProgressSink& sink,
                                                    const JobRequest& request, SameLookGoal goal,
                                                    const FormatNote& note) {
    auto start = start_job(app, job, sink, request);
    if (!start)
        return std::unexpected(start.error());
    if (!*start)
        return {};
    const auto stretches = plan_samples(request.duration_secs, search_shape);
    if (stretches.empty())
        return std::unexpected(
            std::string("Cannot find the look of a clip without a playing time"));
    const OutputFormat format = format_for_source(app, request);
    tell(note, format);

    send_message(sink, searching(0.0));
    LookSearch search(goal.min_ssim);
    while (const auto crf = search.next()) {
        const auto ssim = measure_at(**start, job, request, format, stretches, *crf);
        if (!ssim) {
            CompressProgress failed = search_error("Could not find the look: " + ssim.error());
            note_kept_output(failed, (*start)->output, job.abandoned());
            send_message(sink, failed);
            return {};
        }
        if (!*ssim || job.cancelled()) {
            CompressProgress cancelled = search_error(std::string(cancelled_while_searching_text));
            note_kept_output(cancelled, (*start)->output, job.abandoned());
            send_message(sink, cancelled);
            return {};
        }
        search.record(*crf, **ssim);
        const double done = static_cast<double>(search.steps()) / LookSearch::most_steps;
        send_message(sink, searching(std::min(done, 1.0)));
    }

    const std::uint32_t crf = search.choice();
    const std::optional<double> sample_ssim = search.choice_ssim();
    const ProgressSink encoding = [&sink, crf, sample_ssim](const CompressProgress& message) {
        CompressProgress staged = message;
        staged.stage = JobStage::encode;
        if (staged.status == JobStatus::done) {
            staged.crf = crf;
            staged.sample_ssim = sample_ssim;
        }
        return sink ? sink(staged) : false;
    };
    auto encoded = encode_at_crf(app, **start, job, encoding, request, crf, format);
    if (!encoded)
        send_message(encoding, error_message(encoded.error()));
    return {};
}

} // namespace clipsqueeze::engine
