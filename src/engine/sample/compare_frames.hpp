// The same moment of a finished output and of its source as two pictures, for the page to show
// side by side: the source as the job saw it (its filters: upright, SDR, deinterlaced, scaled),
// at the output's picture size.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_request.hpp"
#include "engine/records.hpp"
#include "engine/sample/compare_room.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace clipsqueeze::engine {

// Two pictures take a second; an ffmpeg stuck on a vanished disk must not hold the page's answer.
inline constexpr std::chrono::milliseconds compare_time_limit{30000};

// Blocks while ffmpeg takes the pictures, at most about compare_time_limit; run it on a task
// thread. `call` is the room's begin() for this call. The request's input, output and resolution
// are the job's (its goal is not used); `at_secs` is clamped into the output's playing time, up
// to its last frame. The pair becomes the room's current one. Fails with the input's refusal as a
// job words it, "Invalid output path: ...", the output's probe error, "Failed to find ffmpeg:
// ...", "Failed to spawn ffmpeg: ...", "Failed to create a folder for the pictures: ...",
// compare_moot_text, or "Could not take the pictures: " + why.
std::expected<CompareFrames, std::string> take_compare_frames(const AppContext& app,
                                                              CompareRoom& room, std::uint64_t call,
                                                              const JobRequest& request,
                                                              double at_secs);

} // namespace clipsqueeze::engine
