/*
 * Checks the record of files the engine has written and the sink wrapper that fills it. A progress
 * message goes through the wrapper, which notes the path of a finished job and then hands the
 * message on, so whoever receives it can already look the path up. Copies of a record share their
 * contents, which lets the writer and the reader hold their own.
 */
#include "engine/job/written_outputs.hpp"
#include "engine/records.hpp"
#include "engine_test_support.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

TEST(WrittenOutputs, KnowsExactlyThePathsRecordedInAnyCopy) {
    WrittenOutputs outputs;
    // Made while the record is still empty, so finding the path through the original below proves
    // sharing and not a copied entry.
    WrittenOutputs copy = outputs;
    copy.record("/out/clip_compressed.mp4");
    EXPECT_TRUE(outputs.contains("/out/clip_compressed.mp4"));
    // Paths are compared as plain text: another case, a "./" or a trailing blank makes a different
    // path, even where the file system would find the same file.
    for (const char* other : {"/out/clip_compressed.MP4", "/out/./clip_compressed.mp4",
                              "/out/clip_compressed.mp4 ", "/out", "", "/etc/passwd"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(outputs.contains(other));
    }
    EXPECT_FALSE(WrittenOutputs().contains("/out/clip_compressed.mp4")); // a new record is empty
}

CompressProgress message(JobStatus status, std::optional<std::string> output_path = {},
                         std::optional<std::string> error = {}) {
    CompressProgress progress;
    progress.status = status;
    progress.output_path = std::move(output_path);
    progress.error = std::move(error);
    return progress;
}

TEST(RecordingOutputs, RecordsWhatADoneMessageNamesBeforeThePageGetsIt) {
    struct Case {
        const char* name;
        CompressProgress message;
        bool recorded;
    };
    const std::string path = "/out/日本 clip.mp4";
    // The error case carries the path in its error field, to show that the status and the output
    // path field decide, not any text that looks like a path.
    const Case cases[] = {
        {"done", message(JobStatus::done, path), true},
        {"compressing", message(JobStatus::compressing), false},
        {"error", message(JobStatus::error, {}, path), false},
        {"done without a path", message(JobStatus::done), false},
        {"done with an empty path", message(JobStatus::done, ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record per case, or the path noted by the first case would be found in all later
        // ones.
        WrittenOutputs outputs;
        std::vector<std::string> delivered;
        bool known_on_delivery = false;
        const ProgressSink sink = recording_outputs(
            [&](const CompressProgress& sent) {
                // Looked up during delivery, because a check after the call could not tell
                // recording before from recording afterwards.
                known_on_delivery = outputs.contains(path);
                delivered.push_back(clipsqueeze::testing::describe(sent));
                return true;
            },
            outputs);
        EXPECT_TRUE(sink(c.message));
        // Passed on unchanged.
        EXPECT_EQ(delivered, std::vector<std::string>{clipsqueeze::testing::describe(c.message)});
        EXPECT_EQ(outputs.contains(path), c.recorded);
        EXPECT_EQ(known_on_delivery, c.recorded);
    }
}

TEST(RecordingOutputs, PassesOnAFailedDelivery) {
    WrittenOutputs outputs;
    const ProgressSink refusing =
        recording_outputs([](const CompressProgress&) { return false; }, outputs);
    EXPECT_FALSE(refusing(message(JobStatus::done, "/out/a.mp4")));
    EXPECT_TRUE(outputs.contains("/out/a.mp4")); // the file was written all the same
    // An empty sink counts as a failed delivery: the wrapper answers false instead of calling it.
    EXPECT_FALSE(recording_outputs(ProgressSink(), outputs)(message(JobStatus::compressing)));
}

} // namespace
} // namespace clipsqueeze::engine
