// How close a finished output looks to its source: ffmpeg's ssim filter over stretches of both,
// the source put through the job's filters and scaled to the output's size.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_request.hpp"
#include "engine/records.hpp"

#include <expected>
#include <string>

namespace clipsqueeze::engine {

// Blocks while ffmpeg measures, at most about sample_time_limit; run it on a task thread. The
// request's input, output and resolution are the job's (its goal is not used). Fails with the
// input's refusal as a job words it, "Invalid output path: ...", the output's probe error,
// "Failed to find ffmpeg: ...", "Failed to spawn ffmpeg: ..." or "Could not measure the look: "
// + why.
std::expected<LookCheck, std::string> check_look(const AppContext& app, const JobRequest& request);

} // namespace clipsqueeze::engine
