#include "engine/job/job_messages.hpp"

#include "platform/paths.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

CompressProgress error_message(std::string text) {
    CompressProgress message;
    message.status = JobStatus::error;
    message.error = std::move(text);
    return message;
}

// A message the page cannot take is dropped; the job still runs to its end and clears the
// registry, so a sink that throws counts as one that could not deliver.
void send_message(const ProgressSink& sink, const CompressProgress& message) {
    if (!sink)
        return;
    try {
        sink(message);
    } catch (const std::exception&) {
    }
}

void note_kept_output(CompressProgress& error, const OutputPlan& plan) {
    std::error_code missing;
    if (!plan.replaces || !fs::exists(fs::symlink_status(plan.write_to, missing)))
        return;
    const std::string note = "The original file is unchanged; the unfinished file is kept as " +
                             platform::path_to_utf8_lossy(plan.write_to);
    error.error_detail = error.error_detail ? *error.error_detail + "\n" + note : note;
}

CompressProgress replace_failed_message(const std::string& output_path, const OutputPlan& plan,
                                        const std::string& cause) {
    CompressProgress message = error_message("Could not replace " + output_path + ": " + cause);
    message.error_detail = "The new file is kept as " + platform::path_to_utf8_lossy(plan.write_to);
    return message;
}

} // namespace clipsqueeze::engine
