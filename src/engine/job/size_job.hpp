// A compression aimed at a file size: probe, plan, two ffmpeg passes sharing their statistics in
// a private folder, and one more encode when the first comes out over the target.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

// Runs the whole job; sends each message to `sink` (the quality job's messages, with "pass" on
// each "compressing" one). Fails, before any message, when the goal, the source or the output is
// refused (as for the quality job; a source gone since the page's probe is file_gone) or the
// first pass cannot start. The pass logs live in a folder under
// `scratch_parent`, gone when this returns. Blocks until the last pass has ended: run it on a
// task thread. `job` is the call's entry in the registry, opened when the call arrived. As the
// quality job, it adds what its source needs to play everywhere, and `note` hears what and why.
std::expected<void, std::string> compress_to_size(const AppContext& app, JobTicket job,
                                                  const ProgressSink& sink,
                                                  const JobRequest& request, TargetSizeGoal goal,
                                                  const std::filesystem::path& scratch_parent,
                                                  const FormatNote& note = {});

} // namespace clipsqueeze::engine
