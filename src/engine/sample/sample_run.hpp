// Runs one sampling ffmpeg (samples encoded, an SSIM measured) to its end: killed when this
// program ends, when its time is up, or when its operation is stopped (ChildStop).
// Threading: blocks the calling thread, which must outlive the child (it does: it waits for it).
#pragma once

#include "engine/process/child_stop.hpp"
#include "engine/process/tool_runner.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace clipsqueeze::engine {

struct SampleOutcome {
    std::string report; // standard error, up to max_collected_bytes
    std::optional<Exited> exited;
    std::optional<std::string> failure; // the facility's own
    bool timed_out = false;
    bool stopped = false; // by its operation's stop, before it could start or while it ran
};

// How long one sampling run may take: samples of a 4K HDR clip at a slow preset take their time,
// but an ffmpeg stuck on a vanished disk must not hold the page's answer for ever.
inline constexpr std::chrono::milliseconds sample_time_limit{180000};

// Fails only when ffmpeg cannot be started ("Failed to spawn ffmpeg: " + cause). The child is
// handed to `stop` (the job's, the estimate's, the comparison's; a ChildStop of its own when
// nobody else stops the run) and let go once its end has been read.
std::expected<SampleOutcome, std::string>
run_sampling(EncoderCommand command, const ChildStop& stop,
             std::chrono::milliseconds time_limit = sample_time_limit);

// Why a finished run did not do its work: its time ran out, the facility failed, or ffmpeg
// exited other than with 0 (with ffmpeg's own last reason). None when it did.
std::optional<std::string>
sampling_failure(const SampleOutcome& outcome,
                 std::chrono::milliseconds time_limit = sample_time_limit);

// Whether a run that failed did so because ffmpeg found no video where the run named one: the
// caller then says no_video_text alone. For the runs whose source's facts did not tell before.
bool failed_for_no_video(const SampleOutcome& outcome);

} // namespace clipsqueeze::engine
