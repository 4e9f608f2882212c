// The samples' pure parts: where a clip is sampled, what a sample weighs, how that scales to the
// whole clip (weighed by the source's own bytes), the search over the rate factor, and the sampling
// runs' argument lists.
#include "engine/sample/compare_room.hpp"
#include "engine/sample/estimate_slot.hpp"
#include "engine/sample/extrapolate.hpp"
#include "engine/sample/look_levels.hpp"
#include "engine/sample/look_search.hpp"
#include "engine/sample/sample_commands.hpp"
#include "engine/sample/sample_measure.hpp"
#include "engine/sample/sample_plan.hpp"
#include "engine/sample/source_spread.hpp"
#include "fake_child.hpp"
#include "support/temp_dir.hpp"
#include "tiny_movie.hpp"

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace clipsqueeze::engine {

// Lets a failed comparison print a stretch as readable numbers. GoogleTest finds it by
// argument-dependent lookup, which does not look into the unnamed namespace below, so it has to
// stay out here.
void PrintTo(const Stretch& stretch, std::ostream* out) {
    *out << "{" << stretch.start_secs << ", " << stretch.length_secs << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One clip length in seconds and the stretches planned for it, in clip order.
struct PlanCase {
    double duration;
    std::vector<Stretch> expected;
};

TEST(SamplePlan, SpreadsStretchesOverTheClipAndTakesAShortClipWhole) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Past 10 s the clip is cut into equal parts and a 2 s stretch is centred in each. At 60 s
    // there are three parts of 20 s with centres at 10, 30 and 50, so the starts are 9, 29 and 49.
    // At 3600 s there are five parts of 720 s, and the first start is 360 - 1 = 359. Lengths that
    // are zero, negative, NaN or infinite give an empty plan.
    const std::vector<PlanCase> cases{
        {0.0, {}},
        {-3.0, {}},
        {nan, {}},
        {inf, {}},
        {0.5, {{0.0, 0.5}}},
        {10.0, {{0.0, 10.0}}}, // short enough to take whole
        {10.5, {{0.75, 2.0}, {4.25, 2.0}, {7.75, 2.0}}},
        {30.0, {{4.0, 2.0}, {14.0, 2.0}, {24.0, 2.0}}},
        {60.0, {{9.0, 2.0}, {29.0, 2.0}, {49.0, 2.0}}},
        {80.0, {{9.0, 2.0}, {29.0, 2.0}, {49.0, 2.0}, {69.0, 2.0}}},
        {3600.0, {{359.0, 2.0}, {1079.0, 2.0}, {1799.0, 2.0}, {2519.0, 2.0}, {3239.0, 2.0}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(plan_samples(c.duration), c.expected);
    }
    // The search's stretches are shorter and fewer.
    EXPECT_EQ(plan_samples(60.0, search_shape),
              (std::vector<Stretch>{{9.5, 1.0}, {29.5, 1.0}, {49.5, 1.0}}));
    EXPECT_EQ(plan_samples(2.5, search_shape), (std::vector<Stretch>{{0.0, 2.5}}));
    // The same centring with stretches of 1 s: three parts of 1.5 s have their centres at 0.75,
    // 2.25 and 3.75, and each start lies half a second earlier. The 2.5 s clip above is still
    // taken whole.
    EXPECT_EQ(plan_samples(4.5, search_shape),
              (std::vector<Stretch>{{0.25, 1.0}, {1.75, 1.0}, {3.25, 1.0}}));
    // Four stretches of 2 s each.
    EXPECT_DOUBLE_EQ(covered_secs(plan_samples(80.0)), 8.0);
}

TEST(SamplePlan, StretchesStartJustAfterTheKeyframeBeforeThem) {
    // 0.5 has no keyframe before it and stays. 9.0 moves back to the keyframe at 8.0, and 29.0
    // uses the keyframe at exactly 29.0. The start is placed 0.01 s after the keyframe, which is
    // less than one 0.04 s frame, and the lengths do not change.
    const std::vector<Stretch> planned{{0.5, 2.0}, {9.0, 2.0}, {29.0, 2.0}};
    EXPECT_EQ(start_at_keyframes(planned, {1.0, 8.0, 16.0, 29.0}, 0.04),
              (std::vector<Stretch>{{0.5, 2.0}, {8.01, 2.0}, {29.01, 2.0}}));
    // Without known keyframes the plan is returned as it was.
    EXPECT_EQ(start_at_keyframes(planned, {}, 0.04), planned);
}

TEST(SamplePlan, EveryStretchLiesInsideTheClip) {
    // The steps grow by a constant factor, so a few rounds cover both the clips taken whole and
    // the long ones that are split.
    for (double duration = 0.1; duration < 400.0; duration *= 1.37) {
        SCOPED_TRACE(duration);
        const auto stretches = plan_samples(duration);
        ASSERT_FALSE(stretches.empty());
        ASSERT_LE(stretches.size(), measure_shape.most);
        for (const Stretch& stretch : stretches) {
            EXPECT_GE(stretch.start_secs, 0.0);
            // The small margin allows for rounding when start and length are added, as in a clip
            // taken whole.
            EXPECT_LE(stretch.start_secs + stretch.length_secs, duration + 1e-9);
        }
    }
}

// Builds a measure from the parts these cases vary. The part between audio and tables is fixed at
// zero, so the arguments do not line up one for one with the fields.
SampleMeasure sample(double seconds, std::uint32_t frames, std::uint64_t first,
                     std::uint64_t others, std::uint64_t audio, std::uint64_t tables,
                     std::uint64_t fixed) {
    return SampleMeasure{seconds, frames, first, others, audio, 0, tables, fixed};
}

// The expected estimate is written by position: total, video, audio, container, a part that is
// zero in all cases, the number of samples and the seconds they cover. The test does not compare
// the fifth value.
struct ScaleCase {
    std::string label;
    std::vector<SampleMeasure> samples;
    double duration;
    SizeEstimate expected;
};

TEST(Extrapolation, ScalesEachPartAsItGrowsWithTheClip) {
    // Video is rebuilt from frame counts, while sound and tables grow by clip length over sampled
    // length. In "still picture", 100 s at 25 fps is 2500 frames: 10 keyframes of 20000 and 2490
    // others of 20. The tables, 1200 over 4 s, become 30000, and the fixed 1000 is added once. In
    // "no duration" the byte counts are zero but the sample figures are still filled in.
    const std::vector<ScaleCase> cases{
        // One stretch that is the whole clip: its own weight, exactly.
        {"whole clip",
         {sample(6.0, 150, 9000, 14900, 96000, 2000, 1500)},
         6.0,
         SizeEstimate{123400, 23900, 96000, 3500, 0, 1, 6.0}},
        // 60 s at 25 fps: 1500 frames, 6 keyframes at the mean opening (10000), 1494 others at
        // the mean other frame (100); sound and tables times 10; the fixed boxes once.
        {"three stretches",
         {sample(2.0, 50, 12000, 4900, 32000, 700, 1500),
          sample(2.0, 50, 8000, 4900, 32000, 700, 1500),
          sample(2.0, 50, 10000, 4900, 32000, 700, 1500)},
         60.0,
         SizeEstimate{60000 + 149400 + 960000 + 21000 + 1500, 60000 + 149400, 960000, 22500, 0, 3,
                      6.0}},
        // A still picture: keyframes are almost all of it, so they must not be counted once per
        // sample's worth of clip.
        {"still picture",
         {sample(2.0, 50, 20000, 49 * 20, 0, 600, 1000),
          sample(2.0, 50, 20000, 49 * 20, 0, 600, 1000)},
         100.0,
         SizeEstimate{10 * 20000 + 2490 * 20 + 30000 + 1000, 10 * 20000 + 2490 * 20, 0, 31000, 0, 2,
                      4.0}},
        // Sound alone.
        {"no video",
         {sample(2.0, 0, 0, 0, 32000, 300, 900)},
         10.0,
         SizeEstimate{160000 + 1500 + 900, 0, 160000, 2400, 0, 1, 2.0}},
        {"no samples", {}, 10.0, SizeEstimate{}},
        {"no duration",
         {sample(2.0, 50, 100, 100, 100, 100, 100)},
         0.0,
         SizeEstimate{0, 0, 0, 0, 0, 1, 2.0}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The keyframe interval and the spread weights are left at their defaults here, so the
        // expected figures assume weights that change nothing.
        const SizeEstimate got = extrapolate(c.samples, c.duration);
        EXPECT_EQ(got.bytes, c.expected.bytes);
        EXPECT_EQ(got.video_bytes, c.expected.video_bytes);
        EXPECT_EQ(got.audio_bytes, c.expected.audio_bytes);
        EXPECT_EQ(got.container_bytes, c.expected.container_bytes);
        EXPECT_EQ(got.samples, c.expected.samples);
        EXPECT_DOUBLE_EQ(got.sampled_secs, c.expected.sampled_secs);
    }
}

TEST(Extrapolation, WeighsTheMeanFramesByHowTheSourceSpreadsItsBytes) {
    // The "three stretches" case with the samples' keyframes worth half the clip's mean one and
    // their other frames twice the clip's mean: 6 keyframes at 5000, 1494 others at 200.
    const std::vector<SampleMeasure> samples{sample(2.0, 50, 10000, 4900, 0, 0, 0),
                                             sample(2.0, 50, 10000, 4900, 0, 0, 0),
                                             sample(2.0, 50, 10000, 4900, 0, 0, 0)};
    // The interval is spelled out only because the weights come after it. With these weights the
    // video is 30000 + 298800 = 328800 bytes; unweighted it would be 60000 + 149400 = 209400.
    const SizeEstimate got =
        extrapolate(samples, 60.0, x264_keyframe_interval, SpreadWeights{0.5, 2.0});
    EXPECT_EQ(got.video_bytes, 6u * 5000u + 1494u * 200u);
}

// A source of 25 frames a second whose frame i weighs `size(i)`, a keyframe every `gop` frames.
Keyframes source_of(std::size_t frames, std::size_t gop,
                    const std::function<std::uint64_t(std::size_t)>& size) {
    Keyframes source;
    // Matches the 0.04 s steps used for the frame times below; the two must change together.
    source.frame_secs = 0.04;
    for (std::size_t i = 0; i < frames; ++i) {
        // Frame 0 is always a keyframe, so a source with any frames at all has at least one entry
        // in `times`.
        const bool key = i % gop == 0;
        source.frames.push_back(StoredFrame{0.04 * static_cast<double>(i), size(i), key});
        if (key)
            source.times.push_back(0.04 * static_cast<double>(i));
    }
    // The end of the last frame, not its start: 750 frames end at 30 s, while the last one starts
    // at 29.96 s.
    source.end_secs = 0.04 * static_cast<double>(frames);
    return source;
}

TEST(SourceSpread, WeighsTheStretchesAgainstTheWholeClip) {
    struct Case {
        const char* label;
        Keyframes source;
        std::vector<Stretch> stretches;
        SpreadWeights expected;
    };
    // 30 s, a keyframe every 2 s; the stretches at 4, 14 and 24 s, each holding one keyframe.
    const std::vector<Stretch> three{{4.01, 2.0}, {14.01, 2.0}, {24.01, 2.0}};
    // With a keyframe every 50 frames, keyframes weigh 9000 and the other frames 900.
    const auto even = [](std::size_t i) -> std::uint64_t { return i % 50 == 0 ? 9000 : 900; };
    // Busy for the first 10 s only: the first stretch meets it, the others do not.
    const auto early = [](std::size_t i) -> std::uint64_t {
        // Frame 250 starts at 10 s. Keyframes and other frames grow by the same factor, so both
        // expected weights are equal in each row built on this source.
        const std::uint64_t scale = i < 250 ? 10 : 1;
        return scale * (i % 50 == 0 ? 9000 : 900);
    };
    // A weight is the clip's mean frame over the stretches' mean frame, so 4 / 10 = 0.4 when the
    // stretches lie only in the busy part. In the row held to the most, frames from 700 on weigh
    // 100000 and the others 100. The clip's mean is then 6760, about 68 times what the stretch
    // sees, and the result is capped. With no sizes, no stretches or no frames of one kind, the
    // weight stays 1.
    const std::vector<Case> cases{
        {"even", source_of(750, 50, even), three, {1.0, 1.0}},
        // The clip's mean frame is (5 * 10 + 10) / 15 = 4 times the quiet one, the stretches'
        // (10 + 1 + 1) / 3 = 4 times it too: nothing to weigh.
        {"busy start, met once in three", source_of(750, 50, early), three, {1.0, 1.0}},
        // Stretches only in the busy part: their frames weigh 10, the clip's mean 4.
        {"busy start, met always",
         source_of(750, 50, early),
         {{2.01, 2.0}, {4.01, 2.0}, {6.01, 2.0}},
         {0.4, 0.4}},
        // Stretches only in the quiet part: 4 times, at most most_spread_factor.
        {"busy start, never met",
         source_of(750, 50, early),
         {{14.01, 2.0}, {24.01, 2.0}},
         {4.0, 4.0}},
        {"ten times the mean is held to the most",
         source_of(750, 50, [](std::size_t i) { return std::uint64_t{i >= 700 ? 100000u : 100u}; }),
         {{10.01, 2.0}},
         {most_spread_factor, most_spread_factor}},
        // Every frame a keyframe: no other frame in the stretches to weigh.
        {"all keyframes",
         source_of(100, 1, [](std::size_t) { return std::uint64_t{900}; }),
         {{1.0, 1.0}},
         {1.0, 1.0}},
        {"no sizes", Keyframes{}, three, {1.0, 1.0}},
        {"no stretches", source_of(750, 50, early), {}, {1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Keyframes and other frames are compared with their own kind, so each gets a separate
        // weight.
        const SpreadWeights got = spread_weights(c.source, c.stretches);
        EXPECT_NEAR(got.keyframe, c.expected.keyframe, 1e-9);
        EXPECT_NEAR(got.other, c.expected.other, 1e-9);
    }
}

// --- a small MP4 as ffmpeg's muxer lays it out -------------------------------------------------

using clipsqueeze::testing::be;
using clipsqueeze::testing::mp4_box;

// Builds one track with just the boxes the measuring reads. The stsz box states 0 as the common
// sample size, which in MP4 means that a count and a table of single sizes follow. The other
// tables are zero-filled and matter for their length alone, which the test of table bytes counts
// on.
std::string track(const std::string& handler, std::uint32_t timescale, std::uint32_t duration,
                  const std::vector<std::uint32_t>& sizes) {
    std::string stsz = be(0, 4) + be(0, 4) + be(sizes.size(), 4);
    for (const auto size : sizes)
        stsz += be(size, 4);
    const std::string stbl = mp4_box("stsd", be(0, 8)) + mp4_box("stts", be(0, 16)) +
                             mp4_box("stsz", stsz) + mp4_box("stco", be(0, 8) + be(0, 4));
    // A version 0 header: 12 bytes of flags and dates come first, then the timescale and the
    // duration in its units, then 4 bytes of language and padding. Shifting any of these would
    // make the reader take the wrong numbers.
    const std::string mdhd = be(0, 12) + be(timescale, 4) + be(duration, 4) + be(0, 4);
    // The handler type, "vide" or "soun" here, is what marks a track as picture or sound. It sits
    // 8 bytes into the box and is followed by 12 reserved bytes and an empty, terminated name.
    const std::string hdlr = be(0, 8) + handler + be(0, 12) + '\0';
    return mp4_box("trak", mp4_box("tkhd", be(0, 84)) +
                               mp4_box("mdia", mp4_box("mdhd", mdhd) + mp4_box("hdlr", hdlr) +
                                                   mp4_box("minf", mp4_box("stbl", stbl))));
}

TEST(SampleMeasure, FindsTheVideosKeyframesInItsTables) {
    // 25 frames a second (512 of 12800) and then a run of longer ones; keyframes 1, 3 and 5.
    const std::string stbl =
        mp4_box("stts", be(0, 4) + be(2, 4) + be(3, 4) + be(512, 4) + be(2, 4) + be(1024, 4)) +
        mp4_box("stss", be(0, 4) + be(3, 4) + be(1, 4) + be(3, 4) + be(5, 4)) +
        mp4_box("stsz", be(0, 4) + be(0, 4) + be(5, 4) + be(500, 4) + be(10, 4) + be(400, 4) +
                            be(20, 4) + be(300, 4));
    // The stated duration agrees with the time table: 3 * 512 + 2 * 1024 = 3584 units of 1/12800
    // s, which is 0.28 s.
    const std::string mdhd = be(0, 12) + be(12800, 4) + be(3584, 4) + be(0, 4);
    const std::string hdlr = be(0, 8) + "vide" + be(0, 12) + '\0';
    const std::string trak =
        mp4_box("trak", mp4_box("mdia", mp4_box("mdhd", mdhd) + mp4_box("hdlr", hdlr) +
                                            mp4_box("minf", mp4_box("stbl", stbl))));
    const Keyframes keyframes = video_keyframes(mp4_box("moov", trak));
    // The stss box numbers samples from 1. Keyframe 3 starts after two frames of 0.04 s, at 0.08,
    // and keyframe 5 after three of 0.04 s and one of 0.08 s, at 0.2.
    EXPECT_THAT(keyframes.times, ElementsAre(0.0, 0.08, 0.2));
    // This is the frame length of the first run, 512 / 12800, and not the mean over the clip,
    // which would be 0.056.
    EXPECT_DOUBLE_EQ(keyframes.frame_secs, 0.04);
    EXPECT_DOUBLE_EQ(keyframes.end_secs, 0.28); // three of 0.04 s and two of 0.08 s
    ASSERT_EQ(keyframes.frames.size(), 5u);
    // Sizes come from stsz and the key flags from stss; both have to line up by sample number.
    const std::pair<std::uint64_t, bool> sizes[] = {
        {500, true}, {10, false}, {400, true}, {20, false}, {300, true}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(keyframes.frames[i].bytes, sizes[i].first) << i;
        EXPECT_EQ(keyframes.frames[i].key, sizes[i].second) << i;
    }
    EXPECT_DOUBLE_EQ(keyframes.frames[4].secs, 0.2);
    // A movie without tracks gives an empty result and not an error.
    EXPECT_TRUE(video_keyframes(mp4_box("moov", "")).times.empty());
}

// The tracks' decoding-time tables say how long the file truly runs, whatever its headers state:
// the longest track's, the sound's when it outlasts the pictures.
TEST(SampleMeasure, TracksEndWhereTheirLongestTableEnds) {
    // Builds a track whose stated duration and time table are set apart, so the two can contradict
    // each other. An empty `stts` leaves out the table altogether.
    const auto timed = [](std::string_view handler, std::uint32_t timescale, std::uint32_t stated,
                          const std::string& stts) {
        const std::string mdhd = be(0, 12) + be(timescale, 4) + be(stated, 4) + be(0, 4);
        const std::string hdlr = be(0, 8) + std::string(handler) + be(0, 12) + '\0';
        return mp4_box("trak", mp4_box("mdia", mp4_box("mdhd", mdhd) + mp4_box("hdlr", hdlr) +
                                                   mp4_box("minf", mp4_box("stbl", stts))));
    };
    // 125 frames of 512 at 12800 a second: 5 s, while the header states ten hours.
    const std::string video = timed("vide", 12800, 460800000,
                                    mp4_box("stts", be(0, 4) + be(1, 4) + be(125, 4) + be(512, 4)));
    // 282 packets of 1024 and one of 512 at 48000 a second: 6.027 s.
    const std::string audio = timed(
        "soun", 48000, 96000,
        mp4_box("stts", be(0, 4) + be(2, 4) + be(282, 4) + be(1024, 4) + be(1, 4) + be(512, 4)));
    EXPECT_DOUBLE_EQ(tracks_end_secs(mp4_box("moov", video)), 5.0);
    // With both tracks present the longer sound decides, at about 6.027 s. Its header states 96000
    // / 48000 = 2 s, which is ignored like the ten hours of the video.
    EXPECT_DOUBLE_EQ(tracks_end_secs(mp4_box("moov", video + audio)), (282.0 * 1024 + 512) / 48000);
    // Without a time table the answer is 0, which length_from_tables below treats as having
    // nothing to go by. Bytes that are no movie give 0 as well.
    EXPECT_DOUBLE_EQ(tracks_end_secs(mp4_box("moov", timed("vide", 12800, 0, ""))), 0.0);
    EXPECT_DOUBLE_EQ(tracks_end_secs("no movie box"), 0.0);
}

// An empty result means the stated length is kept. The stated length has to be longer both in
// seconds and in proportion before the tables replace it: 60 against 50 is 10 s too long, yet only
// by a fifth, so it stays.
TEST(Extrapolation, TheLengthFromTheTablesOnlyWhenTheStatedOneIsFarLonger) {
    struct Case {
        double stated;
        double tables;
        std::optional<double> expected;
    };
    // An infinite stated length also counts as far longer, so a usable length can still come from
    // the tables.
    const Case cases[] = {
        {36000.0, 5.0, 5.0},        // a header that claims ten hours for five seconds
        {20.0, 5.0, 5.0},           // four times as long
        {7.5, 5.0, 5.0},            // half as long again, and 2.5 s more
        {6.0, 5.0, std::nullopt},   // within 2 s: the sound a little longer, a trim
        {60.0, 50.0, std::nullopt}, // within a quarter
        {5.0, 5.0, std::nullopt},
        {4.0, 5.0, std::nullopt},     // tables longer than stated: the stated length stands
        {36000.0, 0.0, std::nullopt}, // no tables
        {std::numeric_limits<double>::infinity(), 5.0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stated) + " against " + std::to_string(c.tables));
        EXPECT_EQ(length_from_tables(c.stated, c.tables), c.expected);
    }
}

TEST(Extrapolation, SamplesReadShortWhenTheyHoldUnderHalfOfWhatWasAsked) {
    // Only the seconds matter to this check, so the other fields are left at their defaults.
    const auto read = [](std::vector<double> seconds) {
        std::vector<SampleMeasure> samples;
        for (const double s : seconds)
            samples.push_back(SampleMeasure{.seconds = s});
        return samples;
    };
    EXPECT_FALSE(samples_read_short(read({2.0, 2.0, 2.0}), 6.0));
    // The samples hold 3 s of the 6 asked for, which is exactly half and still enough. The next
    // line holds 2 s and counts as short.
    EXPECT_FALSE(samples_read_short(read({2.0, 1.0, 0.0}), 6.0)); // the last stretch at the end
    EXPECT_TRUE(samples_read_short(read({2.0, 0.0, 0.0}), 6.0));
    EXPECT_TRUE(samples_read_short(read({0.0, 0.0, 0.0}), 6.0));
    // Nothing asked for and nothing read is not a short read.
    EXPECT_FALSE(samples_read_short({}, 0.0));
}

TEST(SampleMeasure, ReadsTheTracksSampleSizesAndTellsTablesFromFixedBoxes) {
    // Both tracks last 2 s: 25600 / 12800 for the video and 96000 / 48000 for the sound. The first
    // video frame is kept apart from the others, which add up to 300 + 200 + 100 = 600.
    const std::string video = track("vide", 12800, 25600, {5000, 300, 200, 100});
    const std::string audio = track("soun", 48000, 96000, {400, 400, 400});
    const std::string moov = mp4_box("moov", mp4_box("mvhd", be(0, 100)) + video + audio);
    // The media data is exactly as long as the sizes in the two tables add up to, which lets the
    // sum over the whole file below come out even.
    const std::string mdat = mp4_box("mdat", std::string(5000 + 600 + 1200, 'x'));
    const std::string file = mp4_box("ftyp", "isom" + be(0, 4)) + moov + mdat;
    const auto measure = measure_sample(file);
    ASSERT_TRUE(measure.has_value()) << measure.error();
    EXPECT_DOUBLE_EQ(measure->seconds, 2.0);
    EXPECT_EQ(measure->video_frames, 4u);
    EXPECT_EQ(measure->first_video_frame, 5000u);
    EXPECT_EQ(measure->other_video_frames, 600u);
    EXPECT_EQ(measure->audio_bytes, 1200u);
    EXPECT_EQ(measure->other_bytes, 0u);
    // stts 24 + stsz 20 + 4 a sample + stco 20, in each track.
    EXPECT_EQ(measure->table_bytes, (24u + 20u + 16u + 20u) + (24u + 20u + 12u + 20u));
    // Each byte of the file is counted in exactly one part, so the parts add up to the file size.
    // The fixed bytes are what is left over, such as the ftyp box, the movie and track headers and
    // the header of the media data.
    EXPECT_EQ(measure->fixed_bytes + measure->table_bytes + 5000u + 600u + 1200u, file.size());

    EXPECT_FALSE(measure_sample("").has_value());
    // A well-formed file without a movie box gets its own error text, apart from the empty input
    // above.
    EXPECT_EQ(measure_sample(mp4_box("ftyp", "isom") + mdat).error(), "no movie box");
    // A box that claims more than the file holds ends the walk instead of reading past it.
    EXPECT_FALSE(measure_sample(be(1000, 4) + "moov" + video).has_value());
}

// A count with no table behind it (one size for every sample, one duration for a run) is not
// believed past what any clip holds: a damaged source makes no table of four billion entries.
TEST(SampleMeasure, CountsNoTableHoldsAreNotBelieved) {
    // The largest count 32 bits can hold. Both counts that use it stand in boxes of a few bytes,
    // so the size of the box does not show that the count is impossible.
    const std::string huge = be(0xffffffffu, 4);
    const std::string stbl = mp4_box("stts", be(0, 4) + be(1, 4) + huge + be(512, 4)) +
                             mp4_box("stss", be(0, 4) + be(1, 4) + be(1, 4)) +
                             mp4_box("stsz", be(0, 4) + be(100, 4) + huge);
    const std::string mdhd = be(0, 12) + be(12800, 4) + be(3584, 4) + be(0, 4);
    const std::string hdlr = be(0, 8) + "vide" + be(0, 12) + '\0';
    const std::string moov = mp4_box(
        "moov", mp4_box("trak", mp4_box("mdia", mp4_box("mdhd", mdhd) + mp4_box("hdlr", hdlr) +
                                                    mp4_box("minf", mp4_box("stbl", stbl)))));
    const Keyframes keyframes = video_keyframes(moov);
    // The keyframe list is a real table with one entry, so it is still read: sample 1 starts at 0.
    // The frame list depends on the count that is not believed and stays empty.
    EXPECT_THAT(keyframes.times, ElementsAre(0.0));
    EXPECT_TRUE(keyframes.frames.empty());
    const auto measure = measure_sample(mp4_box("ftyp", "isom") + moov);
    // The file is still measured, with no video frames, and not rejected as a whole.
    ASSERT_TRUE(measure.has_value()) << measure.error();
    EXPECT_EQ(measure->video_frames, 0u);
}

// --- the search ---------------------------------------------------------------------------------

// An SSIM curve like x264's: 1 - SSIM grows exponentially with the rate factor.
std::function<double(std::uint32_t)> curve(double at_23, double slope) {
    // Subtracting 23.0 makes the difference a double. With an integer 23, rate factors below it
    // would wrap round as unsigned numbers. At 23 the exponent is 0, so the curve passes through
    // `at_23` exactly.
    return [=](std::uint32_t crf) { return 1.0 - (1.0 - at_23) * std::exp(slope * (crf - 23.0)); };
}

// `expected` is the rate factor chosen even when nothing is good enough; `reached` tells whether
// the level was really met there.
struct SearchCase {
    std::string label;
    std::function<double(std::uint32_t)> ssim;
    double level;
    std::uint32_t expected;
    bool reached;
};

TEST(LookSearch, FindsTheLargestRateFactorThatReachesTheLevel) {
    // The answers follow from solving the curve for the level. For "steep", 0.01 * exp(0.25 * d)
    // stays within 0.05 up to d = 6.4, which gives 23 + 6 = 29. "still picture" would allow far
    // more and is held to 42, the top of the range. "noise" would need a rate factor below 12, so
    // the search settles on 12 without reaching the level.
    const std::vector<SearchCase> cases{
        // 1 - SSIM doubles from 0.025 at 23 in 5.8 steps: 0.03 a little past 24.
        {"typical", curve(0.975, 0.12), 0.97, 24, true},
        {"steep", curve(0.99, 0.25), 0.95, 29, true},
        {"flat", curve(0.99, 0.04), 0.985, 33, true},
        {"still picture: the highest", curve(0.999, 0.05), 0.95, 42, true},
        {"noise: nothing reaches it", curve(0.80, 0.1), 0.985, 12, false},
        {"exactly on the level", [](std::uint32_t crf) { return crf <= 30 ? 0.97 : 0.969; }, 0.97,
         30, true},
        // Not smooth at all: the bracket still closes on the answer.
        {"a step", [](std::uint32_t crf) { return crf <= 17 ? 0.999 : 0.5; }, 0.97, 17, true},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.label);
        LookSearch search(c.level);
        std::vector<std::uint32_t> tried;
        // Each rate factor handed out has to be answered with record() before the next is asked
        // for, as the next choice depends on the figures so far. An empty result ends the search.
        while (const auto crf = search.next()) {
            // Keeps a search that never settles from looping for ever.
            ASSERT_LE(tried.size(), LookSearch::most_steps);
            tried.push_back(*crf);
            search.record(*crf, c.ssim(*crf));
        }
        EXPECT_EQ(search.choice(), c.expected) << ::testing::PrintToString(tried);
        // Reached: the figure measured at the choice is at the level or above it.
        const auto at_choice = search.choice_ssim();
        // The choice may have no figure of its own, so the optional is checked before it is read.
        EXPECT_EQ(at_choice.has_value() && *at_choice >= c.level, c.reached);
        EXPECT_EQ(tried.front(), LookSearch::first_try);
    }
}

TEST(LookSearch, InRoundsFindsTheSameAnswerInThreeRoundsOrFewer) {
    for (double slope = 0.06; slope <= 0.2; slope += 0.02)
        for (const LookLevel& level : look_levels) {
            const auto ssim = curve(0.975, slope);
            LookSearch search(level.min_ssim);
            std::size_t rounds = 0;
            // One round hands out several rate factors that can be measured together, and all of
            // them are recorded before the next round is asked for. An empty round means the
            // search is done.
            for (auto crfs = search.next_round(); !crfs.empty(); crfs = search.next_round()) {
                ++rounds;
                // The first round may ask for three rate factors and later ones for two, so three
                // rounds measure at most 3 + 2 + 2 = 7.
                ASSERT_LE(crfs.size(), rounds == 1 ? 3u : 2u);
                for (const auto crf : crfs)
                    search.record(crf, ssim(crf));
            }
            // Finds the answer by trying the whole range from 12 to 42. The loop goes upwards, so
            // the last hit is the largest. If nothing reaches the level, 12 remains, which is also
            // what the search falls back to.
            std::uint32_t truth = 12;
            for (std::uint32_t crf = 12; crf <= 42; ++crf)
                if (ssim(crf) >= level.min_ssim)
                    truth = crf;
            EXPECT_EQ(search.choice(), truth) << slope << " " << level.id;
            EXPECT_LE(rounds, 3u) << slope << " " << level.id;
        }
}

TEST(LookSearch, EndsInFiveStepsOrFewerOnSmoothCurves) {
    for (double slope = 0.06; slope <= 0.2; slope += 0.02)
        for (const LookLevel& level : look_levels) {
            LookSearch search(level.min_ssim);
            while (const auto crf = search.next())
                search.record(*crf, curve(0.975, slope)(*crf));
            // Plain halving over the 31 rate factors from 12 to 42 can need five measurements, so
            // the search must not do worse than that on smooth curves.
            EXPECT_LE(search.steps(), 5u) << slope << " " << level.id;
        }
}

TEST(LookLevels, NamesTheThreeLooksAndTheOneAFigureReaches) {
    ASSERT_TRUE(find_look_level("very_close").has_value());
    EXPECT_DOUBLE_EQ(find_look_level("very_close")->min_ssim, 0.97);
    // Levels are found by their exact id; a label with capitals and a space does not match.
    EXPECT_FALSE(find_look_level("Very close").has_value());
    // The answer is the strictest level whose minimum the figure meets. The minimum itself counts,
    // so 0.985 is still "indistinguishable" while 0.9849 drops to the next one. A figure below all
    // of them gives an empty id.
    EXPECT_EQ(level_reached(0.99), "indistinguishable");
    EXPECT_EQ(level_reached(0.985), "indistinguishable");
    EXPECT_EQ(level_reached(0.9849), "very_close");
    EXPECT_EQ(level_reached(0.95), "good");
    EXPECT_EQ(level_reached(0.9), "");
}

// --- argument lists and reports -----------------------------------------------------------------

TEST(SampleCommands, EncodesEachStretchWithTheJobsOwnOptionsAndStreams) {
    // The job's plan and the list it stands for.
    const EncodePlan job{.input = {.url = "file:/v/a.mov"},
                         .streams = {.video = true, .audio_track = 2},
                         .video_filters = {Scale{"720"}},
                         .video = {.encoder = "libx264", .rate = ConstantRate{30}},
                         .audio = AudioCodec{.encoder = "aac"},
                         .keep_metadata = true,
                         .muxer = Muxer::mp4_faststart,
                         .output_url = "file:/v/out.mp4",
                         .progress_to_pipe = true};
    // The map "0:V:0" takes the first video stream that is not an attached picture such as cover
    // art, and "0:2" takes the stream with index 2 of the file.
    const std::vector<std::string> job_list{"-y",
                                            "-progress",
                                            "pipe:1",
                                            "-i",
                                            "file:/v/a.mov",
                                            "-map",
                                            "0:V:0",
                                            "-map",
                                            "0:2",
                                            "-vf",
                                            "scale=-2:720",
                                            "-c:v",
                                            "libx264",
                                            "-crf",
                                            "30",
                                            "-c:a",
                                            "aac",
                                            "-map_metadata",
                                            "0",
                                            "-movflags",
                                            "+faststart",
                                            "file:/v/out.mp4"};
    EXPECT_EQ(encode_arguments(job), job_list);
    // One run encodes both stretches, with the source opened once for each and one output file
    // apiece.
    const auto args = sample_encode_arguments(job, {{9.0, 2.0}, {29.5, 2.0}},
                                              {"file:/t/s0.mp4", "file:/t/s1.mp4"});
    // The -ss and -t stand before their -i and so limit the reading of that input, not the output.
    // Each output repeats the job's options, but its maps and -map_metadata point to its own
    // input, 0 or 1. The progress pipe is not taken over, although the job asks for it.
    EXPECT_THAT(args, ElementsAreArray(std::vector<std::string>{"-y",
                                                                "-hide_banner",
                                                                "-nostdin",
                                                                "-nostats",
                                                                "-ss",
                                                                "9.000",
                                                                "-t",
                                                                "2.000",
                                                                "-i",
                                                                "file:/v/a.mov",
                                                                "-ss",
                                                                "29.500",
                                                                "-t",
                                                                "2.000",
                                                                "-i",
                                                                "file:/v/a.mov",
                                                                "-map",
                                                                "0:V:0",
                                                                "-map",
                                                                "0:2",
                                                                "-vf",
                                                                "scale=-2:720",
                                                                "-c:v",
                                                                "libx264",
                                                                "-crf",
                                                                "30",
                                                                "-c:a",
                                                                "aac",
                                                                "-map_metadata",
                                                                "0",
                                                                "-movflags",
                                                                "+faststart",
                                                                "file:/t/s0.mp4",
                                                                "-map",
                                                                "1:V:0",
                                                                "-map",
                                                                "1:2",
                                                                "-vf",
                                                                "scale=-2:720",
                                                                "-c:v",
                                                                "libx264",
                                                                "-crf",
                                                                "30",
                                                                "-c:a",
                                                                "aac",
                                                                "-map_metadata",
                                                                "1",
                                                                "-movflags",
                                                                "+faststart",
                                                                "file:/t/s1.mp4"}));
    // A job that leaves the choice to ffmpeg: each stretch's own video and first sound track.
    const EncodePlan plain_job{
        .input = {.url = "file:/v/a.mp4"}, .video = {.encoder = "libx264"}, .audio = AudioCodec{}};
    // Left to itself with several inputs, ffmpeg picks streams from among them all, so each output
    // needs explicit maps to stay with its own stretch. The "?" makes the sound optional, and a
    // clip without sound does not fail.
    const auto plain = sample_encode_arguments(plain_job, {{1.0, 2.0}, {5.0, 2.0}},
                                               {"file:/t/s0.mp4", "file:/t/s1.mp4"});
    // The first 16 arguments are the 4 general ones and 6 for each of the two inputs; a change to
    // either part moves this offset.
    EXPECT_THAT(std::vector<std::string>(plain.begin() + 16, plain.end()),
                ElementsAre("-map", "0:v:0", "-map", "0:a:0?", "-c:v", "libx264", "file:/t/s0.mp4",
                            "-map", "1:v:0", "-map", "1:a:0?", "-c:v", "libx264",
                            "file:/t/s1.mp4"));
}

TEST(SampleCommands, SearchJoinsTheStretchesOnceAndMeasuresWithEachEncoder) {
    // The jobs differ only in the rate factor. They share the source, the filters and the preset,
    // which allows them to run on one filtered stream.
    const auto job = [](std::uint32_t crf) {
        return EncodePlan{.input = {.url = "file:/v/a.mp4"},
                          .streams = {.video = true},
                          .video_filters = {Scale{"360"}, PixelFormat{"yuv420p"}},
                          .video = {.encoder = "libx264",
                                    .rate = ConstantRate{crf},
                                    .preset = "veryfast",
                                    .pixel_format = "yuv420p"},
                          .audio = AudioCodec{.encoder = "aac", .kbps = 128}};
    };
    const auto args = search_arguments({job(23), job(30)}, {{9.5, 1.0}, {29.5, 1.0}});
    // The offset of 16 again skips the general options and two inputs. The stretches are joined
    // and filtered once, and split then gives each encoder its own copy. Each one is asked with
    // "-ssim 1" to report its figure and writes to the null muxer, so no file is made. Sound is
    // left out with -an, although the job has an audio codec.
    EXPECT_THAT(
        std::vector<std::string>(args.begin() + 16, args.end()),
        ElementsAre("-filter_complex",
                    "[0:V:0][1:V:0]concat=n=2:v=1:a=0,scale=-2:360,format=yuv420p,split=2[v0][v1]",
                    "-map", "[v0]", "-c:v", "libx264", "-crf", "23", "-preset", "veryfast",
                    "-pix_fmt", "yuv420p", "-ssim", "1", "-an", "-f", "null", "-", "-map", "[v1]",
                    "-c:v", "libx264", "-crf", "30", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                    "-ssim", "1", "-an", "-f", "null", "-"));
}

TEST(SampleCommands, LookComparesEachStretchOfTheOutputWithTheSourceAtItsSize) {
    const auto args = look_arguments("file:/v/out.mp4",
                                     EncodePlan{.input = {.url = "file:/v/in.mp4"}}, {{3.0, 2.0}});
    // Input 0 is the output and input 1 the source, both cut at the same 3 s start so that the
    // same moments meet. scale2ref brings the source [s0] to the size of the output [m0], because
    // the ssim filter needs two pictures of equal size.
    EXPECT_THAT(args, ElementsAre("-y", "-hide_banner", "-nostdin", "-nostats", "-ss", "3.000",
                                  "-t", "2.000", "-i", "file:/v/out.mp4", "-ss", "3.000", "-t",
                                  "2.000", "-i", "file:/v/in.mp4", "-filter_complex",
                                  "[0:v:0]format=yuv420p[m0];[1:v:0]format=yuv420p[s0];[s0][m0]"
                                  "scale2ref=flags=bicubic[r0][n0];[n0][r0]ssim[o0]",
                                  "-map", "[o0]", "-f", "null", "-"));
}

TEST(SampleCommands, ReadsTheFiguresFfmpegPrints) {
    // The second line is ordinary progress output and has to be skipped. The last figure comes
    // with "(inf)" for identical pictures and a CR LF ending, and neither may disturb the reading.
    const std::string report =
        "[Parsed_ssim_3 @ 0x55d6] SSIM Y:0.979354 (16.851725) U:0.988198 (19.280531) "
        "V:0.992550 (21.278610) All:0.983028 (17.702590)\n"
        "frame=   50 fps=0.0 q=-0.0 Lsize=N/A\n"
        "[Parsed_ssim_7 @ 0x55d7] SSIM Y:1.000000 (inf) U:1.000000 (inf) V:1.000000 (inf) "
        "All:1.000000 (inf)\r\n";
    // The figure taken is the one after "All:", not the one for brightness, and the order is that
    // of the lines.
    EXPECT_THAT(parse_ssim_filter(report), ElementsAre(0.983028, 1.0));
    EXPECT_TRUE(parse_ssim_filter("All:0.5\n").empty()); // not an ssim line
    // Two encoders: each figure goes to the encoder that first spoke in that place.
    const std::string encoders = "[libx264 @ 0x55a1] using cpu capabilities: MMX2 SSE2Fast\n"
                                 "[libx264 @ 0x55b2] using cpu capabilities: MMX2 SSE2Fast\n"
                                 "[libx264 @ 0x55b2] SSIM Mean Y:0.9797270 (16.931db)\n"
                                 "[libx264 @ 0x55a1] SSIM Mean Y:0.9917700 (20.846db)\n";
    // The encoder at 0x55a1 spoke first, so its figure comes first even though it was printed
    // last. The address in the brackets is what ties a figure to its encoder.
    EXPECT_THAT(parse_encoder_ssims(encoders), ElementsAre(0.99177, 0.979727));
    const auto silent = parse_encoder_ssims("[libx264 @ 0x56] kb/s:2085.75\n");
    // An encoder that reported no figure keeps its place with an empty value, so the figures after
    // it would not move to the wrong rate factor.
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_FALSE(silent.front().has_value());
}

// --- the estimates' slot
// --------------------------------------------------------------------------

TEST(EstimateSlot, ANewerEstimateReplacesTheOlderAndAJobStopsThemAll) {
    EstimateSlot slot;
    EstimateTicket first = slot.begin();
    EXPECT_FALSE(first.stopped().has_value());
    // Beginning a new estimate stops the older one at once, but the older ticket stays valid and
    // can still be asked why it was stopped.
    EstimateTicket second = slot.begin();
    EXPECT_EQ(first.stopped(), std::string(estimate_replaced_text));
    EXPECT_FALSE(second.stopped().has_value());
    // A stopped estimate counts as running until its ticket is gone, so both are counted here.
    EXPECT_EQ(slot.running(), 2u);
    slot.stop_all();
    EXPECT_EQ(second.stopped(), std::string(estimate_stopped_text));
    EXPECT_EQ(first.stopped(), std::string(estimate_replaced_text)); // the first reason stays
    {
        EstimateSlot copy = slot; // copies share the slot
        EstimateTicket third = copy.begin();
        // The third ticket was begun through the copy, yet the original counts it too. It leaves
        // the count at the end of this block.
        EXPECT_EQ(slot.running(), 3u);
    }
    EXPECT_EQ(slot.running(), 2u); // a ticket's end takes its run out
}

// What an estimate's ffmpeg goes through: a newer estimate kills the older one's, a job's start
// every one's, also one that only starts after it; an estimate's end leaves its ffmpeg alone.
TEST(EstimateSlot, StopsTheFfmpegOfEachEstimateItStops) {
    using clipsqueeze::testing::FakeChild;
    using clipsqueeze::testing::kill_of;
    EstimateSlot slot;
    // The fakes are declared before the tickets and so are destroyed after them, which keeps them
    // alive for as long as a ticket may hold a handle to them.
    FakeChild older_child, newer_child, late_child, ended_child;
    EstimateTicket older = slot.begin();
    ASSERT_TRUE(older.child_stop().hold(kill_of(older_child)));
    EstimateTicket newer = slot.begin();
    // The kill happens inside begin(), without the older estimate having to look at its ticket.
    EXPECT_EQ(older_child.kills, 1);
    ASSERT_TRUE(newer.child_stop().hold(kill_of(newer_child)));
    EXPECT_EQ(newer_child.kills, 0);
    slot.stop_all();
    EXPECT_EQ(newer_child.kills, 1);
    EXPECT_EQ(older_child.kills, 1); // stopped once
    // The ticket was stopped before this child came, so hold() refuses it and kills it on the
    // spot. A child that starts just after the stop therefore cannot be left running.
    EXPECT_FALSE(newer.child_stop().hold(kill_of(late_child)));
    EXPECT_EQ(late_child.kills, 1);
    {
        // A stop of all estimates reaches those begun so far. One begun afterwards starts clean,
        // and its child is accepted.
        EstimateTicket ended = slot.begin();
        ASSERT_TRUE(ended.child_stop().hold(kill_of(ended_child)));
    }
    EXPECT_EQ(ended_child.kills, 0);
    // The end of the ticket lets go of the handle without killing; the child counted no kill but
    // was dropped.
    EXPECT_TRUE(ended_child.dropped);
}

// --- the comparison's room
// --------------------------------------------------------------------------

// Which calls' ffmpeg a room stops: those a newer call makes moot, those running at a close or
// at the program's end, and any that starts for a call already moot or over.
TEST(CompareRoom, StopsTheFfmpegOfEachCallThatBecameMoot) {
    using clipsqueeze::testing::FakeChild;
    using clipsqueeze::testing::kill_of;
    clipsqueeze::testing::TempDir parent;
    CompareRoom room(parent.path());
    FakeChild first_child, second_child, moot_child, last_child, over_child, shut_child;

    // A call is known by the number begin() returns, and stop_of() looks up the stop for that
    // number. Asking again with the number of a moot call still gives a usable answer, one that is
    // already stopped.
    const std::uint64_t first = room.begin();
    ASSERT_TRUE(room.stop_of(first).hold(kill_of(first_child)));
    const std::uint64_t second = room.begin();
    EXPECT_EQ(first_child.kills, 1);
    EXPECT_TRUE(room.stop_of(first).stopped());
    // A late child of the moot call is refused and killed at once, as with a stopped estimate.
    EXPECT_FALSE(room.stop_of(first).hold(kill_of(moot_child)));
    EXPECT_EQ(moot_child.kills, 1);

    ASSERT_TRUE(room.stop_of(second).hold(kill_of(second_child)));
    // Closing stops the call that is still running, but the room stays usable, as the next begin()
    // shows.
    room.close();
    EXPECT_EQ(second_child.kills, 1);

    // A call that ends well is over: nothing later reaches its ffmpeg, and nothing starts for it.
    const std::uint64_t last = room.begin();
    const ChildStop last_stop = room.stop_of(last);
    ASSERT_TRUE(last_stop.hold(kill_of(last_child)));
    const auto pair = room.open(last);
    ASSERT_TRUE(pair.has_value()) << pair.error();
    // This has to come before the close below: a child still held at that point could be killed.
    last_stop.release(); // as run_sampling does once its ffmpeg has ended
    ASSERT_TRUE(room.install(*pair));
    // Installing the pair ends the call, so a child that turns up for it afterwards is refused and
    // killed, just as for a moot call.
    EXPECT_FALSE(room.stop_of(last).hold(kill_of(over_child)));
    EXPECT_EQ(over_child.kills, 1);
    room.close();
    // The close came after the release, so this child is let go without a kill.
    EXPECT_EQ(last_child.kills, 0);
    EXPECT_TRUE(last_child.dropped);

    const std::uint64_t during_shut_down = room.begin();
    const ChildStop shut_stop = room.stop_of(during_shut_down);
    ASSERT_TRUE(shut_stop.hold(kill_of(shut_child)));
    room.shut_down();
    EXPECT_EQ(shut_child.kills, 1);
    // Unlike a close, a shut-down is final: a call begun afterwards is stopped from the start, so
    // no new ffmpeg can be held for it.
    EXPECT_TRUE(room.stop_of(room.begin()).stopped());
}

} // namespace
} // namespace clipsqueeze::engine
