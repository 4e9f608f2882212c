/*
 * Checks the JSON that to_json gives for a VideoInfo and a CompressProgress. The tests with a
 * fixture go in a circle: they read an expected record from records.json, build the engine struct
 * from its fields and require to_json to give that record back, first as a value, then as text.
 * The other tests spell out their input and cover non-finite numbers and the optional pass key.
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

// Inverts engine::status_name by trying each status, so no second table of names has to be kept in
// step. ADD_FAILURE does not leave the function, hence the return value after it.
engine::JobStatus status_from_name(const std::string& name) {
    for (const auto status :
         {engine::JobStatus::compressing, engine::JobStatus::done, engine::JobStatus::error})
        if (engine::status_name(status) == name)
            return status;
    ADD_FAILURE() << "no status is named " << name;
    return engine::JobStatus::error;
}

// Keeps JSON null apart from an empty string: null gives an empty optional, "" an optional that
// holds "".
std::optional<std::string> text_or_none(const ordered_json& value) {
    if (value.is_null())
        return std::nullopt;
    return value.get<std::string>();
}

// The page reads the same file: a key renamed, added or moved on one side only fails here or there.
TEST(RecordShape, VideoInfoIsWrittenAsThePageReadsIt) {
    const ordered_json expected = testing::shared_fixture("records.json")["video_info"];
    const engine::VideoInfo info{
        .duration_secs = expected.at("duration_secs").get<double>(),
        .codec = expected.at("codec").get<std::string>(),
        .width = expected.at("width").get<std::uint32_t>(),
        .height = expected.at("height").get<std::uint32_t>(),
        .file_size_bytes = expected.at("file_size_bytes").get<std::uint64_t>(),
        .file_name = expected.at("file_name").get<std::string>(),
    };
    EXPECT_EQ(to_json(info), expected);
    // Numbers compare by value, so 1 and 1.0 are equal above; their dumps differ, so the text also
    // fixes how numbers are spelled.
    EXPECT_EQ(to_json(info).dump(), expected.dump());
}

TEST(RecordShape, CompressProgressIsWrittenAsThePageReadsIt) {
    const ordered_json messages = testing::shared_fixture("records.json")["compress_progress"];
    // Without this an empty list would pass, as the loop below would check nothing.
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
            .pass = std::nullopt, // only a compression aimed at a size has passes
        };
        EXPECT_EQ(to_json(progress), expected);
        EXPECT_EQ(to_json(progress).dump(), expected.dump());
    }
}

TEST(VideoInfoJson, WritesSixKeysInOrderAndNullForNonFiniteDuration) {
    // The size is beyond 32 bits (4294967295 at most), so a narrower conversion on the way would
    // change the digits.
    engine::VideoInfo info{83.46, "h264", 1920, 1080, 123456789012ull, "clip.mp4"};
    EXPECT_EQ(to_json(info).dump(), R"({"duration_secs":83.46,"codec":"h264","width":1920,)"
                                    R"("height":1080,"file_size_bytes":123456789012,)"
                                    R"("file_name":"clip.mp4"})");
    // JSON has no spelling for infinity or NaN, so null takes their place and the key stays.
    info.duration_secs = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(to_json(info)["duration_secs"].is_null());
    info.duration_secs = std::nan("");
    EXPECT_TRUE(to_json(info)["duration_secs"].is_null());
}

// The three optional texts are written as null when unset, while pass is left out altogether; once
// set to 2 it comes last.
TEST(PassField, IsAnExtraKeyOnlyWhenSet) {
    engine::CompressProgress message;
    message.status = engine::JobStatus::compressing;
    message.progress = 0.7;
    EXPECT_EQ(to_json(message).dump(),
              R"({"status":"compressing","progress":0.7,"speed":"","out_time_secs":0.0,)"
              R"("error":null,"output_path":null,"error_detail":null})");
    message.pass = 2;
    EXPECT_EQ(to_json(message).dump(),
              R"({"status":"compressing","progress":0.7,"speed":"","out_time_secs":0.0,)"
              R"("error":null,"output_path":null,"error_detail":null,"pass":2})");
}

// The same rule as for a video's duration, here for both numbers of a progress message.
TEST(RecordShape, NonFiniteNumbersOfAMessageBecomeNull) {
    engine::CompressProgress message;
    message.progress = std::nan("");
    message.out_time_secs = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(to_json(message)["progress"].is_null());
    EXPECT_TRUE(to_json(message)["out_time_secs"].is_null());
}

} // namespace
} // namespace clipsqueeze::app
