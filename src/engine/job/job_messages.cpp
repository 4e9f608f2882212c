#include "engine/job/job_messages.hpp"

#include "engine/job/finished_movie.hpp"
#include "engine/report/mp4_boxes.hpp"
#include "engine/report/probe.hpp"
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

void note_kept_output(CompressProgress& error, const OutputPlan& plan, bool discard) {
    if (discard) {
        std::error_code ignored;
        fs::remove(plan.write_to, ignored);
        return;
    }
    const auto kept = settle_unfinished(plan);
    if (!kept)
        return;
    const std::string where = platform::path_to_utf8_lossy(*kept);
    const std::string note =
        plan.replaces
            ? "The original file is unchanged; the unfinished file is kept as " + where
            : "Another file took the name meanwhile; the unfinished file is kept as " + where;
    error.error_detail = error.error_detail ? *error.error_detail + "\n" + note : note;
}

CompressProgress replace_failed_message(const std::string& output_path, const OutputPlan& plan,
                                        const std::string& cause) {
    CompressProgress message = error_message("Could not replace " + output_path + ": " + cause);
    message.error_detail = "The new file is kept as " + platform::path_to_utf8_lossy(plan.write_to);
    return message;
}

namespace {

// The MP4 ffmpeg writes for a job is read here; a file this reader cannot vouch for (another
// layout, or damage) is left to ffmpeg's probe, which remains the judge of what is a video.
bool reads_as_whole_movie(const fs::path& file) {
    const auto layout = read_mp4_layout(file);
    return layout && whole_movie_seconds(*layout).has_value();
}

} // namespace

CompressProgress finish_output(const AppContext& app, const std::string& output_path,
                               const OutputPlan& plan, CompressProgress done) {
    // The folder removed under the job, an ffmpeg that says it finished and wrote nothing or
    // garbage: the page must never call a file "done" that is not there, and a file that is not
    // a video never replaces one.
    std::error_code error;
    const std::string written = platform::path_to_utf8_lossy(plan.write_to);
    if (!fs::is_regular_file(fs::symlink_status(plan.write_to, error)))
        return error_message("The finished file is missing: " + output_path);
    if (fs::file_size(plan.write_to, error) == 0 || error) {
        CompressProgress empty = error_message("The finished file is empty: " + output_path);
        note_kept_output(empty, plan);
        return empty;
    }
    if (!reads_as_whole_movie(plan.write_to)) {
        if (const auto probed = probe_video(app, written); !probed) {
            CompressProgress unreadable =
                error_message("The finished file cannot be read as a video: " + probed.error());
            note_kept_output(unreadable, plan);
            return unreadable;
        }
    }
    const auto placed = place_finished(plan);
    if (!placed) {
        if (plan.replaces)
            return replace_failed_message(output_path, plan, placed.error());
        CompressProgress failed =
            error_message("Could not save " + output_path + ": " + placed.error());
        failed.error_detail = "The new file is kept as " + written;
        return failed;
    }
    const std::string where = platform::path_to_utf8_lossy(placed->path);
    if (!placed->at_chosen_name)
        return error_message("Another file named " + output_path +
                             " appeared while compressing; the new file is saved as " + where);
    if (!fs::is_regular_file(fs::status(placed->path, error)))
        return error_message("The finished file is missing: " + where);
    return done;
}

} // namespace clipsqueeze::engine
