/*
 * Checks how a job for a target size is turned into ffmpeg runs: the exact arguments of the
 * analysis and of the encodes, the height a resolution text stands for, and where each pass's own
 * progress falls on one shared bar. The passes are tied together by a log path, which the analysis
 * and both encodes must name alike. No ffmpeg is started; the tests compare returned values and
 * one message changed in place.
 */
#include "engine/job/two_pass.hpp"
#include "engine/records.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using Args = std::vector<std::string>;

// The spaces, quotes and ñ in the input path must reach ffmpeg unchanged, as part of a single
// argument with no shell quoting added.
JobRequest request(std::string resolution) {
    JobRequest r;
    r.input_path = "/in/My Clip \"1\" ñ.mov";
    r.output_path = "/out/My Clip_compressed.mp4";
    r.goal = TargetSizeGoal{10 * bytes_per_megabyte};
    r.resolution = std::move(resolution);
    r.preset = "veryfast";
    r.duration_secs = 60.0;
    return r;
}

// Both rate limits are twice the video bitrate: 2 * 1237 = 2474. The analysis drops the audio and
// sends its result to the null muxer, so the output path it is given must not appear.
TEST(PassArguments, AnalysisWritesNoFileAndEncodeSharesItsLog) {
    const BitratePlan plan{1237, 96};
    const std::string log = "/tmp/clipsqueeze-passes-abc/x264";
    const std::string out = "/out/.My Clip_compressed.mp4.part";
    EXPECT_EQ(encode_arguments(pass_plan(request("original"), Pass::analyse, plan, log, out)),
              (Args{"-y",
                    "-progress",
                    "pipe:1",
                    "-i",
                    "file:/in/My Clip \"1\" ñ.mov",
                    "-c:v",
                    "libx264",
                    "-b:v",
                    "1237k",
                    "-maxrate",
                    "2474k",
                    "-bufsize",
                    "2474k",
                    "-preset",
                    "veryfast",
                    "-pass",
                    "1",
                    "-passlogfile",
                    log,
                    "-an",
                    "-f",
                    "null",
                    "-"}));
    const Args encode{
        "-y",        "-progress",    "pipe:1",     "-i",       "file:/in/My Clip \"1\" ñ.mov",
        "-vf",       "scale=-2:720", "-c:v",       "libx264",  "-b:v",
        "1237k",     "-maxrate",     "2474k",      "-bufsize", "2474k",
        "-preset",   "veryfast",     "-pass",      "2",        "-passlogfile",
        log,         "-c:a",         "aac",        "-b:a",     "96k",
        "-movflags", "+faststart",   "file:" + out};
    EXPECT_EQ(encode_arguments(pass_plan(request("720"), Pass::encode, plan, log, out)), encode);
    EXPECT_EQ(encode_arguments(pass_plan(request("720"), Pass::encode_again, plan, log, out)),
              encode);
}

// Accepted are the exact word "original", which gives the source's height (1080 here), and plain
// decimal digits without sign, space or leading zero. Zero is refused, and so is 99999999999,
// which does not fit 32 bits.
TEST(OutputHeight, TakesPlainHeightsOrTheSource) {
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {"original", 1080},
        {"720", 720},
        {"360", 360},
        {"1", 1},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"0720", std::nullopt},
        {"+720", std::nullopt},
        {"-2", std::nullopt},
        {"7e2", std::nullopt},
        {"720 ", std::nullopt},
        {"ih/2", std::nullopt},
        {"Original", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, height] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(output_height(text, 1080), height);
    }
}

// The analysis maps to own * 0.4 and either encode to 0.4 + own * 0.6, so an encode at 0.25 stands
// at 0.55. Progress below 0 is raised to 0 first; otherwise the bar would slip back under 0.4 as
// an encode starts.
TEST(PlaceOnBar, AnalysisFillsTheFirstPartAndEachEncodeTheRest) {
    struct Case {
        Pass pass;
        double own;
        double bar;
        std::uint32_t number;
    };
    const std::vector<Case> cases = {
        {Pass::analyse, 0.0, 0.0, 1},
        {Pass::analyse, 0.5, 0.2, 1},
        {Pass::analyse, 1.0, 0.4, 1},
        {Pass::encode, 0.0, 0.4, 2},
        {Pass::encode, 0.5, 0.7, 2},
        {Pass::encode, 1.0, 1.0, 2},
        {Pass::encode_again, 0.25, 0.55, 3},
        // Before a pass's first frame: one frame's time below 0 (a 25 fps clip of 60 s).
        {Pass::analyse, -0.04 / 60, 0.0, 1},
        {Pass::encode, -0.04 / 60, 0.4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " at " + std::to_string(c.own));
        CompressProgress message;
        message.status = JobStatus::compressing;
        message.progress = c.own;
        message.speed = "2x";
        message.out_time_secs = 3.0;
        place_on_bar(c.pass, message);
        EXPECT_DOUBLE_EQ(message.progress, c.bar);
        EXPECT_EQ(message.pass, c.number);
        EXPECT_EQ(message.speed, "2x");
        EXPECT_EQ(message.out_time_secs, 3.0);
    }
}

} // namespace
} // namespace clipsqueeze::engine
