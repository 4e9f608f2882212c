/*
 * Checks the arithmetic that turns a target file size into video and audio bitrates, and the texts
 * shown when a target cannot be met. Plans are tested from two sides: a table of fixed results,
 * and sweeps that feed the least target named in a refusal back into plan_bitrates. The other
 * tests cover the rate ceiling, the lower bitrate for a file that came out too large, and how
 * sizes and durations read. Refusals are compared word for word, so rewording one breaks these
 * tests.
 */
#include "engine/job/size_plan.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace clipsqueeze::engine {
namespace {

constexpr std::uint64_t MB = bytes_per_megabyte;

TEST(VideoFloor, RisesWithTheHeight) {
    // The steps include their upper height: 240 still gets 80, 241 already gets 150. Height 0 gets
    // the lowest floor instead of an error.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {0, 80},    {144, 80},  {240, 80},    {241, 150},   {360, 150},   {480, 250},
        {576, 500}, {720, 500}, {1080, 1000}, {1440, 2000}, {2160, 2000},
    };
    for (const auto& [height, floor] : cases) {
        SCOPED_TRACE(height);
        EXPECT_EQ(video_floor_kbps(height), floor);
    }
}

// An empty refusal marks a case that must give a plan; otherwise only the text is compared and
// both bitrates are ignored.
struct PlanCase {
    std::string name;
    SizeGoal goal;
    std::uint32_t video_kbps; // 0 when refused
    std::uint32_t audio_kbps;
    std::string refusal;
};

TEST(PlanBitrates, SplitsTheTargetOrRefusesIt) {
    // Goals list duration, target bytes, height and source bytes; a source of 0 skips the
    // comparison with the source. For 300 s at height 360, 9 MB is about 251 kbps and the plan
    // hands out 168 + 64 = 232. At 8 MB, about 223 kbps, the floor of 150 plus 64 of audio no
    // longer fits beside the container.
    const std::vector<PlanCase> cases = {
        {"roomy: full audio", {60.0, 10 * MB, 720, 100 * MB}, 1237, 128, ""},
        {"audio steps down to 96", {60.0, 3355443, 360, 0}, 328, 96, ""},
        {"tight: audio at 64, video just over the floor", {300.0, 9 * MB, 360, 0}, 168, 64, ""},
        {"below the floor names the least target",
         {300.0, 8 * MB, 360, 0},
         0,
         0,
         "Target too small for a 5:00 video: choose at least 9 MB"},
        {"ten minutes at a small height",
         {602.0, 5 * MB, 240, 0},
         0,
         0,
         "Target too small for a 10:02 video: choose at least 12 MB"},
        {"an hour long",
         {3725.7, 8 * MB, 1080, 0},
         0,
         0,
         "Target too small for a 1:02:05 video: choose at least 485 MB"},
        {"nothing at all",
         {60.0, 0, 360, 0},
         0,
         0,
         "Target too small for a 1:00 video: choose at least 2 MB"},
        {"target above the source",
         {60.0, 25 * MB, 360, 7969178},
         0,
         0,
         "The video is already 7.6 MB, within the 25 MB target: there is nothing to gain"},
        {"target equal to the source",
         {60.0, 8 * MB, 360, 8 * MB},
         0,
         0,
         "The video is already 8.0 MB, within the 8 MB target: there is nothing to gain"},
        {"no duration",
         {0.0, 8 * MB, 360, 0},
         0,
         0,
         "Cannot aim at a size without the video's duration"},
        {"duration not a number",
         {std::nan(""), 8 * MB, 360, 0},
         0,
         0,
         "Cannot aim at a size without the video's duration"},
        {"infinite duration",
         {std::numeric_limits<double>::infinity(), 8 * MB, 360, 0},
         0,
         0,
         "Cannot aim at a size without the video's duration"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = plan_bitrates(c.goal);
        if (c.refusal.empty()) {
            // error() may only be read when there is no plan; the streamed part runs only if the
            // assertion fails.
            ASSERT_TRUE(plan.has_value()) << plan.error();
            EXPECT_EQ(plan->video_kbps, c.video_kbps);
            EXPECT_EQ(plan->audio_kbps, c.audio_kbps);
        } else {
            ASSERT_FALSE(plan.has_value());
            EXPECT_EQ(plan.error(), c.refusal);
        }
    }
}

// The least target a refusal names is enough, one megabyte less is not, and every plan's
// streams fit in the target with room for the container.
TEST(PlanBitrates, NamedLeastTargetIsTheBoundary) {
    for (const double duration : {1.0, 5.0, 60.0, 602.0, 3600.0, 7200.0}) {
        for (const std::uint32_t height : {180u, 360u, 480u, 720u, 1080u, 2160u}) {
            SCOPED_TRACE(std::to_string(duration) + " s at " + std::to_string(height));
            // A target of 0 is refused at each of these durations and heights, which yields the
            // text to read the least target from.
            const auto refused = plan_bitrates({duration, 0, height, 0});
            ASSERT_FALSE(refused.has_value());
            const std::string& text = refused.error();
            const auto at = text.rfind("at least ");
            ASSERT_NE(at, std::string::npos) << text;
            // "at least " is 9 characters long, and stoull stops at the space before "MB".
            const std::uint64_t least = std::stoull(text.substr(at + 9));
            const auto enough = plan_bitrates({duration, least * MB, height, 0});
            ASSERT_TRUE(enough.has_value()) << enough.error();
            EXPECT_GE(enough->video_kbps, video_floor_kbps(height));
            EXPECT_THAT(enough->audio_kbps, ::testing::AnyOf(64u, 96u, 128u));
            // With a least target of 1 MB, one less is the 0 already refused above.
            if (least > 1) {
                EXPECT_FALSE(plan_bitrates({duration, (least - 1) * MB, height, 0}).has_value());
            }
            for (const std::uint64_t target : {least * MB, least * 2 * MB, least * 50 * MB}) {
                const auto plan = plan_bitrates({duration, target, height, 0});
                ASSERT_TRUE(plan.has_value());
                // Kilobits per second to bytes: 1237 + 128 kbps over 60 s is 10237500 bytes, about
                // 97.6 % of 10 MB.
                const double stream_bytes =
                    (plan->video_kbps + plan->audio_kbps) * 1000.0 * duration / 8.0;
                EXPECT_LT(stream_bytes, 0.99 * static_cast<double>(target));
                // The lower bound catches a plan that fits only because it wastes much of the
                // target.
                EXPECT_GT(stream_bytes, 0.80 * static_cast<double>(target));
            }
        }
    }
}

TEST(PlanBitrates, AudioNeverRisesAsTheTargetShrinks) {
    std::uint32_t previous = 128;
    for (std::uint64_t target = 40 * MB; target >= 3 * MB; target -= MB / 4) {
        const auto plan = plan_bitrates({120.0, target, 720, 0});
        // The loop ends here, not at 3 MB: the 500 kbps floor plus 64 of audio over 120 s is
        // 8460000 bytes, more than 8 MB.
        if (!plan)
            break;
        EXPECT_LE(plan->audio_kbps, previous) << target;
        previous = plan->audio_kbps;
    }
    // Proves the sweep got down to the lowest audio step; a refusal at the first target would
    // leave 128 here.
    EXPECT_EQ(previous, 64u);
}

// Twice the average at the most, over two seconds of it; the largest plan stays in range.
TEST(VideoCeiling, FollowsTheBitrate) {
    // Doubling 4000000000 would wrap to 3705032704 in 32 bits, so the peak and the buffer must
    // stop at the largest value instead.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> cases = {
        {2548, 5096, 5096},
        {80, 160, 160},
        {1000000, 2000000, 2000000},
        {4000000000u, 4294967295u, 4294967295u},
    };
    for (const auto& [average, peak, buffer] : cases) {
        SCOPED_TRACE(average);
        const RateCeiling ceiling = video_ceiling(average);
        EXPECT_EQ(ceiling.peak_kbps, peak);
        EXPECT_EQ(ceiling.buffer_kbits, buffer);
    }
}

TEST(LowerVideoKbps, ScalesByTheOvershootWithRoomToSpare) {
    // 1000 scaled by 10/11 is 909, and 881 is 97 % of that, rounded down. One byte too many
    // therefore still lowers the rate, to 969. A new size of 0 leaves the rate alone, and the
    // result never drops to 0.
    EXPECT_EQ(lower_video_kbps(1000, 10 * MB, 11 * MB), 881u);
    EXPECT_EQ(lower_video_kbps(1000, 10 * MB, 10 * MB + 1), 969u);
    EXPECT_EQ(lower_video_kbps(1000, 10 * MB, 0), 1000u);
    EXPECT_EQ(lower_video_kbps(5, 1, 100 * MB), 1u);
}

TEST(SizeTexts, SayHowMuchTooLarge) {
    EXPECT_EQ(over_target_text(10 * MB, 10 * MB + 421888),
              "Could not fit the 10 MB target: the new file is 10.4 MB, 412.0 KB too large");
    EXPECT_EQ(over_target_text(9961472, 9961472 + 2 * MB),
              "Could not fit the 9.5 MB target: the new file is 11.5 MB, 2.0 MB too large");
    // Whole megabytes lose the decimal that size_text prints ("8.0 MB"), while 9961472 bytes, 9.5
    // MB, keep it.
    EXPECT_EQ(megabytes_text(8 * MB), "8 MB");
    EXPECT_EQ(megabytes_text(500 * MB), "500 MB");
    EXPECT_EQ(megabytes_text(9961472), "9.5 MB");
    EXPECT_EQ(megabytes_text(500), "500 B");
    EXPECT_EQ(megabytes_text(0), "0 B");
    EXPECT_EQ(megabytes_text(2048 * MB + 1), "2.00 GB");
}

TEST(SizeText, MatchesThePagesFormatAtEachUnitsEdge) {
    // The unit is chosen before rounding, so one byte under a megabyte reads "1024.0 KB" and not
    // "1.0 MB". Gigabytes take two decimals: 1229 / 1024 is 1.20.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {MB - 1, "1024.0 KB"},
        {MB, "1.0 MB"},
        {240 * MB, "240.0 MB"},
        {1024 * MB - 1, "1024.0 MB"},
        {1024 * MB, "1.00 GB"},
        {1229 * MB, "1.20 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST(DurationText, MatchesThePagesFormat) {
    // Seconds are cut, not rounded, and hours run on past 24. Negative and NaN durations read as
    // zero.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0:00"},         {59.9, "0:59"},      {602.0, "10:02"},
        {3599.0, "59:59"},     {3600.0, "1:00:00"}, {3725.7, "1:02:05"},
        {90000.0, "25:00:00"}, {-1.0, "0:00"},      {std::nan(""), "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(duration_text(seconds), text);
    }
}

} // namespace
} // namespace clipsqueeze::engine
