// What every sampling run of a request needs before it starts: the request checked as a job
// checks its input, ffmpeg found, the source's format decided and a private folder for the
// samples. Blocks while ffmpeg looks at the source; run it on a task thread.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"
#include "engine/output/scratch_folder.hpp"
#include "engine/process/tool_runner.hpp"
#include "engine/records.hpp"
#include "engine/sample/sample_plan.hpp"
#include "engine/sample/sample_run.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

// The request's input and resolution checked as a job checks them ("Invalid resolution: ...",
// "Invalid input path: ...", "Not a regular file: ..."), and ffmpeg found ("Failed to find
// ffmpeg: ..."). The output path is not looked at.
std::expected<EncoderCommand, std::string> check_sampled_input(const AppContext& app,
                                                               const JobRequest& request);

// A request whose output a job has finished, checked before both files are sampled: the input as
// check_sampled_input checks it, then the output path ("Invalid output path: ...") and the
// output's probe (its error as it stands; for an output deleted since, "The file is gone").
struct SampledPair {
    EncoderCommand ffmpeg;
    VideoInfo output;
};
std::expected<SampledPair, std::string> check_sampled_pair(const AppContext& app,
                                                           const JobRequest& request);

// A private folder for the samples under `parent` ("Failed to create a folder for the samples:
// ..." when none can be made).
std::expected<ScratchFolder, std::string> sample_folder(const std::filesystem::path& parent);

// The movie box of an MP4 file, read without the media data around it (a finished output may be
// gigabytes); the error is the system's reason or "no movie box".
std::expected<std::string, std::string> read_movie_box(const std::filesystem::path& file);

// The stretches moved back to the keyframes of `file` when it is an MP4 or QuickTime file whose
// movie box lists them (see start_at_keyframes); as they were otherwise. A stretch that starts
// between two keyframes has ffmpeg decode from the earlier one only to throw the pictures away.
std::vector<Stretch> at_keyframes_of(const std::string& file, std::vector<Stretch> stretches);

} // namespace clipsqueeze::engine
