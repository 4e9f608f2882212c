// What a job does about its output beyond ffmpeg's own say: one writer per file, "done" only for
// a file that is there, paths that are no files refused first, an ffmpeg that falls silent
// stopped. POSIX for the pipes, links and names that only it can make here.
#include "engine/job/follow_child.hpp"
#include "engine/output/output_claim.hpp"
#include "engine/output/output_target.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace clipsqueeze::engine {
namespace {

namespace fs = std::filesystem;
using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::finishing;
using clipsqueeze::testing::MessageLog;
using clipsqueeze::testing::names_in;
using clipsqueeze::testing::run_job;
using clipsqueeze::testing::TempDir;

// Requests and expected messages both go through this one conversion, so a path always compares
// equal to itself, whatever the conversion does to odd bytes.
std::string text(const fs::path& path) {
    return platform::path_to_utf8_lossy(path);
}

std::string read(const fs::path& path) {
    return clipsqueeze::testing::file_bytes(path);
}

// Only the paths differ between the tests; the other fields describe one ordinary job, so a
// refusal can be put down to the paths.
JobRequest request(const fs::path& input, const fs::path& output) {
    return JobRequest{.input_path = text(input),
                      .output_path = text(output),
                      .goal = QualityGoal{65},
                      .resolution = "original",
                      .preset = "veryfast",
                      .duration_secs = 10.0};
}

// A job that waits for "go" in its ffmpeg's folder before it reports the end.
struct HeldJob {
    // The job runs on a thread of its own, and the constructor waits for its first message before
    // it returns. From then on a test can rely on the job having started and being held at "go".
    // `fake` and `state` are kept by reference and must outlive this object.
    HeldJob(const FakeFfmpeg& fake, CompressProcess& state, JobRequest r)
        : result(std::async(std::launch::async, [&fake, &state, this, r] {
              return run_job(fake.app(), state, log.sink(), r);
          })) {
        log.wait_for_count(1);
    }
    // The order of these two members matters both ways. `log` is built before the thread that
    // writes to it starts, and destroyed after it has ended: `result` goes first, and a future
    // from std::async waits for its thread in its destructor.
    MessageLog log;
    std::future<std::expected<void, std::string>> result;
};

// The opening progress report gives HeldJob the message it waits for; `wait-file` then keeps the
// job open until the test creates "go".
constexpr std::string_view held_script =
    "out progress=continue\\n\nwait-file go\nout progress=end\\n\nexit 0\n";

// While the first job is held, a second one with another ffmpeg asks for the same output through
// the same `state`. The name is tried twice during the first job and once after it.
TEST(OneWriter, ASecondJobForTheSameOutputIsRefusedBeforeItStarts) {
    TempDir videos;
    const fs::path input = videos.path() / "in.mov";
    std::ofstream(input) << "video";
    const fs::path output = videos.path() / "new.mp4";
    FakeFfmpeg first_tool(finishing(held_script));
    FakeFfmpeg second_tool(finishing(held_script));
    CompressProcess state;
    HeldJob first(first_tool, state, request(input, output));

    // The second spelling names the same file by different text, so comparing the strings as given
    // would let it through. Its refusal also shows that turning one job away does not release the
    // first job's claim.
    for (const fs::path& same : {output, videos.path() / "." / "new.mp4"}) {
        SCOPED_TRACE(text(same));
        MessageLog log;
        const auto refused = run_job(second_tool.app(), state, log.sink(), request(input, same));
        // A refusal before the start is the returned error itself: no message is logged, and the
        // missing fake_args.txt shows that the second ffmpeg was not run.
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), output_claimed_text);
        EXPECT_EQ(log.size(), 0u);
        EXPECT_FALSE(second_tool.has_file("fake_args.txt"));
    }
    first_tool.create_file("go");
    ASSERT_TRUE(first.result.get().has_value());
    EXPECT_EQ(first.log.messages().back().status, JobStatus::done);
    EXPECT_EQ(read(output), "a finished video");
    // Once the first has ended, the name is free again for this program.
    MessageLog again;
    // The first job's file already lies at `output`, and this run is still accepted: it was the
    // claim that turned the others away.
    FakeFfmpeg third_tool(finishing("out progress=end\\n\nexit 0\n"));
    ASSERT_TRUE(run_job(third_tool.app(), state, again.sink(), request(input, output)));
    EXPECT_EQ(again.messages().back().status, JobStatus::done);
}

// Both files are whole: the job's is done, under the name it got.
TEST(OneWriter, ANameTakenWhileTheJobRanKeepsBothFilesAndIsDone) {
    TempDir videos;
    const fs::path input = videos.path() / "in.mov";
    std::ofstream(input) << "video";
    const fs::path output = videos.path() / "new.mp4";
    FakeFfmpeg fake(finishing(held_script));
    CompressProcess state;
    HeldJob job(fake, state, request(input, output));
    // This file must appear after HeldJob has returned and before "go". The job then starts with
    // its name free and finds it taken only when the finished video is to be placed.
    std::ofstream(output) << "another program's file";
    fake.create_file("go");
    ASSERT_TRUE(job.result.get().has_value());

    const CompressProgress last = job.log.messages().back();
    EXPECT_EQ(last.status, JobStatus::done);
    EXPECT_FALSE(last.error);
    // The request's own path now belongs to the other file, so the last message has to carry the
    // name the video really got.
    EXPECT_EQ(last.output_path, text(videos.path() / "new (2).mp4"));
    EXPECT_EQ(read(output), "another program's file");
    EXPECT_EQ(read(videos.path() / "new (2).mp4"), "a finished video");
    // Byte order puts the blank of "new (2).mp4" before the dot of "new.mp4". A work file left
    // behind would show up here as a fourth name.
    EXPECT_EQ(names_in(videos.path()),
              (std::vector<std::string>{"in.mov", "new (2).mp4", "new.mp4"}));
}

// The late rename's numbered name keeps within 255 bytes, cut between characters: the name the
// user chose may already be near the limit.
TEST(OneWriter, ANumberedNameNearTheLimitIsCutNotRefused) {
    TempDir videos;
    const fs::path input = videos.path() / "in.mov";
    std::ofstream(input) << "video";
    std::string accents;
    for (int i = 0; i < 125; ++i)
        accents += "\xC3\xA9"; // 250 bytes
    const fs::path output = videos.path() / platform::path_from_utf8(accents + ".mp4");
    // Planning and placing are called directly, with no ffmpeg between them. The plan is made
    // while the name is free; only then are the finished file written to `write_to` and the other
    // file to `output`.
    auto plan = plan_output(input, output);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    std::ofstream(plan->write_to) << "a finished video";
    std::ofstream(output) << "another program's file";

    const auto placed = place_finished(*plan);
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_FALSE(placed->at_chosen_name);
    // The chosen name has 250 + 4 = 254 bytes. With " (2)" it would have 258, three too many, and
    // since each character takes two bytes, two of them go: 246 + 4 + 4 = 254.
    EXPECT_EQ(text(placed->path.filename()), accents.substr(0, 246) + " (2).mp4");
    EXPECT_EQ(read(placed->path), "a finished video");
    EXPECT_EQ(read(output), "another program's file");
}

// "done" only for a regular, non-empty file at the output whose own probe finds a duration.
TEST(FinishedFile, DoneOnlyForAFileThatIsThere) {
    // The scripts print this before `only-with -progress`, so the probe of the finished file gets
    // a duration too. The cases that use it therefore fail because of the file itself; the one
    // without it fails at the probe.
    const std::string probe_answer = "err   Duration: 00:00:10.00, start: 0.000000\\n\n";
    struct Case {
        const char* name;
        std::string script;
        bool remove_folder;
        std::string error; // the output's path follows it, but for the unreadable file
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"reports the end and writes nothing",
         probe_answer + "only-with -progress\nout progress=end\\n\nexit 0\n",
         false,
         "The finished file is empty: ",
         {"in.mov"}},
        {"writes what no probe can read",
         "only-with -progress\nwrite-text noise\nout progress=end\\n\nexit 0\n",
         false,
         "The finished file cannot be read as a video: Could not determine video duration",
         {"in.mov"}},
        {"its folder removed while it ran",
         probe_answer + "only-with -progress\nwait-file go\nout progress=end\\n\nexit 0\n",
         true,
         "The finished file is missing: ",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir videos;
        const fs::path input = videos.path() / "in.mov";
        std::ofstream(input) << "video";
        const fs::path folder = videos.path() / "out";
        fs::create_directory(folder);
        const fs::path output = folder / "new.mp4";
        FakeFfmpeg fake(c.script);
        CompressProcess state;
        MessageLog log;
        // The job runs on another thread because one case has to remove the folder while ffmpeg is
        // at work.
        auto running = std::async(std::launch::async, [&] {
            return run_job(fake.app(), state, log.sink(), request(input, output));
        });
        if (c.remove_folder) {
            // fake_args.txt shows that ffmpeg has been started. Only then is the folder removed,
            // and only then may the script report its end, so the loss is met when the finished
            // file is checked.
            clipsqueeze::testing::wait_until([&] { return fake.has_file("fake_args.txt"); });
            fs::remove_all(folder);
            fake.create_file("go");
        }
        // A job that fails after its start still returns a value; the failure is told by its last
        // message. Only a job refused before the start returns an error.
        ASSERT_TRUE(running.get().has_value());
        const CompressProgress last = log.messages().back();
        EXPECT_EQ(last.status, JobStatus::error);
        const bool names_output = c.error.ends_with(": ");
        EXPECT_EQ(last.error, names_output ? c.error + text(output) : c.error);
        // A removed folder cannot be listed. In the other cases "in.mov" lies one level up and is
        // added by hand, so a match means that the output folder is empty: no failed video and no
        // work file stays.
        if (!c.remove_folder) {
            std::vector<std::string> left = names_in(folder);
            left.insert(left.begin(), "in.mov");
            EXPECT_EQ(left, c.left);
        }
    }
}

// Refused with a reason of their own before anything runs, and before any question of
// replacing: not taken for a file that is not there.
TEST(StartChecks, PathsThatAreNoFilesAreRefusedFirst) {
    TempDir videos;
    const fs::path input = videos.path() / "in.mov";
    std::ofstream(input) << "video";
    const fs::path pipe = videos.path() / "pipe.mp4";
    // Opening a pipe that has no writer can block, so it has to be refused by its type before
    // anything tries to read it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Each link leads to the other, so no path through them can be resolved and the system reports
    // its own error for the loop.
    fs::create_symlink("loop-b", videos.path() / "loop-a");
    fs::create_symlink("loop-a", videos.path() / "loop-b");
    // 252 bytes: too long once ".mp4" is added.
    const fs::path long_name = videos.path() / (std::string(252, 'n') + ".mp4");
    struct Case {
        const char* name;
        fs::path in;
        std::string out;
        std::string error;
    };
    const Case cases[] = {
        {"a pipe as the input", pipe, text(videos.path() / "out.mp4"),
         "Not a regular file: " + text(pipe)},
        {"a pipe as the output", input, text(pipe), "Not a regular file: " + text(pipe)},
        {"a name too long", input, text(long_name),
         "Cannot use the output path: File name too long"},
        {"a loop of links", input, text(videos.path() / "loop-a" / "out.mp4"),
         "Cannot use the output path: Too many levels of symbolic links"},
        {"a folder's path", input, text(videos.path() / "new") + "/",
         "Choose a file name, not a folder"},
    };
    // Compared after each case: a refused job must neither create nor remove a name in the folder.
    const auto before = names_in(videos.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFfmpeg fake(finishing("out progress=end\\n\nexit 0\n"));
        CompressProcess state;
        MessageLog log;
        JobRequest r = request(c.in, videos.path());
        // Set as plain text so that the trailing slash of the last case reaches the job as typed;
        // the folder passed to request() is only a placeholder.
        r.output_path = c.out;
        const auto result = run_job(fake.app(), state, log.sink(), r);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(log.size(), 0u);
        EXPECT_FALSE(fake.has_file("fake_args.txt"));
        EXPECT_EQ(names_in(videos.path()), before);
    }
}

// The script hangs only in the run that has -progress, and prints nothing there, so the time limit
// alone can end the job.
TEST(Stall, AnFfmpegThatSaysNothingIsStoppedAndSaysWhy) {
    TempDir videos;
    const fs::path input = videos.path() / "in.mov";
    std::ofstream(input) << "video";
    FakeFfmpeg fake("only-with -progress\nhang\n");
    AppContext app = fake.app();
    // Shortened so that the test ends quickly; the expected message is built from the same 300 ms.
    app.job_stall_limit = std::chrono::milliseconds(300);
    CompressProcess state;
    MessageLog log;
    ASSERT_TRUE(run_job(app, state, log.sink(), request(input, videos.path() / "new.mp4")));
    // The single message is the final error: a silent ffmpeg gives no progress to report before
    // it.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.messages().back().error, stalled_text(std::chrono::milliseconds(300)));
    // The check above builds its text with the same function the job's message is compared to, so
    // the wording itself is pinned here.
    EXPECT_EQ(stalled_text(std::chrono::seconds(60)),
              "ffmpeg showed no sign of progress for 60 seconds and was stopped");
    EXPECT_EQ(names_in(videos.path()), std::vector<std::string>{"in.mov"});
}

} // namespace
} // namespace clipsqueeze::engine
