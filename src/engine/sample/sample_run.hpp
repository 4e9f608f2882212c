// Runs one sampling ffmpeg (samples encoded, an SSIM measured) to its end: killed when this
// program ends, when its time is up, or when whoever keeps it stops it first.
// Threading: blocks the calling thread, which must outlive the child (it does: it waits for it).
#pragma once

#include "engine/process/tool_runner.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace clipsqueeze::engine {

// Where a sampling child is held so that someone else can stop it: a job's registry entry, or
// the estimate's slot.
struct ChildKeeper {
    // Takes the started child; false when the run was stopped first (the child is then killed).
    std::function<bool(ChildHandle)> hold;
    // Ends the held child, for its time limit.
    std::function<void()> kill;
};

// A keeper for a run that nobody else stops: it only holds the child for its time limit.
class HeldChild {
public:
    ChildKeeper keeper();

private:
    std::mutex m_mutex;
    std::optional<ChildHandle> m_child;
};

struct SampleOutcome {
    std::string report; // standard error, up to max_collected_bytes
    std::optional<Exited> exited;
    std::optional<std::string> failure; // the facility's own
    bool timed_out = false;
    bool stopped = false; // by the keeper, before it could start or while it ran
};

// How long one sampling run may take: samples of a 4K HDR clip at a slow preset take their time,
// but an ffmpeg stuck on a vanished disk must not hold the page's answer for ever.
inline constexpr std::chrono::milliseconds sample_time_limit{180000};

// Fails only when ffmpeg cannot be started ("Failed to spawn ffmpeg: " + cause).
std::expected<SampleOutcome, std::string>
run_sampling(EncoderCommand command, const ChildKeeper& keeper,
             std::chrono::milliseconds time_limit = sample_time_limit);

// Why a finished run did not do its work: its time ran out, the facility failed, or ffmpeg
// exited other than with 0 (with ffmpeg's own last reason). None when it did.
std::optional<std::string>
sampling_failure(const SampleOutcome& outcome,
                 std::chrono::milliseconds time_limit = sample_time_limit);

} // namespace clipsqueeze::engine
