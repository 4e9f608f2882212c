/*
 * Builds the notification text for an ended job. job_notice() works only from the values it is
 * given, while job_notice_from_disk() first looks up both file sizes and then hands over to it.
 */
#include "app/job_notice.hpp"

#include "common/file_size.hpp"
#include "platform/paths.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace clipsqueeze::app {

namespace {

std::optional<std::uint64_t> size_of(const std::string& path) {
    const auto size = file_size_of(platform::path_from_utf8(path));
    return size ? std::optional(*size) : std::nullopt;
}

} // namespace

Notice job_notice(const JobEnd& end, std::optional<std::uint64_t> input_bytes,
                  std::optional<std::uint64_t> output_bytes) {
    if (!end.done)
        return Notice{"Compression failed", end.error};
    std::string body =
        platform::path_to_utf8_lossy(platform::path_from_utf8(end.output_path).filename());
    // With a size unknown or an empty input, the body stays the bare file name.
    if (input_bytes && output_bytes && *input_bytes > 0) {
        if (*output_bytes < *input_bytes) {
            const double saving =
                (1.0 - static_cast<double>(*output_bytes) / static_cast<double>(*input_bytes)) *
                100.0;
            // Rounds to the nearest whole percent: 1000 bytes down to 333 saves 66.7, and
            // floor(67.2) gives "67% smaller".
            body +=
                " — " + std::to_string(static_cast<int>(std::floor(saving + 0.5))) + "% smaller";
        } else {
            body += " — the file got larger";
        }
    }
    return Notice{"Compression complete", body};
}

Notice job_notice_from_disk(const JobEnd& end) {
    // A failure's body is its error text, so no sizes are read.
    if (!end.done)
        return job_notice(end, std::nullopt, std::nullopt);
    return job_notice(end, size_of(end.input_path), size_of(end.output_path));
}

} // namespace clipsqueeze::app
