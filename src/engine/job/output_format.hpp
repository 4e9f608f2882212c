// What a source adds to a job's ffmpeg arguments so that the output plays everywhere (8-bit
// 4:2:0 H.264, SDR BT.709, upright, even-sized, progressive, AAC at 48 kHz or less with at most
// six channels, its recording date kept), decided from the probe's facts alone. The decision is
// pure; format_for_source runs ffmpeg once when this program has not just probed the file, and
// once more for the first HDR source of each kind that finds no tone-map table in the cache.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/encode_plan.hpp"
#include "engine/job/job_request.hpp"
#include "engine/records.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

// What the source needs beyond the plain case, as fields of a job's plan; all unset for a source
// that needs nothing.
struct OutputFormat {
    StreamChoice streams;                                 // none named: ffmpeg's own choice
    std::optional<std::vector<FilterStep>> video_filters; // the whole chain (the height choice
                                                          // included); none: the request's alone
    bool bt709_tags = false;                  // an HDR source's output says it is SDR now
    std::optional<std::uint32_t> sample_rate; // the sound brought down to this
    std::optional<std::uint32_t> channels;    // and to at most this many channels
    std::string subtitle_encoder;             // for the text subtitles chosen
    bool keep_metadata = false;               // the recording date among the tags
    std::vector<std::string> reasons;         // why, one short text per decision
    // The probe listed the source's streams and no moving picture among them (cover art is none):
    // nothing of the source can be encoded
    // or measured, and every job and sampling run refuses it before its ffmpeg starts. Not a
    // part of the plan: adds_nothing and the note leave it out.
    bool no_video = false;
    // Set when the picture goes through the sampled table: the same format by the exact chain,
    // its note saying why. A job whose ffmpeg fails with the table runs once more with it before
    // it calls the job failed. Not a part of the plan either.
    std::shared_ptr<const OutputFormat> exact_instead = nullptr;

    bool adds_nothing() const;
};

// How a job brings HDR into SDR: through the sampled table at `table_path` when it has one,
// else the exact chain; `why_exact` says why a table that was wanted is not there.
struct SdrConversion {
    std::string table_path = {};
    std::string why_exact = {};
};

// `resolution` is the request's: "original" or a height (the short side, for a portrait
// picture).
OutputFormat decide_output_format(const SourceFacts& facts, std::string_view resolution,
                                  const SdrConversion& conversion = {});

// The plan of a job's encode before its rate is set: the request's input, height and preset, the
// encoders this program writes MP4 with, and the format's parts in their places.
EncodePlan job_plan(const JobRequest& request, const OutputFormat& format = {});

// The shown picture's short side: what a height choice means, and what the bitrate plan of a
// size goal counts pixels by. The height when the size is unknown.
std::uint32_t short_side(const VideoInfo& info);

// One line for the log: what was added and why. Empty when nothing was.
std::string format_note(const OutputFormat& format);

// Hears a job's format note (the app writes it to the log). May be empty.
using FormatNote = std::function<void(const std::string& note)>;

// The format a job's source needs, from what this program's probe found about the unchanged
// file, else from a look of its own. A source ffmpeg cannot read gets nothing added: ffmpeg then
// reports the failure as it always did. An HDR source's conversion goes through the sampled
// table (made on the first such job) or, when there is none, the exact chain. Blocks while
// ffmpeg looks or samples; run it on the job's thread.
OutputFormat format_for_source(const AppContext& app, const JobRequest& request);

// format_for_source for a job: its note, when something was added and someone listens, hears
// what and why.
OutputFormat format_for_job(const AppContext& app, const JobRequest& request,
                            const FormatNote& note);

} // namespace clipsqueeze::engine
