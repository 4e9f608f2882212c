// One encode as ffmpeg is to run it, each of its settings a field: the input, which of its streams
// go out, the picture's filters step by step, the encoders' settings, the muxer and the output.
// The jobs and the sampling runs build these instead of argument lists, so that a later change
// sets a field instead of looking for a flag in a list; encode_arguments is the one place where a
// plan becomes ffmpeg's arguments. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace clipsqueeze::engine {

// Where ffmpeg reads: a "file:" URL, from `seek_secs` on and for `length_secs` when they are set.
struct EncodeInput {
    std::string url;
    std::optional<double> seek_secs = std::nullopt;
    std::optional<double> length_secs = std::nullopt;
};

// The input's streams that go out. Naming none leaves the choice to ffmpeg: one video and one
// sound track by its own ranking, and no subtitles into MP4.
struct StreamChoice {
    bool video = false; // the first moving picture, never a cover
    std::optional<std::uint32_t> audio_track = std::nullopt; // by its stream index
    std::vector<std::uint32_t> text_subtitles{};             // by their stream indexes

    bool names_any() const;
};

// The steps of the picture's filter chain, in the order they run.
struct Deinterlace {}; // one picture per interlaced frame, its two fields blended by motion
// One side of the picture to `length` (the request's text: a height, or an expression ffmpeg
// works out), the other in proportion and even.
struct Scale {
    enum class Side { height, width };
    std::string length;
    Side side = Side::height;
};
struct EvenCrop {}; // one pixel off each odd side
// HDR to SDR: the conversion's own filters, whatever they are.
struct ToneMap {
    std::string chain;
};
struct PixelFormat {
    std::string name;
};
using FilterStep = std::variant<Deinterlace, Scale, EvenCrop, ToneMap, PixelFormat>;

// The steps as ffmpeg's filter graph writes them, joined by ",".
std::string filter_chain_text(const std::vector<FilterStep>& steps);

// A constant rate factor, or a bitrate; or the encoder's own default.
struct ConstantRate {
    std::uint32_t crf = 0;
};
// The most a bitrate encode may spend over a short stretch: `peak_kbps` at the most, a buffer of
// `buffer_kbits` to even it out (ffmpeg's "-maxrate" and "-bufsize").
struct RateCeiling {
    std::uint32_t peak_kbps = 0;
    std::uint32_t buffer_kbits = 0;
};
struct Bitrate {
    std::uint32_t kbps = 0;
    std::optional<RateCeiling> ceiling = std::nullopt;
};
using RateControl = std::variant<std::monostate, ConstantRate, Bitrate>;

// One pass of a two-pass encode; both passes share the statistics under `log_prefix`.
struct EncoderPass {
    std::uint32_t number = 1;
    std::string log_prefix;
};

// Unset fields are left to the encoder.
struct VideoCodec {
    std::string encoder;
    RateControl rate = {};
    std::optional<std::string> preset = std::nullopt;
    std::optional<std::string> pixel_format = std::nullopt;
    bool bt709_tags = false; // the output says it is SDR BT.709
    std::optional<EncoderPass> pass = std::nullopt;
    bool measure_ssim = false; // the encoder reports the SSIM of what it made
};

// Unset fields are left to ffmpeg: its own encoder for the container, the sound as it comes.
struct AudioCodec {
    std::string encoder;
    std::optional<std::uint32_t> kbps = std::nullopt;
    std::optional<std::uint32_t> sample_rate = std::nullopt;
    std::optional<std::uint32_t> channels = std::nullopt;
};

enum class Muxer {
    by_name,       // the output's name says
    mp4_faststart, // the movie box ahead of the media, so that playing starts before the end
    discard,       // nothing written: an analysis pass or a measurement
};

struct EncodePlan {
    EncodeInput input;
    StreamChoice streams = {};
    std::vector<FilterStep> video_filters = {};
    VideoCodec video = {};
    std::optional<AudioCodec> audio = std::nullopt; // none: no sound
    std::string subtitle_encoder = {};              // for the text subtitles chosen
    bool keep_metadata = false; // the input's tags copied, the recording date among them
    Muxer muxer = Muxer::by_name;
    std::string output_url = {};   // not used when discarding
    bool progress_to_pipe = false; // "-progress" key=value blocks on standard output
};

// ffmpeg's whole argument list for the plan.
std::vector<std::string> encode_arguments(const EncodePlan& plan);

// The parts of a list with several inputs or outputs (the sampling runs). The input's options
// and its "-i"; and everything that follows the inputs for this plan's output, its stream choices
// and copied tags naming input `input` instead of the first.
std::vector<std::string> input_arguments(const EncodeInput& input);
std::vector<std::string> output_arguments(const EncodePlan& plan, std::size_t input = 0);
// The output's options alone: output_arguments without the muxer and the output.
std::vector<std::string> output_options(const EncodePlan& plan, std::size_t input = 0);

// "9.000": how the sampling runs write a time to ffmpeg.
std::string seconds_text(double seconds);

// The chain for a request's resolution alone: its height, unless it stays the source's.
std::vector<FilterStep> height_chain(const std::string& resolution);

// The source's video stream as the plan's input gives it to the encoder, as a stream specifier
// after the input's number: "V:0" when chosen, else ffmpeg's first video stream, "v:0".
std::string video_stream_specifier(const StreamChoice& streams);

} // namespace clipsqueeze::engine
