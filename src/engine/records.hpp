// The records every part of the engine shares and the page hears of: a video's facts and a job's
// messages. Plain values; their JSON form is written where the channel meets the page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

struct VideoInfo {
    double duration_secs = 0.0;
    std::string codec;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t file_size_bytes = 0;
    std::string file_name;
};

// One sound track of a source, as ffmpeg's report names it.
struct AudioTrack {
    std::uint32_t index = 0;       // the stream's number in the file ("Stream #0:<index>")
    std::uint32_t sample_rate = 0; // Hz; 0 when the report gives none
    std::uint32_t channels = 0;    // from the layout word; 0 when it is not one ffmpeg names
    std::string layout;            // "stereo", "5.1(side)", "7.1", ...
    std::string language;          // "eng", or empty
    bool is_default = false;
};

// What decides how a source must be re-encoded to play everywhere, read from the same report
// as VideoInfo. Empty texts and zeros mean the report did not say.
struct SourceFacts {
    std::uint32_t stored_width = 0; // the picture as coded, before any rotation
    std::uint32_t stored_height = 0;
    std::int32_t rotation = 0;   // degrees of the display matrix, as ffmpeg prints it (-90)
    std::string pixel_format;    // "yuv420p", "yuv420p10le", ...
    std::string color_primaries; // "bt709", "bt2020", ...
    std::string color_transfer;  // "bt709", "smpte2084" (PQ), "arib-std-b67" (HLG), ...
    std::string field_order;     // "progressive", "top first", "bottom first", ...
    bool dolby_vision = false;
    std::uint32_t video_streams = 0;     // moving pictures, cover art not counted
    std::uint32_t attached_pictures = 0; // cover art
    std::vector<AudioTrack> audio;
    std::vector<std::uint32_t> text_subtitles; // stream numbers of subtitles MP4 can carry as text
    std::uint32_t other_streams = 0; // bitmap subtitles, data, attachments: never carried over
    std::string creation_time;       // the file's recording date, from its global tags
};

enum class JobStatus { compressing, done, error };

// The two stages of a job that first looks for its constant rate factor on samples of the clip.
enum class JobStage { search, encode };

// "search" or "encode": the stage as the page reads it.
std::string_view stage_name(JobStage stage);

// "compressing", "done" or "error": the status as the page and the log name it.
std::string_view status_name(JobStatus status);

struct CompressProgress {
    JobStatus status = JobStatus::compressing;
    double progress = 0.0;
    std::string speed;
    double out_time_secs = 0.0;
    std::optional<std::string> error;
    std::optional<std::string> output_path;
    // Beyond the six keys the page always had: ffmpeg's own reason for an "error", or where an
    // unfinished file was kept.
    std::optional<std::string> error_detail;
    // Only a compression aimed at a size has passes (1, 2, or 3 for pass 2 run again).
    std::optional<std::uint32_t> pass;
    // Only a compression aimed at a look has stages; its "done" also says which constant rate
    // factor the search chose and the samples' SSIM there.
    std::optional<JobStage> stage;
    std::optional<std::uint32_t> crf;
    std::optional<double> sample_ssim;
};

// What the samples say the whole output will weigh, for one quality and height.
struct SizeEstimate {
    std::uint64_t bytes = 0; // the whole file
    std::uint64_t video_bytes = 0;
    std::uint64_t audio_bytes = 0;
    std::uint64_t container_bytes = 0; // everything else: the MP4's tables, subtitles
    std::uint32_t crf = 0;
    std::uint32_t samples = 0;
    double sampled_secs = 0.0;
    // The length the estimate was made for when the length the file states looks wrong (its
    // tracks' own tables end far before it); none when the stated length stands.
    std::optional<double> measured_secs = std::nullopt;
};

// How close a finished output looks to its source: ffmpeg's SSIM over samples of both.
struct LookCheck {
    double ssim = 0.0; // all three planes, as ffmpeg's "All"
    std::string level; // the best look level reached ("indistinguishable", ...), or empty
    std::uint32_t samples = 0;
    double sampled_secs = 0.0;
};

// The same moment of a source and of its finished output, as two pictures the page may show: the
// source's put through the job's filters and scaled to the output's picture size.
struct CompareFrames {
    std::string token;       // names this pair among the pictures served; new for every pair
    std::uint32_t width = 0; // the output's picture, as shown
    std::uint32_t height = 0;
    double at_secs = 0.0; // the moment taken, within the output
};

// Where a job's messages go, in order: the page's channel, perhaps behind watchers. False when
// the message could not be delivered (the job goes on regardless). Safe to call from any thread.
using ProgressSink = std::function<bool(const CompressProgress& message)>;

} // namespace clipsqueeze::engine
