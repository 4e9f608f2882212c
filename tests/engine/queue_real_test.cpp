// The queue's runner against Debian's real ffmpeg, on small clips made here: a run to its end
// with a file that is no video, a cancel in the second file, and the program quitting mid-file.
#include "engine/job/job_registry.hpp"
#include "engine/queue/job_queue.hpp"
#include "engine_test_support.hpp"
#include "queue_page.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

namespace fs = std::filesystem;

// Used directly to make the clips, and through a link in the temporary folder by the app under
// test.
const fs::path system_ffmpeg = "/usr/bin/ffmpeg";

using Watched = clipsqueeze::testing::QueuePage;

// Each test gets its own temporary folder with the ffmpeg link, the inputs in "in" and the results
// in "out", so no output name is taken by an earlier test.
class QueueReal : public ::testing::Test {
protected:
    QueueReal() : m_app(clipsqueeze::testing::app_in(m_tools.path())) {
        fs::create_symlink(system_ffmpeg, m_tools.path() / "ffmpeg");
        // Has to exist from the start: hidden_files iterates over it, and directory_iterator
        // throws on a folder that is not there.
        fs::create_directory(out());
    }

    // An empty name gives the folder itself, which is how the tests add the whole folder or create
    // it.
    fs::path in(const std::string& name) const { return m_tools.path() / "in" / name; }
    fs::path out() const { return m_tools.path() / "out"; }

    // A clip of `seconds` at `size`, with a tone.
    void make_clip(const std::string& name, const std::string& size, int seconds) const {
        // Does nothing when the folder exists, so clips can be made in any number. It does not
        // create folders named inside `name`; those are up to the test.
        fs::create_directories(in(""));
        const std::string length = std::to_string(seconds);
        // Picture and tone are generated by ffmpeg itself with the same duration, so no sample
        // files are needed and the clip has both a video and an audio stream.
        const auto made =
            run_collected(EncoderCommand{system_ffmpeg,
                                         {"-hide_banner",
                                          "-loglevel",
                                          "error",
                                          "-y",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc=size=" + size + ":rate=25:duration=" + length,
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:duration=" + length,
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "ultrafast",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-c:a",
                                          "aac",
                                          in(name).string()}});
        // An ASSERT here leaves make_clip and not the test that called it; the test goes on,
        // already marked as failed.
        ASSERT_TRUE(made.has_value());
        ASSERT_EQ(made->exit_code, 0) << made->stderr_bytes;
    }

    // The queue works with the fixture's own m_jobs, which lets a test stop its processes from
    // outside. The list of written outputs starts empty for each queue. Designated initialisers
    // must keep the order in which QueueParts declares its fields.
    QueueParts parts(QueueHooks hooks = {}) const {
        return QueueParts{.app = m_app,
                          .jobs = m_jobs,
                          .outputs = WrittenOutputs(),
                          .hooks = std::move(hooks),
                          .work = real_queue_work(m_app, {})};
    }

    // The fast preset keeps the runs short. Tests that must catch a file while it is being
    // compressed change it to a slower one.
    QueueSettings settings() const {
        return QueueSettings{out().string(), QueueMode::quality, 50, 0, "original", "ultrafast"};
    }

    // Names in the output folder that begin with a dot. The tests expect none after a run, however
    // it ended, as a sign that no unfinished file was left behind.
    std::vector<std::string> hidden_files() const {
        std::vector<std::string> hidden;
        for (const auto& entry : fs::directory_iterator(out()))
            if (entry.path().filename().string().front() == '.')
                hidden.push_back(entry.path().filename().string());
        return hidden;
    }

    // Must stay the first member: m_app is built from its path in the constructor's initialiser
    // list, and members are built in the order of declaration, then destroyed in reverse.
    clipsqueeze::testing::TempDir m_tools;
    AppContext m_app;
    CompressProcess m_jobs;
};

TEST_F(QueueReal, ThreeClipsAndATextFileGiveThreeOutputsOneFailureAndTheirSizes) {
    make_clip("a.mp4", "160x120", 1);
    make_clip("b.mov", "160x120", 1);
    make_clip("c.mkv", "160x120", 1);
    // The name passes the folder's filter, so the file becomes a row, and it is the probe that
    // fails on its content.
    std::ofstream(in("notes.mp4")) << "not a video at all\n";
    std::ofstream(in("readme.txt")) << "left out by the filter\n";
    // make_clip creates no subfolder, so this comes first. The clip put there must not be listed,
    // as a folder is read one level deep.
    fs::create_directory(in("sub"));
    make_clip("sub/deeper.mp4", "160x120", 1);

    // Called on the queue's threads, each before the page hears of its change; read once the
    // page has seen the end.
    std::vector<std::string> log;
    // The hooks hold `log` by reference, so it is declared before the queue and outlives it.
    QueueHooks hooks{
        .started = [&](const QueueSettings&,
                       std::uint32_t files) { log.push_back("start " + std::to_string(files)); },
        .file_ended =
            [&](const QueueRow& row) {
                log.push_back("file " + row.file_name + " " +
                              std::string(row_state_name(row.state)));
            },
        .ended =
            [&](const QueueSummary& summary) {
                log.push_back("end " + std::to_string(summary.done));
            },
    };
    JobQueue queue(parts(hooks));
    Watched page;
    queue.watch(page.sink());
    // The folder brings its four video files by name; its own file named again is listed once.
    const auto added = queue.add({in("").string(), in("a.mp4").string()});
    ASSERT_TRUE(added.has_value()) << added.error();
    // a, b, c and notes.mp4. The second mention of a.mp4 is not counted, nor are readme.txt and
    // the clip in the subfolder.
    EXPECT_EQ(*added, 4u);
    // The probes must be over before the start: the log expected below has the failure of
    // notes.mp4 ahead of "start 3", and the run counts three files, not four.
    clipsqueeze::testing::wait_until([&] { return page.all_probed(); });
    ASSERT_TRUE(queue.start(settings(), m_tools.path()).has_value());
    clipsqueeze::testing::wait_until([&] { return page.status().state == RunState::finished; });

    const auto rows = page.rows();
    // An ASSERT, because rows[3] is read below.
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> names;
    for (const QueueRow& row : rows)
        names.push_back(row.file_name + ":" + std::string(row_state_name(row.state)));
    EXPECT_EQ(names, (std::vector<std::string>{"a.mp4:done", "b.mov:done", "c.mkv:done",
                                               "notes.mp4:failed"}));
    EXPECT_TRUE(rows[3].error.has_value());
    // Added up from the files on disk, to check the summary's totals against something the queue
    // did not work out itself.
    std::uint64_t input_bytes = 0;
    std::uint64_t output_bytes = 0;
    for (const QueueRow& row : rows) {
        if (row.state != RowState::done)
            continue;
        ASSERT_TRUE(row.output_path.has_value());
        EXPECT_EQ(fs::path(*row.output_path).parent_path(), out());
        // The output is an .mp4 whatever the input was, so b.mov gives b_compressed.mp4.
        EXPECT_EQ(fs::path(*row.output_path).filename(),
                  fs::path(row.file_name).stem().string() + "_compressed.mp4");
        EXPECT_EQ(row.output_size_bytes, fs::file_size(*row.output_path));
        input_bytes += fs::file_size(row.path);
        output_bytes += fs::file_size(*row.output_path);
    }
    const QueueStatus status = page.status();
    ASSERT_TRUE(status.summary.has_value());
    EXPECT_EQ(status.summary->done, 3u);
    // The text file failed before the start, yet the summary counts it, while file_count below
    // covers the three files that were run.
    EXPECT_EQ(status.summary->failed, 1u);
    EXPECT_EQ(status.summary->input_bytes, input_bytes);
    EXPECT_EQ(status.summary->output_bytes, output_bytes);
    EXPECT_EQ(status.file_count, 3u);
    // Sums of fractions of seconds, so they are compared with a margin.
    EXPECT_NEAR(status.done_secs, status.total_secs, 1e-6);
    EXPECT_TRUE(hidden_files().empty());
    // Small pictures go two at once, so the files may end in either order.
    ASSERT_EQ(log.size(), 6u);
    // Sorts just the three entries between "start 3" and "end 3". The first two and the last keep
    // their places, so their order is still checked.
    std::sort(log.begin() + 2, log.end() - 1);
    EXPECT_EQ(log, (std::vector<std::string>{"file notes.mp4 failed", "start 3", "file a.mp4 done",
                                             "file b.mov done", "file c.mkv done", "end 3"}));

    // Run again over the same folder: every name is taken now, so each gets " (2)".
    ASSERT_TRUE(queue.add({in("a.mp4").string()}).has_value());
    clipsqueeze::testing::wait_until([&] { return page.all_probed(); });
    ASSERT_TRUE(queue.start(settings(), m_tools.path()).has_value());
    clipsqueeze::testing::wait_until([&] { return page.status().state == RunState::finished; });
    // Adding to a finished queue drops the old rows, so the one new file stands alone.
    ASSERT_EQ(page.rows().size(), 1u);
    EXPECT_EQ(page.rows()[0].output_path, (out() / "a_compressed (2).mp4").string());
    EXPECT_EQ(page.faults(), std::vector<std::string>{});
}

TEST_F(QueueReal, CancelInTheSecondFileKeepsTheFirstAndStartsNoThird) {
    // Eight seconds at this size, with the slower preset below, give the test time to act in
    // mid-file. It also counts on these clips going one at a time: the first must be done once the
    // second is compressing.
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        make_clip(name, "854x480", 8);
    JobQueue queue(parts());
    Watched page;
    queue.watch(page.sink());
    ASSERT_TRUE(queue.add({in("a.mp4").string(), in("b.mp4").string(), in("c.mp4").string()}));
    clipsqueeze::testing::wait_until([&] { return page.all_probed(); });
    QueueSettings slow = settings();
    slow.preset = "medium";
    ASSERT_TRUE(queue.start(slow, m_tools.path()).has_value());
    // The index counts from 0, so this is the second file.
    clipsqueeze::testing::wait_until([&] { return page.in_state(1, RowState::compressing); });
    ASSERT_TRUE(queue.cancel().has_value());
    // The rows are final only when the run is; read right after the cancel they might still show
    // the second file compressing.
    clipsqueeze::testing::wait_until([&] { return page.status().state == RunState::finished; });

    const auto rows = page.rows();
    EXPECT_EQ(rows[0].state, RowState::done);
    EXPECT_TRUE(fs::file_size(*rows[0].output_path) > 0);
    // The second was stopped (unless ffmpeg had just finished it); the third never started.
    EXPECT_TRUE(rows[1].state == RowState::cancelled || rows[1].state == RowState::done);
    EXPECT_EQ(rows[2].state, RowState::cancelled);
    // A name is given when a file's turn begins, so having none shows that the third never had a
    // turn.
    EXPECT_FALSE(rows[2].output_path.has_value());
    EXPECT_FALSE(fs::exists(out() / "c_compressed.mp4"));
    EXPECT_TRUE(hidden_files().empty());
    // With the run over there is nothing to cancel, and the call says so with an error.
    EXPECT_FALSE(queue.cancel().has_value());
    EXPECT_EQ(page.faults(), std::vector<std::string>{});
}

TEST_F(QueueReal, SkipStopsOnlyTheRunningFileAndASmallFileIsNotMadeToASize) {
    for (const char* name : {"a.mp4", "b.mp4"})
        make_clip(name, "854x480", 8);
    JobQueue queue(parts());
    Watched page;
    queue.watch(page.sink());
    ASSERT_TRUE(queue.add({in("a.mp4").string(), in("b.mp4").string()}));
    clipsqueeze::testing::wait_until([&] { return page.all_probed(); });
    QueueSettings slow = settings();
    slow.preset = "medium";
    ASSERT_TRUE(queue.start(slow, m_tools.path()).has_value());
    // Waits until the first file is really being compressed, so that the skip has a file to act
    // on.
    clipsqueeze::testing::wait_until([&] { return page.in_state(0, RowState::compressing); });
    ASSERT_TRUE(queue.skip().has_value());
    clipsqueeze::testing::wait_until([&] { return page.status().state == RunState::finished; });
    auto rows = page.rows();
    // Skipped unless ffmpeg had just finished it; the next one ran either way.
    EXPECT_TRUE(rows[0].state == RowState::skipped || rows[0].state == RowState::done);
    // A skip asked for by the user leaves no error text, unlike the skip for size further down,
    // which gives its reason there.
    EXPECT_FALSE(rows[0].error.has_value());
    EXPECT_EQ(rows[1].state, RowState::done);
    EXPECT_TRUE(hidden_files().empty());

    // Both files are far below a gigabyte: nothing to do, no ffmpeg run.
    ASSERT_TRUE(queue.add({in("a.mp4").string(), in("b.mp4").string()}));
    clipsqueeze::testing::wait_until([&] { return page.all_probed(); });
    QueueSettings size = settings();
    size.mode = QueueMode::size;
    // 1,073,741,824 bytes.
    size.target_bytes = 1ull << 30;
    ASSERT_TRUE(queue.start(size, m_tools.path()).has_value());
    clipsqueeze::testing::wait_until([&] { return page.status().state == RunState::finished; });
    rows = page.rows();
    // Two rows and not four: the rows of the first run went when the files were added again.
    ASSERT_EQ(rows.size(), 2u);
    for (const QueueRow& row : rows) {
        EXPECT_EQ(row.state, RowState::skipped);
        EXPECT_EQ(row.error, std::string(smaller_than_target_text));
        EXPECT_FALSE(row.output_path.has_value());
    }
    // Counts the second run alone; a file skipped in the first is not carried over.
    EXPECT_EQ(page.status().summary->skipped, 2u);
    EXPECT_EQ(page.faults(), std::vector<std::string>{});
}

TEST_F(QueueReal, QuittingMidFileLeavesNothingUnfinishedAndStartsNoOtherFile) {
    for (const char* name : {"a.mp4", "b.mp4"})
        make_clip(name, "854x480", 8);
    // Held by pointer so that the test can destroy the queue at a chosen moment, while the page
    // lives on to be read.
    auto queue = std::make_unique<JobQueue>(parts());
    Watched page;
    queue->watch(page.sink());
    ASSERT_TRUE(queue->add({in("a.mp4").string(), in("b.mp4").string()}));
    clipsqueeze::testing::wait_until([&] { return page.all_probed(); });
    QueueSettings slow = settings();
    slow.preset = "medium";
    ASSERT_TRUE(queue->start(slow, m_tools.path()).has_value());
    clipsqueeze::testing::wait_until([&] { return page.in_state(0, RowState::compressing); });
    // What Stop and quit does, then the window's end.
    queue->stop_starting();
    m_jobs.stop_all();
    // There is no wait for a finished status here: the checks below rely on the destructor having
    // ended the work and told the page the last states.
    queue.reset();

    EXPECT_FALSE(m_jobs.any_open());
    const auto rows = page.rows();
    EXPECT_EQ(rows[1].state, RowState::cancelled);
    EXPECT_TRUE(hidden_files().empty());
    EXPECT_FALSE(fs::exists(out() / "b_compressed.mp4"));
    EXPECT_TRUE(rows[0].state == RowState::cancelled || rows[0].state == RowState::done);
    // ffmpeg may have finished just before the stop, and then the output is rightly there. In the
    // other case no file may stand under the final name, as it would look complete.
    if (rows[0].state != RowState::done) {
        EXPECT_FALSE(fs::exists(out() / "a_compressed.mp4"));
    }
    EXPECT_EQ(page.faults(), std::vector<std::string>{});
}

} // namespace
} // namespace clipsqueeze::engine
