// A compression at a quality: the ffmpeg argument list, the progress-report reader and the job.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"
#include "engine/records.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

std::uint32_t crf_for_quality(std::uint32_t quality);
// Both paths go to ffmpeg as "file:" URLs; the job checks them first.
std::vector<std::string> compress_arguments(const JobRequest& request, QualityGoal goal);
// The same list at a constant rate factor given as it is.
std::vector<std::string> compress_arguments_at_crf(const JobRequest& request, std::uint32_t crf);

// Turns ffmpeg's "-progress" key=value lines into messages. Pure; one per job.
class ProgressReader {
public:
    ProgressReader(double duration_secs, std::string output_path);

    // One StdoutLine's bytes (one or more lines); appends a message per "progress" line.
    void feed(std::string_view bytes, std::vector<CompressProgress>& out);

private:
    double m_duration;
    double m_position = 0.0;
    std::string m_speed;
    std::string m_output_path;
};

// Runs the whole job; sends each message to `sink`. Fails only when the job cannot start: a path
// that is not an absolute local one, a refused output (the input itself, a folder, one that takes
// no files), or ffmpeg not found or not started. An existing output is written to a hidden
// temporary beside it and renamed over it only when ffmpeg succeeded. Blocks until ffmpeg's
// output has ended: run it on a task thread. `job` is the call's entry in the registry, opened
// when the call arrived.
// The job first looks at its source itself (the page's facts are not trusted) and adds what the
// source needs to play everywhere; `note`, when set, hears what was added and why (nothing for a
// source that needs nothing).
std::expected<void, std::string> compress_video(const AppContext& app, JobTicket job,
                                                const ProgressSink& sink, const JobRequest& request,
                                                QualityGoal goal, const FormatNote& note = {});

// The quality job's one encode, at `crf`, from a start that passed the preamble: what a job that
// chose its rate factor itself runs last. Sends every message, the last one included; fails
// only when ffmpeg cannot be started (nothing sent then).
std::expected<void, std::string> encode_at_crf(const AppContext& app, JobStart& start,
                                               JobTicket& job, const ProgressSink& sink,
                                               const JobRequest& request, std::uint32_t crf,
                                               const OutputFormat& format);

} // namespace clipsqueeze::engine
