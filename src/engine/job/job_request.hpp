// One compression as the page asks for it, and what every job does with it before its first
// ffmpeg runs: the checks and where the output goes.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/output/output_claim.hpp"
#include "engine/output/output_target.hpp"
#include "engine/process/tool_runner.hpp"
#include "engine/records.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace clipsqueeze::engine {

// The page's quality level (10 to 100), turned into a constant rate factor.
struct QualityGoal {
    std::uint32_t quality = 0;
};
// A file of at most this many bytes, reached with two passes at a planned bitrate.
struct TargetSizeGoal {
    std::uint64_t target_bytes = 0;
};
// The smallest file whose samples still look this close to the source (an SSIM level), found
// by a search over the constant rate factor before the one encode.
struct SameLookGoal {
    double min_ssim = 0.0;
    std::string look = {}; // the level's id as the page names it ("very_close")
};
using JobGoal = std::variant<QualityGoal, TargetSizeGoal, SameLookGoal>;

struct JobRequest {
    std::string input_path;
    std::string output_path;
    JobGoal goal;
    std::string resolution; // "original" or a height in pixels
    std::string preset;
    double duration_secs = 0.0;
};

// False for a resolution text that could reach beyond the scale filter's height; every job
// refuses those before anything starts.
bool is_plain_resolution(std::string_view resolution);

// A plain height ("720"): decimal digits naming a number above 0. None for "original" and any
// other text, which the scale filter reads as an expression.
std::optional<std::uint32_t> chosen_height(std::string_view resolution);

// The output height the plan is made for: the resolution's number, or the source's height for
// "original". None for any other text, a leading zero included, which compress_to_size refuses.
std::optional<std::uint32_t> output_height(std::string_view resolution,
                                           std::uint32_t source_height);

// Who checks a request: a job, which writes its output; or a sampling run, which only reads the
// input (and a finished output, which it checks itself).
enum class RequestUse { job, sampling };

// The checks of a request before anything runs, in this order: its resolution ("Invalid
// resolution: ..."; a job aimed at a size needs a plain height), its paths ("Invalid input path:
// ...", and a job's "Invalid output path: ..."), and its input, when there is one, a regular file
// ("Not a regular file: ...": a pipe would hold ffmpeg at its first read for ever).
std::expected<void, std::string> check_request(const JobRequest& request, RequestUse use);

// ffmpeg beside the program, or why not ("Failed to find ffmpeg: ...").
std::expected<EncoderCommand, std::string> find_ffmpeg(const AppContext& app);

// Where a job stands once its preamble has passed: its claim on the output, where ffmpeg writes,
// and ffmpeg itself (its arguments still to be set). However the job ends, its unfinished output
// is removed once this goes (nothing is left to remove when the file has been placed).
struct JobStart {
    JobStart(OutputClaim claim, OutputPlan output, EncoderCommand ffmpeg);
    JobStart(JobStart&& other) noexcept;
    JobStart& operator=(JobStart&&) = delete;
    JobStart(const JobStart&) = delete;
    JobStart& operator=(const JobStart&) = delete;
    ~JobStart();

    OutputClaim claim;
    OutputPlan output;
    EncoderCommand ffmpeg;
};

// The preamble: refuses a request whose resolution or paths are not acceptable, whose output
// another job of this program is writing, or whose output may not be written (the error is the
// command's refusal), finds ffmpeg, and, when a cancel came first, sends the job's one message
// and gives none: nothing is to run.
std::expected<std::optional<JobStart>, std::string> start_job(const AppContext& app,
                                                              const JobTicket& job,
                                                              const ProgressSink& sink,
                                                              const JobRequest& request);

} // namespace clipsqueeze::engine
