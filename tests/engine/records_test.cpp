/*
 * Checks that to_json writes VideoInfo and CompressProgress just as the shared fixture
 * records.json holds them. Each test reads a fixture object field by field into a struct, turns
 * the struct back into JSON and compares that with the object it started from. The expected values
 * therefore live in the fixture alone.
 */
#include "engine/records.hpp"
#include "support/shared_fixtures.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace clipsqueeze::engine {
namespace {

using nlohmann::ordered_json;

// Turns a JSON null into an empty optional, since get<std::string>() throws on null. A missing key
// never gets here: at() in the caller throws first.
std::optional<std::string> text_or_none(const ordered_json& value) {
    if (value.is_null())
        return std::nullopt;
    return value.get<std::string>();
}

// The page reads the same file: a key renamed, added or moved on one side only fails here or there.
TEST(RecordShape, VideoInfoIsWrittenAsThePageReadsIt) {
    const ordered_json expected = testing::shared_fixture("records.json")["video_info"];
    const VideoInfo info{
        .duration_secs = expected.at("duration_secs").get<double>(),
        .codec = expected.at("codec").get<std::string>(),
        .width = expected.at("width").get<std::uint32_t>(),
        .height = expected.at("height").get<std::uint32_t>(),
        .file_size_bytes = expected.at("file_size_bytes").get<std::uint64_t>(),
        .file_name = expected.at("file_name").get<std::string>(),
    };
    EXPECT_EQ(to_json(info), expected);
    // The value comparison takes 12 and 12.0 as equal; the dumped text does not, so this also pins
    // how numbers are written.
    EXPECT_EQ(to_json(info).dump(), expected.dump());
}

TEST(RecordShape, CompressProgressIsWrittenAsThePageReadsIt) {
    const ordered_json messages = testing::shared_fixture("records.json")["compress_progress"];
    // With an empty array the loop below would pass without comparing anything.
    ASSERT_EQ(messages.size(), 3u); // compressing, done, error
    for (const ordered_json& expected : messages) {
        SCOPED_TRACE(expected.dump());
        const CompressProgress progress{
            .status = expected.at("status").get<std::string>(),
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

} // namespace
} // namespace clipsqueeze::engine
