/*
 * Follows the end of a job from its progress messages to the text shown for it. JobWatch wraps a
 * job's sink, forwards its messages, records a finished output and reports the first end with the
 * job's input path. A job notice then turns such an end and the two file sizes into a summary and
 * a body. The fixture keeps forwarded messages and reported ends in separate lists, so a message
 * that is passed on but not reported can be seen.
 */
#include "app/job_notice.hpp"
#include "app/job_watch.hpp"
#include "engine/records.hpp"
#include "support/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace clipsqueeze::app {
namespace {

engine::CompressProgress message(engine::JobStatus status,
                                 std::optional<std::string> output_path = {},
                                 std::optional<std::string> error = {}) {
    engine::CompressProgress progress;
    progress.status = status;
    progress.output_path = std::move(output_path);
    progress.error = std::move(error);
    return progress;
}

using enum engine::JobStatus;

JobEnd job_end(bool done, std::string input, std::string output, std::string error = {}) {
    JobEnd end;
    end.done = done;
    end.input_path = std::move(input);
    end.output_path = std::move(output);
    end.error = std::move(error);
    return end;
}

class JobWatchTest : public ::testing::Test {
protected:
    // A job's sink as the page would get it, watched: each message lands in `m_page`.
    engine::ProgressSink start(std::uint64_t channel, const std::string& input) {
        // The channel number is copied into the sink, so messages from several jobs can be told
        // apart in the one list.
        return m_watch.watch(input, [this, channel](const engine::CompressProgress& sent) {
            m_page.emplace_back(channel, sent);
            return true;
        });
    }

    engine::WrittenOutputs m_outputs;
    std::vector<JobEnd> m_ends;
    std::vector<std::pair<std::uint64_t, engine::CompressProgress>> m_page;
    // Stands last because it is built with `m_outputs` and its callback fills `m_ends`; both must
    // exist before it and outlive it.
    JobWatch m_watch{m_outputs, [this](JobEnd end) { m_ends.push_back(std::move(end)); }};
};

TEST_F(JobWatchTest, TellsEachJobsFirstEndOnceWithItsInputAndRecordsWhatWasDone) {
    // Both jobs are watched at once, so the input path and the fact of having ended must be kept
    // for each sink and not for the watch as a whole.
    engine::ProgressSink first = start(3, "/in/a.mov");
    engine::ProgressSink second = start(4, "/in/日本.mkv");
    EXPECT_TRUE(first(message(compressing)));
    EXPECT_TRUE(m_ends.empty());
    EXPECT_TRUE(first(message(done, "/out/a.mp4")));
    // A second end for the same job: it is still forwarded to the page but not reported, so two
    // ends are expected below, not three.
    EXPECT_TRUE(first(message(error, {}, "ffmpeg exited with code 1")));
    EXPECT_TRUE(second(message(error, {}, "ffmpeg exited with code 1")));

    ASSERT_EQ(m_ends.size(), 2u);
    EXPECT_TRUE(m_ends[0].done);
    EXPECT_EQ(m_ends[0].input_path, "/in/a.mov");
    EXPECT_EQ(m_ends[0].output_path, "/out/a.mp4");
    EXPECT_FALSE(m_ends[1].done);
    EXPECT_EQ(m_ends[1].input_path, "/in/日本.mkv");
    EXPECT_EQ(m_ends[1].error, "ffmpeg exited with code 1");
    // The path given with the `done` message was recorded as a written output.
    EXPECT_TRUE(m_outputs.contains("/out/a.mp4"));
    // Every message reached the page unchanged, on its own channel.
    ASSERT_EQ(m_page.size(), 4u);
    EXPECT_EQ(m_page[3].first, 4u);
}

TEST(JobNotice, SaysWhatEndedAndHowMuchWasSaved) {
    const JobEnd done = job_end(true, "/in/a.mov", "/out/日本_compressed.mp4");
    const JobEnd failed = job_end(false, "/in/a.mov", "", "ffmpeg exited with code 1");
    struct Case {
        JobEnd end;
        // An empty size stands for a file whose size is not known.
        std::optional<std::uint64_t> input, output;
        const char* summary;
        const char* body;
    };
    // The share saved is 1 - output / input: 20971520 of 52428800 bytes leaves 60% saved. 995 of
    // 1000 saves 0.5%, which rounds up to 1, and 996 saves 0.4%, which rounds down to 0. Equal
    // sizes already count as larger. With an unknown or zero input no share can be worked out, so
    // only the file name is shown. A failed job shows its error and ignores the sizes.
    const Case cases[] = {
        {done, 52428800, 20971520, "Compression complete", "日本_compressed.mp4 — 60% smaller"},
        {done, 1000, 995, "Compression complete", "日本_compressed.mp4 — 1% smaller"}, // 0.5 up
        {done, 1000, 996, "Compression complete", "日本_compressed.mp4 — 0% smaller"},
        {done, 1000, 1000, "Compression complete", "日本_compressed.mp4 — the file got larger"},
        {done, std::nullopt, 10, "Compression complete", "日本_compressed.mp4"},
        {done, 0, 10, "Compression complete", "日本_compressed.mp4"},
        {failed, 1000, 10, "Compression failed", "ffmpeg exited with code 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Notice notice = job_notice(c.end, c.input, c.output);
        EXPECT_EQ(notice.summary, c.summary);
        EXPECT_EQ(notice.body, c.body);
    }
}

TEST(JobNotice, ReadsTheSizesFromTheDisk) {
    clipsqueeze::testing::TempDir temp;
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before its size is read.
    std::ofstream(temp.path() / "in.mov") << std::string(400, 'x');
    std::ofstream(temp.path() / "out.mp4") << std::string(100, 'x');
    const JobEnd end =
        job_end(true, (temp.path() / "in.mov").string(), (temp.path() / "out.mp4").string());
    // 100 of 400 bytes remain, so 75% is saved. Only the file name is shown, not its folder.
    EXPECT_EQ(job_notice_from_disk(end).body, "out.mp4 — 75% smaller");
    JobEnd gone = end;
    gone.input_path = (temp.path() / "missing.mov").string();
    // An input that no longer exists is treated as an unknown size, not as an error.
    EXPECT_EQ(job_notice_from_disk(gone).body, "out.mp4");
}

} // namespace
} // namespace clipsqueeze::app
