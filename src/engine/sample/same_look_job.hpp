// A compression aimed at a look: the search for the largest constant rate factor whose samples
// keep it, then the quality job's one encode of the whole clip at that rate factor.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view cancelled_while_searching_text =
    "Compression cancelled while finding the smallest file that keeps the look";

// Runs the whole job; sends each message to `sink`: "compressing" ones with stage "search" (the
// share of the search's steps done) while it measures samples, then the quality job's messages
// with stage "encode", its "done" carrying the rate factor chosen and the samples' SSIM there.
// Fails, before any message, as the quality job does when it cannot start. A cancel during the
// search (through the registry, as for the other jobs) ends it with
// cancelled_while_searching_text. Blocks until the encode has ended: run it on a task thread.
std::expected<void, std::string> compress_same_look(const AppContext& app, JobTicket job,
                                                    const ProgressSink& sink,
                                                    const JobRequest& request, SameLookGoal goal,
                                                    const FormatNote& note = {});

} // namespace clipsqueeze::engine
