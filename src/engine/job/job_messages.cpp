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

Unfinished unfinished_by(const JobTicket& job) {
    return job.abandoned()   ? Unfinished::abandoned
           : job.cancelled() ? Unfinished::cancelled
                             : Unfinished::failed;
}

void drop_unfinished(CompressProgress& error, const OutputPlan& plan, Unfinished how) {
    const auto kept = remove_unfinished(plan);
    if (how == Unfinished::abandoned)
        return;
    std::string note = plan.replaces                  ? std::string(original_unchanged_text)
                       : how == Unfinished::cancelled ? std::string(cancelled_nothing_saved_text)
                                                      : std::string(nothing_saved_text);
    if (kept)
        note += "\n" + std::string(unfinished_kept_prefix) + platform::path_to_utf8_lossy(*kept);
    error.error_detail = error.error_detail ? *error.error_detail + "\n" + note : note;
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
    if (!fs::is_regular_file(fs::symlink_status(plan.write_to, error))) {
        CompressProgress missing = error_message("The finished file is missing: " + output_path);
        drop_unfinished(missing, plan, Unfinished::failed);
        return missing;
    }
    if (fs::file_size(plan.write_to, error) == 0 || error) {
        CompressProgress empty = error_message("The finished file is empty: " + output_path);
        drop_unfinished(empty, plan, Unfinished::failed);
        return empty;
    }
    if (!reads_as_whole_movie(plan.write_to)) {
        if (const auto probed = probe_video(app, written); !probed) {
            CompressProgress unreadable =
                error_message("The finished file cannot be read as a video: " + probed.error());
            drop_unfinished(unreadable, plan, Unfinished::failed);
            return unreadable;
        }
    }
    const auto placed = place_finished(plan);
    if (!placed) {
        CompressProgress failed =
            error_message((plan.replaces ? "Could not replace " : "Could not save ") + output_path +
                          ": " + placed.error());
        failed.error_detail =
            std::string(new_file_kept_prefix) + platform::path_to_utf8_lossy(keep_finished(plan));
        return failed;
    }
    const std::string where = platform::path_to_utf8_lossy(placed->path);
    if (!fs::is_regular_file(fs::status(placed->path, error)))
        return error_message("The finished file is missing: " + where);
    // A name another program took meanwhile: the whole file is the result, under the name it got.
    if (!placed->at_chosen_name)
        done.output_path = where;
    return done;
}

} // namespace clipsqueeze::engine
