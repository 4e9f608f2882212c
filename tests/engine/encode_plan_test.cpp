// A plan's fields in their places of ffmpeg's list: the order ffmpeg reads them in, each part
// only when set, and the stream choices of a plan that reads another input of a longer list.
#include "engine/job/encode_plan.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

// The separator depends on whether anything is written yet, so {"-y", "-i"} gives "-y -i" with no
// space at either end. Argument boundaries are lost: one argument holding a space reads like two.
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& arg : args)
        out += (out.empty() ? "" : " ") + arg;
    return out;
}

// Every field set: each lands in its place.
EncodePlan full_plan() {
    // Width and height, peak and buffer, and the track numbers all differ, so a value that lands
    // in the wrong place changes the expected text. Designated initializers must follow the order
    // in which the fields are declared.
    return EncodePlan{
        .input = {.url = "file:/v/a.mkv", .seek_secs = 1.25, .length_secs = 2.0},
        .streams = {.video = true, .audio_track = 2, .text_subtitles = {3, 4}},
        .video_filters = {Deinterlace{}, Scale{"720", Scale::Side::width}, EvenCrop{},
                          ToneMap{"zscale=t=linear"}, PixelFormat{"yuv420p"}},
        .video = {.encoder = "libx264",
                  .rate = Bitrate{900, RateCeiling{.peak_kbps = 1800, .buffer_kbits = 3600}},
                  .preset = "slow",
                  .pixel_format = "yuv420p",
                  .bt709_tags = true,
                  .pass = EncoderPass{2, "/t/x264"},
                  .measure_ssim = true},
        .audio = AudioCodec{.encoder = "aac", .kbps = 96, .sample_rate = 48000, .channels = 6},
        .subtitle_encoder = "mov_text",
        .keep_metadata = true,
        .muxer = Muxer::mp4_faststart,
        .output_url = "file:/v/out.mp4",
        .progress_to_pipe = true};
}

TEST(EncodePlan, EachFieldInItsPlace) {
    // The seek and length come before -i, which makes ffmpeg apply them to the input and not to
    // the output. Filters keep their order in the vector, joined by commas: Scale with Side::width
    // puts 720 first, as scale=720:-2. Rates gain a "k", so a peak of 1800 becomes -maxrate 1800k.
    EXPECT_EQ(joined(encode_arguments(full_plan())),
              "-y -progress pipe:1 -ss 1.250 -t 2.000 -i file:/v/a.mkv -map 0:V:0 -map 0:2 "
              "-map 0:3 -map 0:4 -vf bwdif=mode=send_frame,scale=720:-2,"
              "crop=trunc(iw/2)*2:trunc(ih/2)*2,zscale=t=linear,format=yuv420p -c:v libx264 "
              "-b:v 900k -maxrate 1800k -bufsize 3600k -preset slow -pix_fmt yuv420p "
              "-color_primaries bt709 -color_trc bt709 "
              "-colorspace bt709 -pass 2 -passlogfile /t/x264 -ssim 1 -c:a aac -b:a 96k -ar 48000 "
              "-ac 6 -c:s mov_text -map_metadata 0 -movflags +faststart file:/v/out.mp4");
}

TEST(EncodePlan, UnsetPartsAreLeftToFfmpeg) {
    struct Case {
        const char* label;
        EncodePlan plan;
        std::string expected;
    };
    // Leaving audio out and giving an empty AudioCodec differ: the first writes -an and drops the
    // sound, the second writes nothing, so ffmpeg picks its own codec. With Muxer::discard the
    // output URL is not used, and "-f null -" stands in its place.
    const std::vector<Case> cases = {
        {"nothing said", EncodePlan{.input = {.url = "file:/a"}, .output_url = "file:/b"},
         "-y -i file:/a -an file:/b"},
        {"ffmpeg's own sound",
         EncodePlan{.input = {.url = "file:/a"}, .audio = AudioCodec{}, .output_url = "file:/b"},
         "-y -i file:/a file:/b"},
        {"a constant rate, nothing written",
         EncodePlan{.input = {.url = "file:/a"},
                    .video = {.encoder = "libx264", .rate = ConstantRate{23}},
                    .muxer = Muxer::discard,
                    .output_url = "file:/ignored"},
         "-y -i file:/a -c:v libx264 -crf 23 -an -f null -"},
        {"a seek alone",
         EncodePlan{.input = {.url = "file:/a", .seek_secs = 61.5}, .output_url = "file:/b"},
         "-y -ss 61.500 -i file:/a -an file:/b"},
    };
    for (const Case& c : cases) {
        // The label is printed with a failure inside this pass, and EXPECT_EQ lets the remaining
        // cases run.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(joined(encode_arguments(c.plan)), c.expected);
    }
}

// In a list of several inputs, the plan's choices and copied tags name its own.
TEST(EncodePlan, OutputOfAnotherInputNamesThatInput) {
    const EncodePlan plan = full_plan();
    EXPECT_EQ(joined(input_arguments(plan.input)), "-ss 1.250 -t 2.000 -i file:/v/a.mkv");
    // The 3 is the input's index in ffmpeg's list, counted from 0. It replaces the 0 in each -map
    // and in -map_metadata, while input_arguments takes no index.
    const std::string options = joined(output_options(plan, 3));
    EXPECT_TRUE(options.starts_with("-map 3:V:0 -map 3:2 -map 3:3 -map 3:4 -vf ")) << options;
    EXPECT_TRUE(options.ends_with("-c:s mov_text -map_metadata 3")) << options;
    // The options stop before the muxer's flags and the URL, which output_arguments adds last.
    EXPECT_EQ(joined(output_arguments(plan, 3)), options + " -movflags +faststart file:/v/out.mp4");
    EXPECT_TRUE(plan.streams.names_any());
    EXPECT_FALSE(StreamChoice{}.names_any());
    // For ffmpeg, V passes over attached pictures such as cover art, while v counts them as video.
    // The plan that asks for video gets V, the one that names a sound track alone gets v.
    EXPECT_EQ(video_stream_specifier(plan.streams), "V:0");
    EXPECT_EQ(video_stream_specifier(StreamChoice{.audio_track = 1}), "v:0");
}

TEST(EncodePlan, TheRequestsHeightAloneUnlessItStaysTheSources) {
    // An empty chain means that no scaling is asked for. Otherwise the text goes in as given, even
    // an expression such as ih/2, and -2 has ffmpeg work out an even width that keeps the shape:
    // 1920x1080 at 720 becomes 1280x720.
    EXPECT_TRUE(height_chain("original").empty());
    EXPECT_EQ(filter_chain_text(height_chain("720")), "scale=-2:720");
    EXPECT_EQ(filter_chain_text(height_chain("ih/2")), "scale=-2:ih/2");
}

} // namespace
} // namespace clipsqueeze::engine
