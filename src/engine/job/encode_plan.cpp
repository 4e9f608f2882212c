/*
 * Turns an EncodePlan into the flat list of arguments ffmpeg is started with. encode_arguments
 * puts the global options first, then input_arguments, then output_arguments, which adds the muxer
 * and the target to output_options. That order matters, because ffmpeg applies an option to the
 * next input or output named after it. Unset fields add no argument and so leave the choice to
 * ffmpeg, except the audio: a plan without it gets "-an". The functions keep no state between
 * calls.
 */
#include "engine/job/encode_plan.hpp"

#include <cstdio>

namespace clipsqueeze::engine {

namespace {

using Args = std::vector<std::string>;

// Merges several lambdas into one callable, so that std::visit picks the one whose parameter
// matches the step's type. A new FilterStep alternative without its own lambda in filter_text does
// not compile.
template <class... Ts> struct Overloads : Ts... { using Ts::operator()...; };
// Spelt out for the compilers that do not yet deduce an aggregate's arguments (clang before 17).
template <class... Ts> Overloads(Ts...) -> Overloads<Ts...>;

std::string filter_text(const FilterStep& step) {
    return std::visit(
        Overloads{
            [](const Deinterlace&) { return std::string("bwdif=mode=send_frame"); },
            [](const Scale& scale) {
                // The -2 has ffmpeg work out the other side in proportion and round it to a
                // multiple of 2: a length of 720 gives "scale=-2:720" by height and "scale=720:-2"
                // by width.
                return scale.side == Scale::Side::height ? "scale=-2:" + scale.length
                                                         : "scale=" + scale.length + ":-2";
            },
            [](const EvenCrop&) { return std::string("crop=trunc(iw/2)*2:trunc(ih/2)*2"); },
            [](const ToneMap& tone_map) { return tone_map.chain; },
            [](const PixelFormat& format) { return "format=" + format.name; },
        },
        step);
}

void add_video_codec(Args& args, const VideoCodec& video) {
    if (!video.encoder.empty())
        args.insert(args.end(), {"-c:v", video.encoder});
    // The rate is one alternative of a variant, so "-crf" and "-b:v" cannot both be written; the
    // empty alternative writes neither.
    if (const auto* constant = std::get_if<ConstantRate>(&video.rate))
        args.insert(args.end(), {"-crf", std::to_string(constant->crf)});
    else if (const auto* bitrate = std::get_if<Bitrate>(&video.rate)) {
        args.insert(args.end(), {"-b:v", std::to_string(bitrate->kbps) + "k"});
        if (const auto& ceiling = bitrate->ceiling)
            args.insert(args.end(), {"-maxrate", std::to_string(ceiling->peak_kbps) + "k",
                                     "-bufsize", std::to_string(ceiling->buffer_kbits) + "k"});
    }
    if (video.preset)
        args.insert(args.end(), {"-preset", *video.preset});
    if (video.pixel_format)
        args.insert(args.end(), {"-pix_fmt", *video.pixel_format});
    if (video.bt709_tags)
        args.insert(args.end(),
                    {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
    if (video.pass)
        args.insert(args.end(), {"-pass", std::to_string(video.pass->number), "-passlogfile",
                                 video.pass->log_prefix});
    if (video.measure_ssim)
        args.insert(args.end(), {"-ssim", "1"});
}

void add_audio_codec(Args& args, const std::optional<AudioCodec>& audio) {
    // No audio codec means silence, which has to be said: without "-an" ffmpeg could pick a sound
    // track itself. An AudioCodec with nothing set is different: it adds no option and keeps the
    // sound.
    if (!audio) {
        args.emplace_back("-an");
        return;
    }
    if (!audio->encoder.empty())
        args.insert(args.end(), {"-c:a", audio->encoder});
    if (audio->kbps)
        args.insert(args.end(), {"-b:a", std::to_string(*audio->kbps) + "k"});
    if (audio->sample_rate)
        args.insert(args.end(), {"-ar", std::to_string(*audio->sample_rate)});
    if (audio->channels)
        args.insert(args.end(), {"-ac", std::to_string(*audio->channels)});
}

} // namespace

bool StreamChoice::names_any() const {
    return video || audio_track || !text_subtitles.empty();
}

// A Deinterlace followed by a Scale to 720 gives "bwdif=mode=send_frame,scale=-2:720". No steps
// give an empty text, for which output_options leaves "-vf" out.
std::string filter_chain_text(const std::vector<FilterStep>& steps) {
    std::string chain;
    for (const FilterStep& step : steps) {
        if (!chain.empty())
            chain += ',';
        chain += filter_text(step);
    }
    return chain;
}

// Rounds to the millisecond: 1.23456 becomes "1.235". snprintf cuts a text that would not fit the
// buffer instead of writing past it.
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// "-ss" and "-t" must come before "-i" to act on the input: ffmpeg then seeks in the source and
// stops reading after the length, instead of trimming the output.
std::vector<std::string> input_arguments(const EncodeInput& input) {
    Args args;
    if (input.seek_secs)
        args.insert(args.end(), {"-ss", seconds_text(*input.seek_secs)});
    if (input.length_secs)
        args.insert(args.end(), {"-t", seconds_text(*input.length_secs)});
    args.insert(args.end(), {"-i", input.url});
    return args;
}

std::vector<std::string> output_options(const EncodePlan& plan, std::size_t input) {
    Args args;
    const std::string from = std::to_string(input);
    const StreamChoice& streams = plan.streams;
    // Once one "-map" is given, ffmpeg drops its own choice of streams, so whatever should go out
    // has to be mapped here. The capital V leaves out attached pictures such as covers. Sound and
    // subtitles go by the stream's index in the whole input: track 2 of input 1 is "1:2".
    if (streams.video)
        args.insert(args.end(), {"-map", from + ":V:0"});
    if (streams.audio_track)
        args.insert(args.end(), {"-map", from + ":" + std::to_string(*streams.audio_track)});
    for (const std::uint32_t subtitle : streams.text_subtitles)
        args.insert(args.end(), {"-map", from + ":" + std::to_string(subtitle)});
    if (!plan.video_filters.empty())
        args.insert(args.end(), {"-vf", filter_chain_text(plan.video_filters)});
    add_video_codec(args, plan.video);
    add_audio_codec(args, plan.audio);
    if (!plan.subtitle_encoder.empty())
        args.insert(args.end(), {"-c:s", plan.subtitle_encoder});
    if (plan.keep_metadata)
        args.insert(args.end(), {"-map_metadata", from});
    return args;
}

std::vector<std::string> output_arguments(const EncodePlan& plan, std::size_t input) {
    Args args = output_options(plan, input);
    switch (plan.muxer) {
    // The null muxer still needs an output name, for which "-" stands, so this case returns before
    // output_url is added.
    case Muxer::discard:
        args.insert(args.end(), {"-f", "null", "-"});
        return args;
    case Muxer::mp4_faststart:
        args.insert(args.end(), {"-movflags", "+faststart"});
        break;
    case Muxer::by_name:
        break;
    }
    args.push_back(plan.output_url);
    return args;
}

std::vector<std::string> encode_arguments(const EncodePlan& plan) {
    // Without "-y" ffmpeg asks before overwriting an existing output, or gives up when it cannot
    // ask.
    Args args{"-y"};
    if (plan.progress_to_pipe)
        args.insert(args.end(), {"-progress", "pipe:1"});
    const Args input = input_arguments(plan.input);
    args.insert(args.end(), input.begin(), input.end());
    const Args output = output_arguments(plan);
    args.insert(args.end(), output.begin(), output.end());
    return args;
}

std::vector<FilterStep> height_chain(const std::string& resolution) {
    if (resolution == "original")
        return {};
    return {Scale{resolution, Scale::Side::height}};
}

// Has to agree with the "-map" in output_options: "V:0" is the stream mapped there, while "v:0"
// also counts attached pictures.
std::string video_stream_specifier(const StreamChoice& streams) {
    return streams.video ? "V:0" : "v:0";
}

} // namespace clipsqueeze::engine
