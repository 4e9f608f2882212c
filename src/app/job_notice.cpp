/*
 * Builds the text of desktop notices from the outcome of one compression or of a whole queue. For
 * a single job the sizes are read from the disk first and handed on as optionals, so the wording
 * itself touches no file. A size that can't be read only shortens the text. The queue's notice
 * takes its numbers from a summary and shares the percentage helper.
 */
#include "app/job_notice.hpp"

#include "common/file_size.hpp"
#include "engine/job/size_plan.hpp"
#include "platform/paths.hpp"

#include <cmath>

namespace clipsqueeze::app {

namespace {

std::optional<std::uint64_t> size_of(const std::string& path) {
    const auto size = file_size_of(platform::path_from_utf8(path));
    return size ? std::optional(*size) : std::nullopt;
}

// Callers make sure input_bytes is above zero, since it is the divisor. Adding 0.5 and flooring
// rounds halves up: 1000 bytes down to 875 saves 12.5, which becomes 13.
long saving_percent(std::uint64_t input_bytes, std::uint64_t output_bytes) {
    const double saving =
        (1.0 - static_cast<double>(output_bytes) / static_cast<double>(input_bytes)) * 100.0;
    return static_cast<long>(std::floor(saving + 0.5));
}

} // namespace

Notice job_notice(const JobEnd& end, std::optional<std::uint64_t> input_bytes,
                  std::optional<std::uint64_t> output_bytes) {
    if (!end.done)
        return Notice{"Compression failed", end.error};
    std::string body =
        platform::path_to_utf8_lossy(platform::path_from_utf8(end.output_path).filename());
    // Without both sizes, or with an empty input, the body stays the bare file name.
    if (input_bytes && output_bytes && *input_bytes > 0) {
        if (*output_bytes < *input_bytes) {
            body +=
                " — " + std::to_string(saving_percent(*input_bytes, *output_bytes)) + "% smaller";
        } else {
            body += " — the file got larger";
        }
    }
    return Notice{"Compression complete", body};
}

Notice job_notice_from_disk(const JobEnd& end) {
    if (!end.done)
        return job_notice(end, std::nullopt, std::nullopt);
    return job_notice(end, size_of(end.input_path), size_of(end.output_path));
}

Notice queue_notice(const engine::QueueSummary& summary) {
    std::string body = std::to_string(summary.done) + " done";
    // Zero counts are left out, so 3 done and 1 failed reads "3 done, 1 failed".
    const auto count = [&body](std::uint32_t number, const char* word) {
        if (number > 0)
            body += ", " + std::to_string(number) + " " + word;
    };
    count(summary.failed, "failed");
    count(summary.skipped, "skipped");
    count(summary.cancelled, "cancelled");
    if (summary.done > 0 && summary.input_bytes > 0) {
        body += " — " + engine::size_text(summary.input_bytes) + " → " +
                engine::size_text(summary.output_bytes);
        if (summary.output_bytes < summary.input_bytes)
            body += " (" +
                    std::to_string(saving_percent(summary.input_bytes, summary.output_bytes)) +
                    "% smaller)";
    }
    return Notice{"Queue finished", body};
}

} // namespace clipsqueeze::app
