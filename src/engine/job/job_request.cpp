#include "engine/job/job_request.hpp"

#include "engine/job/job_messages.hpp"
#include "engine/process/local_path.hpp"
#include "platform/paths.hpp"

#include <charconv>
#include <filesystem>
#include <utility>

namespace clipsqueeze::engine {

namespace {

// A height goes into ffmpeg's filter graph: plain text only, and for a size goal a number the
// bitrate plan can use.
bool acceptable_resolution(const JobRequest& request) {
    if (!is_plain_resolution(request.resolution))
        return false;
    return !std::holds_alternative<TargetSizeGoal>(request.goal) ||
           output_height(request.resolution, 1).has_value();
}

} // namespace

bool is_plain_resolution(std::string_view resolution) {
    // The text lands inside ffmpeg's filter graph, where ",", ";", ":", "=", quotes, brackets
    // and backslashes could add filters (some of which write files). A height needs none of them.
    for (const char c : resolution) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                             (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-' ||
                             c == '*' || c == '/' || c == '(' || c == ')' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<std::uint32_t> chosen_height(std::string_view resolution) {
    std::uint32_t height = 0;
    const char* end = resolution.data() + resolution.size();
    const auto [stop, error] = std::from_chars(resolution.data(), end, height);
    // Decimal digits only: the text goes into the scale filter, where "+", "-" or "e" would
    // read as an expression.
    if (resolution.empty() || error != std::errc() || stop != end || height == 0)
        return std::nullopt;
    return height;
}

std::optional<std::uint32_t> output_height(std::string_view resolution,
                                           std::uint32_t source_height) {
    if (resolution == "original")
        return source_height;
    // The bitrate plan takes the page's own spelling only.
    if (resolution.starts_with('0'))
        return std::nullopt;
    return chosen_height(resolution);
}

std::expected<void, std::string> check_request(const JobRequest& request, RequestUse use) {
    const bool job = use == RequestUse::job;
    if (!(job ? acceptable_resolution(request) : is_plain_resolution(request.resolution)))
        return std::unexpected("Invalid resolution: " + request.resolution);
    if (job) {
        if (auto checked = check_job_paths(request.input_path, request.output_path); !checked)
            return std::unexpected(checked.error());
    } else if (auto checked = check_local_path(request.input_path); !checked) {
        return std::unexpected("Invalid input path: " + checked.error());
    }
    // Looked at again now, not only when the page probed it: a file replaced by a pipe since
    // would hold ffmpeg at its first read for ever.
    std::error_code missing;
    const auto input_status =
        std::filesystem::status(platform::path_from_utf8(request.input_path), missing);
    if (std::filesystem::exists(input_status) && !std::filesystem::is_regular_file(input_status))
        return std::unexpected(std::string(not_regular_prefix) + request.input_path);
    return {};
}

std::expected<EncoderCommand, std::string> find_ffmpeg(const AppContext& app) {
    auto ffmpeg = ffmpeg_command(app, {});
    if (!ffmpeg)
        return std::unexpected("Failed to find ffmpeg: " + ffmpeg.error());
    return std::move(*ffmpeg);
}

std::expected<std::optional<JobStart>, std::string> start_job(const AppContext& app,
                                                              const JobTicket& job,
                                                              const ProgressSink& sink,
                                                              const JobRequest& request) {
    if (auto checked = check_request(request, RequestUse::job); !checked)
        return std::unexpected(checked.error());
    const std::filesystem::path input_path = platform::path_from_utf8(request.input_path);
    const std::filesystem::path output_path = platform::path_from_utf8(request.output_path);
    auto claim = OutputClaim::claim(output_path);
    if (!claim)
        return std::unexpected(claim.error());
    auto output = plan_output(input_path, output_path);
    if (!output)
        return std::unexpected(output.error());
    // From here the job owns a temporary file; every way out below removes it.
    std::optional<JobStart> start(std::in_place, std::move(*claim), std::move(*output),
                                  EncoderCommand{});
    auto ffmpeg = find_ffmpeg(app);
    if (!ffmpeg)
        return std::unexpected(ffmpeg.error());
    start->ffmpeg = std::move(*ffmpeg);
    if (job.cancelled()) {
        CompressProgress cancelled = error_message(std::string(cancelled_before_start_text));
        drop_unfinished(cancelled, start->output, unfinished_by(job));
        send_message(sink, cancelled);
        return std::optional<JobStart>();
    }
    return start;
}

JobStart::JobStart(OutputClaim claim, OutputPlan output, EncoderCommand ffmpeg)
    : claim(std::move(claim)), output(std::move(output)), ffmpeg(std::move(ffmpeg)) {}

JobStart::JobStart(JobStart&& other) noexcept
    : claim(std::move(other.claim)), output{std::move(other.output.output),
                                            std::exchange(other.output.write_to, {}),
                                            std::move(other.output.replaces)},
      ffmpeg(std::move(other.ffmpeg)) {}

JobStart::~JobStart() {
    if (!output.write_to.empty())
        (void)remove_unfinished(output);
}

} // namespace clipsqueeze::engine
