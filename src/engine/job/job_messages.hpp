// What a job tells the page besides its progress: its errors, what became of a file it did not
// finish, and whether the file it finished is there.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/output/output_target.hpp"
#include "engine/records.hpp"

#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view cancelled_before_start_text =
    "Compression cancelled before ffmpeg started";
// A size job cancelled after one pass ended and before the next began: no ffmpeg was running to
// stop, and the output holds no finished file.
inline constexpr std::string_view cancelled_between_passes_text =
    "Compression cancelled between passes; the file was not finished";

CompressProgress error_message(std::string text);

// Hands one message to the job's sink; a message it cannot take is dropped.
void send_message(const ProgressSink& sink, const CompressProgress& message);

// The detail line under the error of a job that did not finish its file: what the user has.
inline constexpr std::string_view cancelled_nothing_saved_text = "Cancelled; nothing was saved";
inline constexpr std::string_view nothing_saved_text = "Nothing was saved";
inline constexpr std::string_view original_unchanged_text = "The original is unchanged";
inline constexpr std::string_view unfinished_kept_prefix =
    "The unfinished file could not be removed; it is kept as ";
inline constexpr std::string_view new_file_kept_prefix = "The new file is kept as ";

// How a job that did not finish its file ended: it failed, the user cancelled it, or the
// program is quitting (nothing is told then).
enum class Unfinished { failed, cancelled, abandoned };
Unfinished unfinished_by(const JobTicket& job);

// Removes a failed or cancelled job's unfinished file (see remove_unfinished) and says under the
// error what the user has: nothing new, or the file it was to replace as it was; and where the
// unfinished file is when it could not be removed.
void drop_unfinished(CompressProgress& error, const OutputPlan& plan, Unfinished how);

// The job's last message once ffmpeg has finished well (`done`): the finished file is put in
// its place and looked at there. "done" only for a regular, non-empty file at the output that
// is a whole movie (see whole_movie_seconds) or whose own probe finds a duration; an error
// otherwise, and a file that is no video is removed. A finished file that cannot be put in its
// place is kept under a visible numbered name the error gives in full (see keep_finished). A new
// output whose name another program took meanwhile is done under the numbered name it got, which
// `done`'s output path then names.
CompressProgress finish_output(const AppContext& app, const std::string& output_path,
                               const OutputPlan& plan, CompressProgress done);

} // namespace clipsqueeze::engine
