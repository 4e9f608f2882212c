// What a job tells the page besides its progress: its errors, and where a file it did not finish
// is kept. Pure, but for the look at the file system that note_kept_output takes.
#pragma once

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

// Under the error of a job that was to replace a file: the original is unchanged, and where the
// unfinished file is kept when ffmpeg made one (the program deletes no file).
void note_kept_output(CompressProgress& error, const OutputPlan& plan);

// The error when the finished file could not be renamed over the one it replaces.
CompressProgress replace_failed_message(const std::string& output_path, const OutputPlan& plan,
                                        const std::string& cause);

} // namespace clipsqueeze::engine
