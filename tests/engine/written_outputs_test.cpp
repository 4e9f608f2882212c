#include "engine/records.hpp"
#include "engine/written_outputs.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

TEST(WrittenOutputs, KnowsExactlyThePathsRecordedInAnyCopy) {
    WrittenOutputs outputs;
    WrittenOutputs copy = outputs;
    copy.record("/out/clip_compressed.mp4");
    EXPECT_TRUE(outputs.contains("/out/clip_compressed.mp4"));
    for (const char* other : {"/out/clip_compressed.MP4", "/out/./clip_compressed.mp4",
                              "/out/clip_compressed.mp4 ", "/out", "", "/etc/passwd"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(outputs.contains(other));
    }
    EXPECT_FALSE(WrittenOutputs().contains("/out/clip_compressed.mp4")); // a new record is empty
}

nlohmann::ordered_json message_text(std::string status, std::optional<std::string> output_path = {},
                                    std::optional<std::string> error = {}) {
    CompressProgress progress;
    progress.status = std::move(status);
    progress.output_path = std::move(output_path);
    progress.error = std::move(error);
    return to_json(progress);
}

TEST(RecordingOutputs, RecordsWhatADoneMessageNamesBeforeThePageGetsIt) {
    struct Case {
        const char* name;
        nlohmann::ordered_json text;
        bool recorded;
    };
    const std::string path = "/out/日本 clip.mp4";
    const Case cases[] = {
        {"done", message_text("done", path), true},
        {"compressing", message_text("compressing"), false},
        {"error", message_text("error", {}, path), false},
        {"done without a path", message_text("done"), false},
        {"done with an empty path", message_text("done", ""), false},
        {"a path that is no text",
         nlohmann::ordered_json::parse(R"({"status":"done","output_path":7})"), false},
        {"a status that is no text",
         nlohmann::ordered_json::parse(R"({"status":1,"output_path":"/out/日本 clip.mp4"})"),
         false},
        {"no object", "done /out/日本 clip.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenOutputs outputs;
        std::vector<nlohmann::ordered_json> delivered;
        bool known_on_delivery = false;
        const MessageSink sink = recording_outputs(
            [&](nlohmann::ordered_json message) {
                known_on_delivery = outputs.contains(path);
                delivered.push_back(std::move(message));
                return true;
            },
            outputs);
        EXPECT_TRUE(sink(c.text));
        EXPECT_EQ(delivered, std::vector<nlohmann::ordered_json>{c.text}); // passed on unchanged
        EXPECT_EQ(outputs.contains(path), c.recorded);
        EXPECT_EQ(known_on_delivery, c.recorded);
    }
}

TEST(RecordingOutputs, PassesOnAFailedDelivery) {
    WrittenOutputs outputs;
    const MessageSink refusing =
        recording_outputs([](nlohmann::ordered_json) { return false; }, outputs);
    EXPECT_FALSE(refusing(message_text("done", "/out/a.mp4")));
    EXPECT_TRUE(outputs.contains("/out/a.mp4")); // the file was written all the same
    EXPECT_FALSE(recording_outputs(MessageSink(), outputs)(nlohmann::ordered_json::object()));
}

} // namespace
} // namespace clipsqueeze::engine
