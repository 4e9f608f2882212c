/*
 * Fixes the exact JSON that to_json writes for the engine's records. Most tests take an example
 * from the shared records.json, fill a record from its values, write the record back and compare
 * the result with the example. The others build a record by hand to reach what the examples do not
 * show: numbers that are not finite, optional keys, and a request that aims at a look. Comparing
 * the dumped text makes the order of the keys part of what is checked.
 */
#include "app/record_json.hpp"
#include "support/shared_fixtures.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace clipsqueeze::app {

namespace {

using nlohmann::ordered_json;

// Goes through the statuses and asks status_name for each one, so the test keeps no second list of
// spellings. An unknown name is recorded as a failure, and error is returned only so that the test
// can go on.
engine::JobStatus status_from_name(const std::string& name) {
    for (const auto status :
         {engine::JobStatus::compressing, engine::JobStatus::done, engine::JobStatus::error})
        if (engine::status_name(status) == name)
            return status;
    ADD_FAILURE() << "no status is named " << name;
    return engine::JobStatus::error;
}

// The null check has to come first, because get<std::string>() throws on a null value.
std::optional<std::string> text_or_none(const ordered_json& value) {
    if (value.is_null())
        return std::nullopt;
    return value.get<std::string>();
}

// The page reads the same file: a key renamed, added or moved on one side only fails here or there.
TEST(RecordShape, VideoInfoIsWrittenAsThePageReadsIt) {
    const ordered_json expected = testing::shared_fixture("records.json")["video_info"];
    // at() throws when a key is missing, so a key renamed in the fixture fails here by name
    // instead of being read as an empty value.
    const engine::VideoInfo info{
        .duration_secs = expected.at("duration_secs").get<double>(),
        .codec = expected.at("codec").get<std::string>(),
        .width = expected.at("width").get<std::uint32_t>(),
        .height = expected.at("height").get<std::uint32_t>(),
        .file_size_bytes = expected.at("file_size_bytes").get<std::uint64_t>(),
        .file_name = expected.at("file_name").get<std::string>(),
    };
    // The first comparison is by value, the second by text. The text is stricter: 5 and 5.0 are
    // equal JSON numbers but are dumped differently.
    EXPECT_EQ(to_json(info), expected);
    EXPECT_EQ(to_json(info).dump(), expected.dump());
}

TEST(RecordShape, CompressProgressIsWrittenAsThePageReadsIt) {
    const ordered_json messages = testing::shared_fixture("records.json")["compress_progress"];
    // Without the count, an example dropped from the fixture would only make the loop shorter and
    // the test would still pass.
    ASSERT_EQ(messages.size(), 3u); // compressing, done, error
    for (const ordered_json& expected : messages) {
        SCOPED_TRACE(expected.dump());
        const engine::CompressProgress progress{
            .status = status_from_name(expected.at("status").get<std::string>()),
            .progress = expected.at("progress").get<double>(),
            .speed = expected.at("speed").get<std::string>(),
            .out_time_secs = expected.at("out_time_secs").get<double>(),
            .error = text_or_none(expected.at("error")),
            .output_path = text_or_none(expected.at("output_path")),
            .error_detail = text_or_none(expected.at("error_detail")),
            .pass = std::nullopt,  // only a compression aimed at a size has passes
            .stage = std::nullopt, // only a compression aimed at a look has stages
            .crf = std::nullopt,
            .sample_ssim = std::nullopt,
        };
        EXPECT_EQ(to_json(progress), expected);
        EXPECT_EQ(to_json(progress).dump(), expected.dump());
    }
}

TEST(VideoInfoJson, WritesSixKeysInOrderAndNullForNonFiniteDuration) {
    // The file size is above 2^32 (4294967296), so a size cut to 32 bits on its way to the JSON
    // would show in the text.
    engine::VideoInfo info{83.46, "h264", 1920, 1080, 123456789012ull, "clip.mp4"};
    EXPECT_EQ(to_json(info).dump(), R"({"duration_secs":83.46,"codec":"h264","width":1920,)"
                                    R"("height":1080,"file_size_bytes":123456789012,)"
                                    R"("file_name":"clip.mp4"})");
    // JSON has no way to write infinity or NaN. The library turns them into null only when
    // dumping, while the value itself stays a number, so is_null() passes only if to_json has put
    // the null there.
    info.duration_secs = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(to_json(info)["duration_secs"].is_null());
    info.duration_secs = std::nan("");
    EXPECT_TRUE(to_json(info)["duration_secs"].is_null());
}

TEST(PassField, IsAnExtraKeyOnlyWhenSet) {
    // The three optional texts are written as null when they are not set, but an unset pass adds
    // no key at all. A double keeps its decimal, so zero is written as 0.0.
    engine::CompressProgress message;
    message.status = engine::JobStatus::compressing;
    message.progress = 0.7;
    EXPECT_EQ(to_json(message).dump(),
              R"({"status":"compressing","progress":0.7,"speed":"","out_time_secs":0.0,)"
              R"("error":null,"output_path":null,"error_detail":null})");
    // Once set, pass is added after the other keys, whose text stays as it was.
    message.pass = 2;
    EXPECT_EQ(to_json(message).dump(),
              R"({"status":"compressing","progress":0.7,"speed":"","out_time_secs":0.0,)"
              R"("error":null,"output_path":null,"error_detail":null,"pass":2})");
}

// An unknown name gives no stage and records no failure of its own. The comparison of the dumps
// catches it, since to_json then leaves out the "stage" key that the example has.
std::optional<engine::JobStage> stage_from_name(const std::string& name) {
    if (name == "search")
        return engine::JobStage::search;
    if (name == "encode")
        return engine::JobStage::encode;
    return std::nullopt;
}

TEST(RecordShape, SameLookMessagesAddTheirStageAndTheirChoice) {
    const ordered_json messages = testing::shared_fixture("records.json")["same_look_progress"];
    ASSERT_EQ(messages.size(), 2u); // searching, done
    for (const ordered_json& expected : messages) {
        SCOPED_TRACE(expected.dump());
        engine::CompressProgress progress;
        progress.status = status_from_name(expected.at("status").get<std::string>());
        progress.progress = expected.at("progress").get<double>();
        progress.speed = expected.at("speed").get<std::string>();
        progress.out_time_secs = expected.at("out_time_secs").get<double>();
        progress.output_path = text_or_none(expected.at("output_path"));
        progress.stage = stage_from_name(expected.at("stage").get<std::string>());
        // The example of the search has no choice yet, so crf and sample_ssim stay unset there.
        // Where crf is present sample_ssim has to be too, or at() throws.
        if (expected.contains("crf")) {
            progress.crf = expected.at("crf").get<std::uint32_t>();
            progress.sample_ssim = expected.at("sample_ssim").get<double>();
        }
        EXPECT_EQ(to_json(progress).dump(), expected.dump());
    }
}

TEST(RecordShape, SizeEstimateAndLookCheckAreWrittenAsThePageReadsThem) {
    const ordered_json fixture = testing::shared_fixture("records.json");
    // The whole fixture is held in a local, which lets estimate and look be references into it.
    // The tests above index a temporary and therefore keep a copy.
    const ordered_json& estimate = fixture["size_estimate"];
    const engine::SizeEstimate size{
        .bytes = estimate.at("bytes").get<std::uint64_t>(),
        .video_bytes = estimate.at("video_bytes").get<std::uint64_t>(),
        .audio_bytes = estimate.at("audio_bytes").get<std::uint64_t>(),
        .container_bytes = estimate.at("container_bytes").get<std::uint64_t>(),
        .crf = estimate.at("crf").get<std::uint32_t>(),
        .samples = estimate.at("samples").get<std::uint32_t>(),
        .sampled_secs = estimate.at("sampled_secs").get<double>(),
        .measured_secs = estimate.at("measured_secs").get<double>(),
    };
    EXPECT_EQ(to_json(size).dump(), estimate.dump());
    engine::SizeEstimate stated = size; // the length the file states stands
    // An unset measured_secs is still written, as null. at() throws if the key is gone, so this
    // fails on a missing key as well as on a number.
    stated.measured_secs.reset();
    EXPECT_TRUE(to_json(stated).at("measured_secs").is_null());
    const ordered_json& look = fixture["look_check"];
    engine::LookCheck check{
        .ssim = look.at("ssim").get<double>(),
        .level = look.at("level").get<std::string>(),
        .samples = look.at("samples").get<std::uint32_t>(),
        .sampled_secs = look.at("sampled_secs").get<double>(),
    };
    EXPECT_EQ(to_json(check).dump(), look.dump());
    // An empty level is written as null and not as "", so there is a single way to say that no
    // look was reached.
    check.level.clear(); // below every look
    EXPECT_TRUE(to_json(check)["level"].is_null());
}

TEST(RecordShape, ComparePicturesAreURLsOnThePagesOwnOrigin) {
    const ordered_json fixture = testing::shared_fixture("records.json")["compare_frames"];
    // The record carries a token and no URL, so to_json has to build the addresses that the
    // fixture lists.
    const engine::CompareFrames frames{
        .token = "5f0c3a9e1d2b4c6a8e7f901234abcdef", .width = 1280, .height = 720, .at_secs = 12.5};
    EXPECT_EQ(to_json(frames).dump(), fixture.dump());
}

TEST(RecordShape, NonFiniteNumbersOfAMessageBecomeNull) {
    engine::CompressProgress message;
    // Both numbers get the same treatment as duration_secs in VideoInfo: null in the value itself,
    // before any dumping.
    message.progress = std::nan("");
    message.out_time_secs = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(to_json(message)["progress"].is_null());
    EXPECT_TRUE(to_json(message)["out_time_secs"].is_null());
}

} // namespace
} // namespace clipsqueeze::app

namespace clipsqueeze::app {
namespace {

// The look is the one the goal names, whatever its figure: one computed (a level's figure after
// arithmetic) need not be the table's to the last bit.
TEST(FollowedRequest, AJobAimedAtALookNamesIt) {
    engine::JobRequest request;
    request.input_path = "/v/in.mp4";
    request.output_path = "/v/out.mp4";
    request.resolution = "720";
    request.preset = "veryfast";
    request.duration_secs = 12.5;
    // A double near 0.95 can tell steps of about 1e-16 apart, so adding 1e-12 gives a different
    // number. Finding the look by comparing min_ssim for equality would miss it; taking the name
    // from the goal does not.
    const engine::SameLookGoal goals[] = {
        {.min_ssim = 0.97, .look = "very_close"},
        {.min_ssim = 0.95 + 1e-12, .look = "good"},
    };
    for (const engine::SameLookGoal& goal : goals) {
        SCOPED_TRACE(goal.look);
        request.goal = goal;
        const auto json = to_json(request, engine::VideoInfo{});
        EXPECT_TRUE(json["quality"].is_null());
        EXPECT_TRUE(json["target_bytes"].is_null());
        // value() falls back to an empty string, so a missing key is reported as a mismatch
        // instead of an exception.
        EXPECT_EQ(json.value("look", std::string()), goal.look);
    }
    // The same request with a quality goal: the "look" key is then absent, and not null as quality
    // and target_bytes are above.
    request.goal = engine::QualityGoal{65};
    EXPECT_FALSE(to_json(request, engine::VideoInfo{}).contains("look"));
}

} // namespace
} // namespace clipsqueeze::app
