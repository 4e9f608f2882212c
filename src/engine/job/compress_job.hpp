// A compression at a quality: its encode plan and the job.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/encode_plan.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"
#include "engine/records.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace clipsqueeze::engine {

std::uint32_t crf_for_quality(std::uint32_t quality);
// The quality job's encode: the job's plan at the quality's constant rate factor, with the
// sound at 128 kb/s. Both paths go to ffmpeg as "file:" URLs; the job checks them first.
EncodePlan quality_plan(const JobRequest& request, QualityGoal goal,
                        const OutputFormat& format = {});
// The same encode at a constant rate factor given as it is.
EncodePlan plan_at_crf(const JobRequest& request, std::uint32_t crf,
                       const OutputFormat& format = {});

// Runs the whole job; sends each message to `sink`. Fails only when the job cannot start: a path
// that is not an absolute local one, a refused output (the input itself, a folder, one that takes
// no files), or ffmpeg not found or not started. An existing output is written to a hidden
// temporary beside it and renamed over it only when ffmpeg succeeded. Blocks until ffmpeg's
// output has ended: run it on a task thread. `job` is the call's entry in the registry, opened
// when the call arrived.
// The job first looks at its source itself (the page's facts are not trusted) and adds what the
// source needs to play everywhere; `note`, when set, hears what was added and why (nothing for a
// source that needs nothing).
// A source whose look lists no video is refused with no_video_text before ffmpeg encodes.
std::expected<void, std::string> compress_video(const AppContext& app, JobTicket job,
                                                const ProgressSink& sink, const JobRequest& request,
                                                QualityGoal goal, const FormatNote& note = {});

// The quality job's one encode, at `crf`, from a start that passed the preamble: what a job that
// chose its rate factor itself runs last. Sends every message, the last one included; fails
// only when ffmpeg cannot be started (nothing sent then). An ffmpeg that failed with the
// sampled table (not cancelled, not stalled) is run once more with format.exact_instead, whose
// note `note` hears, before the job is called failed.
std::expected<void, std::string> encode_at_crf(const AppContext& app, JobStart& start,
                                               JobTicket& job, const ProgressSink& sink,
                                               const JobRequest& request, std::uint32_t crf,
                                               const OutputFormat& format,
                                               const FormatNote& note = {});

} // namespace clipsqueeze::engine
