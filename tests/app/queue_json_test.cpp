// The queue's records and log lines as the page and the log read them; the page's tests read the
// same examples (tests/fixtures/queue_messages.json).
#include "app/backend_log.hpp"
#include "app/job_notice.hpp"
#include "app/record_json.hpp"
#include "support/shared_fixtures.hpp"

#include <gtest/gtest.h>
#include <string>

namespace clipsqueeze::app {
namespace {

using nlohmann::ordered_json;

// Read on the first call and kept for the rest of the run, so the tests can hold references into
// it.
const ordered_json& fixture() {
    static const ordered_json messages = testing::shared_fixture("queue_messages.json");
    return messages;
}

// Compares the written text and not the JSON values, because the text also shows the order of the
// keys and the form of the numbers: 1 and 1.0 are equal as values but are written differently.
void expect_written_as(const engine::QueueMessage& message, const std::string& key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(to_json(message).dump(), fixture().at(key).dump());
}

// In order: done, failed, skipped, cancelled, input bytes, output bytes. Both the status message
// and the [queue-end] line below are made from it, so a change here has to be carried into the
// fixture and into that line.
const engine::QueueSummary summary{1, 1, 0, 0, 4000000, 800000};

TEST(QueueRecords, EveryMessageKindIsWrittenAsThePageReadsIt) {
    // Sets no more than the id and the names, so the fixture's "snapshot" also fixes how a row's
    // default values are written.
    engine::QueueRow probing{.id = 1, .path = "/v/a.mp4", .file_name = "a.mp4"};
    expect_written_as(engine::QueueSnapshot{{probing}, engine::QueueStatus{}}, "snapshot");

    engine::QueueRow done{
        .id = 2,
        .path = "/v/b.mov",
        .file_name = "b.mov",
        .state = engine::RowState::done,
        .facts = engine::VideoInfo{5.5, "h264", 1920, 1080, 4000000, "b.mov"},
        .progress = 1.0,
        .speed = "",
        .output_path = "/out/b_compressed (2).mp4",
        .output_size_bytes = 800000,
        .error = std::nullopt,
    };
    expect_written_as(engine::RowChanged{done}, "row");

    engine::QueueRow failed{.id = 3,
                            .path = "/v/notes.mp4",
                            .file_name = "notes.mp4",
                            .state = engine::RowState::failed,
                            .error = "Could not determine video duration"};
    expect_written_as(engine::RowChanged{failed}, "failed_row");
    expect_written_as(engine::RowRemoved{4}, "removed");

    engine::QueueStatus finished{
        .state = engine::RunState::finished,
        .file_index = 0,
        .file_count = 2,
        .done_secs = 10.5,
        .total_secs = 10.5,
        .speed = "",
        .summary = summary,
        .settings =
            engine::QueueSettings{"/out", engine::QueueMode::quality, 80, 0, "720", "veryfast"},
    };
    expect_written_as(engine::StatusChanged{finished}, "status");
}

TEST(QueueLogLines, EachLineHasItsTagAndItsFacts) {
    const engine::QueueSettings settings{"/out",    engine::QueueMode::size, 0, 5000000, "720",
                                         "veryfast"};
    // A log line is a tag, a space and one JSON object. Both aims are written whatever the mode,
    // so this size run still shows "quality":0.
    EXPECT_EQ(queue_start_line(settings, 12),
              R"([queue-start] {"files":12,"outputFolder":"/out","mode":"size","quality":0,)"
              R"("targetBytes":5000000,"resolution":"720","preset":"veryfast"})");
    // The quotes in the path are there to show that they are escaped; unescaped, they would end
    // the JSON string early.
    engine::QueueRow row{.id = 2,
                         .path = "/v/b \"x\".mov",
                         .file_name = "b.mov",
                         .state = engine::RowState::done,
                         .output_path = "/out/b_compressed.mp4",
                         .output_size_bytes = 800000};
    EXPECT_EQ(queue_file_line(row),
              R"([queue-file] {"path":"/v/b \"x\".mov","state":"done",)"
              R"("output":"/out/b_compressed.mp4","bytes":800000,"error":null})");
    // Fields that are not set are written as null and not left out, so every [queue-file] line has
    // the same five keys.
    engine::QueueRow skipped{.path = "/v/c.mp4",
                             .state = engine::RowState::skipped,
                             .error = "Already smaller than the target size"};
    EXPECT_EQ(queue_file_line(skipped),
              R"([queue-file] {"path":"/v/c.mp4","state":"skipped","output":null,"bytes":null,)"
              R"("error":"Already smaller than the target size"})");
    EXPECT_EQ(queue_end_line(summary),
              R"([queue-end] {"done":1,"failed":1,"skipped":0,"cancelled":0,)"
              R"("input_bytes":4000000,"output_bytes":800000})");
}

TEST(QueueNotice, OneNoticeSumsUpTheWholeQueue) {
    struct Case {
        engine::QueueSummary summary;
        std::string body;
    };
    // First case: 1288490189 / 1024^3 is 1.20 GB and 251658240 / 1024^2 is 240.0 MB; about 0.195
    // of the size is left, so 80% smaller. The second case grew from 2 KB to 4 KB and gets no
    // percentage. The third has no bytes at all, so the sizes are left out. Counts of zero are
    // dropped, except for done.
    for (const Case& c : {
             Case{{12, 1, 0, 0, 1288490189, 251658240},
                  "12 done, 1 failed — 1.20 GB → 240.0 MB (80% smaller)"},
             Case{{2, 0, 1, 3, 2048, 4096}, "2 done, 1 skipped, 3 cancelled — 2.0 KB → 4.0 KB"},
             Case{{0, 2, 0, 0, 0, 0}, "0 done, 2 failed"},
         }) {
        const Notice notice = queue_notice(c.summary);
        EXPECT_EQ(notice.summary, "Queue finished");
        EXPECT_EQ(notice.body, c.body);
    }
}

} // namespace
} // namespace clipsqueeze::app
