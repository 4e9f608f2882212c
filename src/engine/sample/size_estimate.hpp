// The expected size of a quality job's output, before it runs: a few stretches of the clip
// encoded with exactly the job's settings (what the source adds included), their weights scaled
// to the whole clip.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_request.hpp"
#include "engine/records.hpp"
#include "engine/sample/estimate_slot.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

// Blocks until the samples are encoded, at most about sample_time_limit; run it on a task
// thread. The samples live in a folder under `scratch_parent`, gone when this returns. Fails
// with the input's refusal as a job words it, "Failed to find ffmpeg: ...", "Failed to spawn
// ffmpeg: ...", the ticket's reason when a newer estimate or a job stopped it, or "Could not
// estimate the size: " + why. `request.output_path` is not used.
std::expected<SizeEstimate, std::string> estimate_size(const AppContext& app, EstimateTicket ticket,
                                                       const JobRequest& request, QualityGoal goal,
                                                       const std::filesystem::path& scratch_parent);

} // namespace clipsqueeze::engine
