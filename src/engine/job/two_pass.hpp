// A compression aimed at a file size: the two ffmpeg passes' plans and where each pass's
// progress lands on the job's one bar. Pure.
#pragma once

#include "engine/job/encode_plan.hpp"
#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"
#include "engine/job/size_plan.hpp"
#include "engine/records.hpp"

#include <cstdint>
#include <string>

namespace clipsqueeze::engine {

// The passes as the page hears of them in a message's "pass" field: the analysis, the encode,
// and the encode run once more at a lower bitrate after the first came out over the target.
enum class Pass : std::uint32_t { analyse = 1, encode = 2, encode_again = 3 };

// One pass's encode, the job's plan at the planned bitrates. The analysis needs only the
// picture: no sound, no other stream, and nothing written; both passes share the statistics under
// `passlog_prefix`. `output` is where the encode writes.
EncodePlan pass_plan(const JobRequest& request, Pass pass, const BitratePlan& plan,
                     const std::string& passlog_prefix, const std::string& output,
                     const OutputFormat& format = {});

// The share of the bar that the analysis fills; the encode (either attempt) fills the rest.
// The analysis runs at about two thirds of the encode's time, measured at "veryfast".
inline constexpr double analysis_share = 0.4;

// Puts one pass's "compressing" message on the job's bar and names the pass. A fraction below 0
// counts as the pass's start.
void place_on_bar(Pass pass, CompressProgress& message);

} // namespace clipsqueeze::engine
