/*
 * Runs a job in two stages: rounds of sample encodes feed a LookSearch until it asks for nothing
 * more, then the whole clip is encoded at its choice. Each round is one ffmpeg run in measure_at,
 * whose figures go back to the search in the order the rate factors were asked. Failures up to the
 * first searching message are returned to the caller; after it they go to the sink and the
 * function returns success.
 */
#include "engine/sample/same_look_job.hpp"

#include "engine/job/compress_job.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/report/no_video.hpp"
#include "engine/sample/look_search.hpp"
#include "engine/sample/sample_commands.hpp"
#include "engine/sample/sample_plan.hpp"
#include "engine/sample/sample_run.hpp"
#include "engine/sample/sample_source.hpp"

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

// One round: the samples at each of `crfs`, the encoders' SSIM of them, in the same order. An
// error text when ffmpeg did not give them; none when the job was cancelled meanwhile.
std::expected<std::optional<std::vector<double>>, std::string>
measure_at(const JobStart& start, JobTicket& job, const JobRequest& request,
           const OutputFormat& format, const std::vector<Stretch>& stretches,
           const std::vector<std::uint32_t>& crfs) {
    // One plan per rate factor, in the order of crfs: the figures are matched to them by position
    // alone.
    std::vector<EncodePlan> jobs;
    for (const std::uint32_t crf : crfs)
        jobs.push_back(plan_at_crf(request, crf, format));
    // A copy, because the run consumes its command and the next round needs the same one again.
    EncoderCommand command = start.ffmpeg;
    command.args = search_arguments(jobs, stretches);
    auto outcome = run_sampling(std::move(command), job.child_stop());
    if (!outcome)
        return std::unexpected(outcome.error());
    // Tested before the outcome is judged: an ffmpeg ended by a cancel would otherwise be reported
    // as a failed measurement.
    if (outcome->stopped || job.cancelled())
        return std::optional<std::vector<double>>();
    // Comes before the general failure test so that the caller gets exactly this text, which it
    // compares to leave out its own prefix.
    if (failed_for_no_video(*outcome))
        return std::unexpected(std::string(no_video_text));
    if (auto failed = sampling_failure(*outcome))
        return std::unexpected(*failed);
    const auto figures = parse_encoder_ssims(outcome->report);
    std::vector<double> ssims;
    for (const auto& figure : figures)
        if (figure)
            ssims.push_back(*figure);
    // Both counts matter: an encoder without a figure is in figures but not in ssims. With 2
    // figures for rate factors 23, 30 and 37 the round fails, since a shifted figure would be
    // recorded at the wrong one.
    if (figures.size() != crfs.size() || ssims.size() != crfs.size())
        return std::unexpected("ffmpeg gave " + std::to_string(ssims.size()) + " of " +
                               std::to_string(crfs.size()) + " SSIM figures");
    return std::optional<std::vector<double>>(std::move(ssims));
}

} // namespace

std::expected<void, std::string> compress_same_look(const AppContext& app, JobTicket job,
                                                    const ProgressSink& sink,
                                                    const JobRequest& request, SameLookGoal goal,
                                                    const FormatNote& note) {
    auto start = start_job(app, job, sink, request);
    if (!start)
        return std::unexpected(start.error());
    // An empty start is no error: the job ends here and nothing more is sent from this function.
    if (!*start)
        return {};
    const auto stretches =
        at_keyframes_of(request.input_path, plan_samples(request.duration_secs, search_shape));
    if (stretches.empty())
        return std::unexpected(
            std::string("Cannot find the look of a clip without a playing time"));
    // Settled once and used for the samples and the final encode alike, so that what is measured
    // is encoded the same way.
    const OutputFormat format = format_for_job(app, request, note);
    if (format.no_video)
        return std::unexpected(std::string(no_video_text));

    send_message(sink, searching(0.0));
    LookSearch search(goal.min_ssim);
    // The first round asks for 23, 30 and 37. If 23 passes and 30 fails, 24 to 29 stay open and
    // the next round takes a guess and its neighbour, say 26 and 27; a pass at 26 and a fail at 27
    // leave nothing open, and the loop ends.
    for (auto crfs = search.next_round(); !crfs.empty(); crfs = search.next_round()) {
        const auto ssims = measure_at(**start, job, request, format, stretches, crfs);
        if (!ssims) {
            // A source without video is told as every other run of it tells it.
            CompressProgress failed = search_error(
                ssims.error() == no_video_text ? ssims.error()
                                               : "Could not find the look: " + ssims.error());
            drop_unfinished(failed, (*start)->output, unfinished_by(job));
            send_message(sink, failed);
            return {};
        }
        // A cancel can also arrive after the figures did; they are then dropped, and no encode
        // begins.
        if (!*ssims || job.cancelled()) {
            CompressProgress cancelled = search_error(std::string(cancelled_while_searching_text));
            drop_unfinished(cancelled, (*start)->output, unfinished_by(job));
            send_message(sink, cancelled);
            return {};
        }
        for (std::size_t i = 0; i < crfs.size(); ++i)
            search.record(crfs[i], (**ssims)[i]);
        // The share is of the most steps allowed, so three figures give 3 / 8 = 0.375, and a
        // search settled after five goes on to the encode from 0.625.
        const double done = static_cast<double>(search.steps()) / LookSearch::most_steps;
        send_message(sink, searching(std::min(done, 1.0)));
    }

    // When no rate factor reached the level this is the lowest of the range, and the encode goes
    // ahead with it. The figure is then below the level, or none if that rate factor was never
    // measured.
    const std::uint32_t crf = search.choice();
    const std::optional<double> sample_ssim = search.choice_ssim();
    // Relabels the encode's messages on a copy and adds the search's result to the done one alone.
    // It holds the sink by reference, so it must not be used after this call.
    const ProgressSink encoding = [&sink, crf, sample_ssim](const CompressProgress& message) {
        CompressProgress staged = message;
        staged.stage = JobStage::encode;
        if (staged.status == JobStatus::done) {
            staged.crf = crf;
            staged.sample_ssim = sample_ssim;
        }
        return sink ? sink(staged) : false;
    };
    auto encoded = encode_at_crf(app, **start, job, encoding, request, crf, format, note);
    // Messages have gone out by now, so the error follows them through the same wrapper, which
    // gives it the encode stage.
    if (!encoded)
        send_message(encoding, error_message(encoded.error()));
    return {};
}

} // namespace clipsqueeze::engine
