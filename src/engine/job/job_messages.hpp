// What a job tells the page besides its progress: its errors, where a file it did not finish is
// kept, and whether the file it finished is there.
#pragma once

#include "common/app_context.hpp"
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

// Leaves a failed or cancelled job's output as the job leaves it (see settle_unfinished) and says
// under the error where an unfinished file is kept: beside a file it was to replace, which is
// unchanged, or beside a new name that another program took meanwhile.
// A job abandoned because the program quits (`discard`) removes its unfinished file instead.
void note_kept_output(CompressProgress& error, const OutputPlan& plan, bool discard = false);

// The error when the finished file could not be renamed over the one it replaces.
CompressProgress replace_failed_message(const std::string& output_path, const OutputPlan& plan,
                                        const std::string& cause);

// The job's last message once ffmpeg has finished well (`done`): the finished file is put in
// its place and looked at there. "done" only for a regular, non-empty file at the output that
// is a whole movie (see whole_movie_seconds) or whose own probe finds a duration; an error
// otherwise.
CompressProgress finish_output(const AppContext& app, const std::string& output_path,
                               const OutputPlan& plan, CompressProgress done);

} // namespace clipsqueeze::engine
