// probe_video, compress_video and cancel_compress against the scripted fake ffmpeg; nothing
// here is specific to one platform.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/report/probe.hpp"
#include "engine_test_support.hpp"
#include "job_registry_test_helper.hpp"
#include "platform/paths.hpp"
#include "stress_loop.hpp"

#include <cmath>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::describe;
using clipsqueeze::testing::finishing;
using clipsqueeze::testing::run_job;

using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::MessageLog;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The report's lines as a script that writes them to standard error.
std::string report_script(const std::vector<std::string>& lines, int exit_code = 1) {
    // Each report line becomes one "err" command whose text ends in an escaped line feed, followed
    // by a real line feed that ends the command. {"a"} with the default code gives the two
    // commands "err a\n" and "exit 1"; 1 is also what ffmpeg exits with when it is given no output
    // file.
    std::string script;
    for (const std::string& line : lines)
        script += "err " + line + "\\n\n";
    return script + "exit " + std::to_string(exit_code) + "\n";
}

// Paths travel as UTF-8 text, as they arrive from the page.
std::string text(const std::filesystem::path& path) {
    return platform::path_to_utf8_lossy(path);
}

// Only the size matters, not the content. The temporary stream is closed at the end of its
// statement, so the file is complete on disk when the path is returned.
std::filesystem::path write_file(const std::filesystem::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'v');
    return path;
}

TEST(ProbeVideo, ReadsTheReportAndTheFile) {
    FakeFfmpeg fake(report_script({
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':",
        "  Duration: 00:01:23.25, start: 0.000000, bitrate: 1234 kb/s",
        "  Stream #0:0[0x1](und): Video: h264 (High), yuv420p(tv, bt709, progressive), 1920x1080 "
        "[SAR 1:1 DAR 16:9], 30 fps",
        "At least one output file must be specified",
    }));
    // Spaces, brackets, quotes and non-ASCII letters must reach ffmpeg within one argument. The
    // name also differs from the 'clip.mp4' in the report, so the expected file_name can only come
    // from the path, as the 12345 bytes can only come from the file.
    const auto file =
        write_file(fake.dir() / platform::path_from_utf8("my clip (1) 'v2' 日本.mp4"), 12345);
    const auto info = probe_video(fake.app(), text(file));
    ASSERT_TRUE(info.has_value()) << info.error();
    // 1 minute and 23.25 seconds make 83.25.
    EXPECT_DOUBLE_EQ(info->duration_secs, 83.25);
    EXPECT_EQ(info->codec, "h264");
    EXPECT_EQ(info->width, 1920u);
    EXPECT_EQ(info->height, 1080u);
    EXPECT_EQ(info->file_size_bytes, 12345u);
    EXPECT_EQ(info->file_name, "my clip (1) 'v2' 日本.mp4");
    // The "file:" prefix makes ffmpeg take the rest as a plain file name, even where it contains a
    // colon that would otherwise read as a protocol.
    EXPECT_THAT(fake.recorded_args(), ElementsAre("-i", "file:" + text(file)));
}

TEST(ProbeVideo, NoVideoLineGivesUnknownAndZeroSize) {
    // The duration alone is enough for a successful probe. An audio stream line must not be
    // mistaken for a video one, so the codec and the size keep their fallback values.
    FakeFfmpeg fake(report_script({"  Duration: 00:00:03.00, start: 0.000000, bitrate: 79 kb/s",
                                   "  Stream #0:0[0x1](und): Audio: aac (LC), 44100 Hz"}));
    const auto file = write_file(fake.dir() / "song.m4a", 10);
    const auto info = probe_video(fake.app(), text(file));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->codec, "unknown");
    EXPECT_EQ(info->width, 0u);
    EXPECT_EQ(info->height, 0u);
    EXPECT_DOUBLE_EQ(info->duration_secs, 3.0);
}

TEST(ProbeVideo, IgnoresTheExitCodeAndStandardOutput) {
    for (const int code : {0, 1, 255}) {
        SCOPED_TRACE(code);
        // Standard output carries a decoy of 99 hours ahead of the real report on standard error.
        // Getting 5 seconds shows that only standard error is read, whichever way the process
        // exits.
        FakeFfmpeg fake("out Duration: 99:00:00.00, start: 0\\n\n" +
                        report_script({"  Duration: 00:00:05.00, start: 0"}, code));
        const auto file = write_file(fake.dir() / "a.mp4", 1);
        const auto info = probe_video(fake.app(), text(file));
        ASSERT_TRUE(info.has_value()) << info.error();
        EXPECT_DOUBLE_EQ(info->duration_secs, 5.0);
    }
}

TEST(ProbeVideo, InfiniteDurationBecomesNull) {
    // 1e999 is beyond the range of a double, so the seconds overflow. The probe must still succeed
    // and pass the non-finite value on; whoever uses duration_secs has to be ready for it.
    FakeFfmpeg fake(report_script({"  Duration: 00:00:1e999, start: 0"}));
    const auto file = write_file(fake.dir() / "a.mp4", 1);
    const auto info = probe_video(fake.app(), text(file));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_FALSE(std::isfinite(info->duration_secs));
}

TEST(ProbeVideo, InvalidUtf8InTheReportIsReplaced) {
    // Each bad byte is replaced by U+FFFD and parsing goes on: the codec "h", FF, "x" comes out
    // with the mark in the middle, and the picture size after it is still found.
    FakeFfmpeg fake(report_script({"Input #0 from '\\xff\\xfe.mp4':", "  Duration: 00:00:02.00,",
                                   "  Stream #0:0: Video: h\\xffx, 320x240"}));
    const auto file = write_file(fake.dir() / "a.mp4", 1);
    const auto info = probe_video(fake.app(), text(file));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->codec, "h\xEF\xBF\xBDx");
    EXPECT_EQ(info->width, 320u);
}

TEST(ProbeVideo, FailuresInTheirOrder) {
    const std::string duration = "  Duration: 00:00:05.00, start: 0";
    struct Case {
        std::string name;
        std::string script;
        bool make_file;
        std::string expected_prefix;
        // When true, the whole error text must match. Otherwise the text goes on with the system's
        // own reason, which varies, so only the prefix and the presence of something after it are
        // checked.
        bool exact;
    };
    // The duration is looked for before the file is. The third case lacks both and must report the
    // missing duration; only the last one, which has a duration, gets as far as reading the file.
    const std::vector<Case> cases = {
        {"no duration line", report_script({"Input #0"}), true,
         "Could not determine video duration", true},
        {"duration N/A (a still picture)", report_script({"  Duration: N/A, bitrate: N/A"}), true,
         "Could not determine video duration", true},
        {"missing file without a report", report_script({"clip.mp4: No such file or directory"}),
         false, "Could not determine video duration", true},
        {"duration but no file", report_script({duration}), false, "Cannot read file: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFfmpeg fake(c.script);
        const auto path = fake.dir() / "clip.mp4";
        if (c.make_file)
            write_file(path, 3);
        const auto info = probe_video(fake.app(), text(path));
        ASSERT_FALSE(info.has_value());
        if (c.exact) {
            EXPECT_EQ(info.error(), c.expected_prefix);
        } else {
            EXPECT_THAT(info.error(), StartsWith(c.expected_prefix));
            EXPECT_GT(info.error().size(), c.expected_prefix.size());
        }
    }
}

TEST(ProbeVideo, MissingToolIsARunFailure) {
    // The folder where the tool is looked for exists but is empty, so the path can be worked out
    // and it is the launch that fails. The next test fails one step earlier, where the folder
    // itself is unknown, and the two errors must start differently.
    clipsqueeze::testing::TempDir empty;
    const auto info =
        probe_video(clipsqueeze::testing::app_in(empty.path()), text(empty.path() / "x.mp4"));
    ASSERT_FALSE(info.has_value());
    EXPECT_THAT(info.error(), StartsWith("Failed to run ffmpeg: "));
    EXPECT_GT(info.error().size(), std::string("Failed to run ffmpeg: ").size());
}

TEST(ProbeVideo, UnknownFolderIsAFindFailure) {
    AppContext app;
    app.executable_dir = []() -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("cannot read the executable's path"));
    };
    const auto info = probe_video(app, text(std::filesystem::temp_directory_path() / "x.mp4"));
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "Failed to find ffmpeg: cannot read the executable's path");
}

// Only names the files and creates neither. The input name has spaces, double quotes and a
// non-ASCII letter, so a fault in quoting would show in the recorded arguments. The progress
// fractions that the tests expect are out_time divided by this duration.
JobRequest request(const FakeFfmpeg& fake, double duration = 10.0) {
    JobRequest r;
    r.input_path = text(fake.dir() / platform::path_from_utf8("in put \"1\" ü.mov"));
    r.output_path = text(fake.dir() / "out_compressed.mp4");
    r.goal = QualityGoal{65};
    r.resolution = "original";
    r.preset = "veryfast";
    r.duration_secs = duration;
    return r;
}

std::vector<std::string> statuses(const MessageLog& log) {
    std::vector<std::string> out;
    for (const auto& message : log.messages())
        out.emplace_back(status_name(message.status));
    return out;
}

TEST(CompressVideo, SendsProgressThenDoneAndClearsTheRegistry) {
    // 2500000 microseconds of a 10 second video give the fraction 0.25. The standard error lines,
    // one ended by a carriage return, must cause no message, and the last block arrives as one
    // write of three lines that has to be split up again.
    FakeFfmpeg fake(finishing("err ffmpeg version x\\n\n"
                              "out out_time_us=2500000\\n\n"
                              "out speed=1.5x\\n\n"
                              "out progress=continue\\n\n"
                              "err frame=  10 fps=0.0\\r\n"
                              "out out_time_us=10000000\\nspeed=2x\\nprogress=end\\n\n"
                              "exit 0\n"));
    CompressProcess state;
    MessageLog log;
    const auto result = run_job(fake.app(), state, log.sink(), request(fake));
    ASSERT_TRUE(result.has_value()) << result.error();
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(describe(messages[0]), "compressing 0.25 1.5x 2.5");
    EXPECT_EQ(describe(messages[1]), "done 1 2x 10 output_path=" + request(fake).output_path);
    EXPECT_FALSE(holds_child(state));
    // The job looked at its source, ffmpeg wrote a temporary of the job's own beside the
    // output, and the finished file was looked at before it took the output's name.
    auto expected = encode_arguments(quality_plan(request(fake), QualityGoal{65}));
    // The last argument is the output path. The job writes to a temporary whose full name is not
    // known beforehand, so the path is taken off and the run is compared by its beginning only.
    expected.pop_back();
    std::string head;
    for (const std::string& arg : expected)
        head += arg + " ";
    const auto runs = fake.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], "-hide_banner -i file:" + request(fake).input_path);
    EXPECT_THAT(runs[1],
                StartsWith(head + "file:" + text(fake.dir() / ".out_compressed.clipsqueeze-")));
    // The recorded arguments are joined by spaces, so the text after the last space is the
    // temporary's path. This needs a temporary folder whose own path has no space in it.
    const std::string temporary = runs[1].substr(runs[1].rfind(' ') + 1);
    EXPECT_EQ(runs[2], "-i " + temporary);
}

// "done" only once ffmpeg has both reported the end of its progress and exited with 0; every
// other ending is one "error", sent when the process has ended.
TEST(CompressVideo, EndingsOfTheJob) {
    struct Case {
        std::string name;
        std::string script;
        std::vector<std::string> statuses;
        std::string last_error;
        std::string detail; // ffmpeg's reason, if any, then what became of the file
    };
    // Neither an exit code of 0 nor progress=end is enough alone: the second case has only the
    // first, the fourth has the end but then exits with 69. In the last case 500 numbered lines, 0
    // to 499, go to standard error; none may count as the end of progress, and only the last is
    // kept as the reason.
    const std::vector<Case> cases = {
        {"exit 1 without a report",
         "err in.mov: Invalid argument\\n\nexit 1\n",
         {"error"},
         "ffmpeg exited with code 1",
         "in.mov: Invalid argument\nNothing was saved"},
        {"exit 0 without end",
         "out progress=continue\\n\nexit 0\n",
         {"compressing", "error"},
         "ffmpeg ended before the end of the video",
         "Nothing was saved"},
        {"nothing at all",
         "exit 0\n",
         {"error"},
         "ffmpeg ended before the end of the video",
         "Nothing was saved"},
        {"a failure after the end of the report (a full disk)",
         "out progress=end\\n\nerr Error closing file out.mp4: No space left on device\\n\n"
         "err Conversion failed!\\n\nexit 69\n",
         {"error"},
         "ffmpeg exited with code 69",
         "Error closing file out.mp4: No space left on device\nNothing was saved"},
        {"standard error alone ends nothing early",
         "errn 500 progress=end {}\\n\nexit 0\n",
         {"error"},
         "ffmpeg ended before the end of the video",
         "progress=end 499\nNothing was saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFfmpeg fake(c.script);
        CompressProcess state;
        MessageLog log;
        // The call itself succeeds even though the job fails: once ffmpeg has started, a failure
        // travels in the last message, not in the return value.
        ASSERT_TRUE(run_job(fake.app(), state, log.sink(), request(fake)).has_value());
        EXPECT_EQ(statuses(log), c.statuses);
        const auto last = log.messages().back();
        EXPECT_EQ(last.error, c.last_error);
        // An error message carries no leftovers from earlier progress, not even after a
        // "compressing" message.
        EXPECT_EQ(last.progress, 0.0);
        EXPECT_EQ(last.speed, "");
        EXPECT_EQ(last.out_time_secs, 0.0);
        EXPECT_FALSE(last.output_path);
        EXPECT_EQ(last.error_detail, c.detail);
        EXPECT_FALSE(holds_child(state));
    }
}

TEST(CompressVideo, UndeliveredMessagesDoNotStopTheJob) {
    FakeFfmpeg fake(finishing("outn 50 out_time_us={}000000\\nprogress=continue\\n\n"
                              "out progress=end\\n\nexit 0\n"));
    CompressProcess state;
    MessageLog log;
    // sink(false) records each message but answers that it was not delivered. The script sends 50
    // progress blocks, 0 to 49 seconds, and then the end, which makes 51 messages; the last block
    // is 49 of 100 seconds, so 0.49.
    ASSERT_TRUE(run_job(fake.app(), state, log.sink(false), request(fake, 100.0)));
    ASSERT_EQ(log.size(), 51u);
    EXPECT_EQ(log.messages()[49].progress, 0.49);
    EXPECT_EQ(log.messages()[50].status, JobStatus::done);
}

TEST(CompressVideo, ThrowingChannelCountsAsUndelivered) {
    FakeFfmpeg fake("out progress=continue\\nprogress=continue\\nprogress=end\\n\nexit 0\n");
    CompressProcess state;
    int attempts = 0;
    const ProgressSink sink = [&](const CompressProgress&) -> bool {
        // Counted before the throw, so each attempt shows: two for the "continue" lines and one
        // for the final message. An exception from one must neither prevent the next nor leave the
        // child in the registry.
        ++attempts;
        throw std::runtime_error("the page is gone");
    };
    ASSERT_TRUE(run_job(fake.app(), state, sink, request(fake)).has_value());
    EXPECT_EQ(attempts, 3);
    EXPECT_FALSE(holds_child(state));
}

TEST(CompressVideo, EmptyChannelIsTolerated) {
    FakeFfmpeg fake("out progress=end\\n\nexit 0\n");
    CompressProcess state;
    // Success here means that the job ran to its end with nobody to tell.
    EXPECT_TRUE(run_job(fake.app(), state, ProgressSink{}, request(fake)).has_value());
}

TEST(CompressVideo, StartFailuresLeaveTheRegistryAloneAndSendNothing) {
    // The registry holds another job's child throughout.
    FakeFfmpeg other("hang\n");
    auto running = spawn_streaming(other.command());
    ASSERT_TRUE(running.has_value());
    CompressProcess state;
    auto other_job = state.open_job();
    // From here on the registry holds a child that never exits by itself. None of the three
    // failures below may remove, replace or kill it.
    ASSERT_TRUE(other_job.register_child(std::move(running->handle)));

    clipsqueeze::testing::TempDir empty;
    MessageLog log;
    JobRequest r;
    r.input_path = text(empty.path() / "in.mp4");
    r.output_path = text(empty.path() / "out.mp4");
    r.resolution = "original";
    const auto spawn_failed =
        run_job(clipsqueeze::testing::app_in(empty.path()), state, log.sink(), r);
    ASSERT_FALSE(spawn_failed.has_value());
    EXPECT_THAT(spawn_failed.error(), StartsWith("Failed to spawn ffmpeg: "));
    EXPECT_GT(spawn_failed.error().size(), std::string("Failed to spawn ffmpeg: ").size());

    AppContext lost;
    lost.executable_dir = []() -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("no folder"));
    };
    const auto find_failed = run_job(lost, state, log.sink(), r);
    ASSERT_FALSE(find_failed.has_value());
    EXPECT_EQ(find_failed.error(), "Failed to find ffmpeg: no folder");

    // A resolution that would add a filter of its own is refused before anything starts.
    r.resolution = "120,metadata=mode=print:file=" + text(empty.path() / "written.txt");
    // This runs against the folder that does hold a fake ffmpeg. In the empty folder the launch
    // would fail anyway, and the refusal of the resolution could not be told apart from it.
    const auto refused = run_job(clipsqueeze::testing::app_in(other.dir()), state, log.sink(), r);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Invalid resolution: " + r.resolution);
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "written.txt"));

    EXPECT_EQ(log.size(), 0u);
    ASSERT_TRUE(holds_child(state));
    // The cancel must still find the first child, and its exit code of 1 comes from the kill, as
    // "hang" has no exit of its own.
    EXPECT_TRUE(cancel_compress(state).has_value());
    const auto split = clipsqueeze::testing::split(clipsqueeze::testing::drain(running->events));
    EXPECT_EQ(split.exits.at(0).code, 1);
}

TEST(CancelCompress, NothingToCancel) {
    CompressProcess state;
    // An empty registry makes a cancel fail with a text of its own instead of passing quietly.
    const auto result = cancel_compress(state);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "No compression process running");
    EXPECT_FALSE(holds_child(state));
}

// Runs compress_video on a thread of its own, as the dispatcher does.
struct RunningJob {
    MessageLog log;
    // Declared after the log and therefore destroyed before it. The destructor of a future from
    // std::async waits for the task, so a RunningJob that goes out of scope first waits for its
    // job, while the log is still alive. A script that hangs must be cancelled by then, or the
    // test never ends.
    std::future<std::expected<void, std::string>> result;

    // The thread uses the fake and the registry by reference, so both must be declared before the
    // RunningJob. The sink and the request are made on the calling thread and moved into the task.
    RunningJob(const FakeFfmpeg& fake, CompressProcess& state) {
        result =
            std::async(std::launch::async, [&fake, &state, sink = log.sink(), r = request(fake)] {
                return run_job(fake.app(), state, sink, r);
            });
    }
    bool finished() const {
        // A wait of zero seconds only asks for the state and does not block.
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
};

TEST(CancelCompress, KillsTheRunningJobWhichReportsCode1) {
    FakeFfmpeg fake("out progress=continue\\n\nhang\n");
    CompressProcess state;
    RunningJob job(fake, state);
    job.log.wait_for_count(1); // the job registers its child before it reads any output
    ASSERT_TRUE(cancel_compress(state).has_value());
    // The script never exits by itself, so get() returns only because the kill ended the child.
    // The cancel is no separate status: the page sees an ordinary error with exit code 1.
    ASSERT_TRUE(job.result.get().has_value());
    EXPECT_THAT(statuses(job.log), ElementsAre("compressing", "error"));
    EXPECT_EQ(job.log.messages().back().error, "ffmpeg exited with code 1");
    EXPECT_FALSE(holds_child(state));
}

TEST(CancelCompress, SecondCancelFindsNothing) {
    FakeFfmpeg fake("out progress=continue\\n\nhang\n");
    CompressProcess state;
    RunningJob job(fake, state);
    job.log.wait_for_count(1);
    EXPECT_TRUE(cancel_compress(state).has_value());
    // The first cancel takes the entry out of the registry at once, before the job has noticed the
    // end of its child. The answer here is therefore the same however far the job has come.
    const auto second = cancel_compress(state);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "No compression process running");
    ASSERT_TRUE(job.result.get().has_value());
    EXPECT_EQ(job.log.messages().back().error, "ffmpeg exited with code 1");
}

TEST(CancelCompress, AfterTheProcessEndedTheJobEndsAsItWould) {
    // The final message is sent after the child has ended and before the job leaves the
    // registry; a cancel from inside that message lands exactly in between.
    FakeFfmpeg fake(finishing("out progress=end\\n\nexit 0\n"));
    CompressProcess state;
    std::vector<std::string> seen;
    std::optional<std::expected<void, std::string>> cancelled;
    const ProgressSink sink = [&](const CompressProgress& message) {
        seen.emplace_back(status_name(message.status));
        cancelled = cancel_compress(state);
        return true;
    };
    ASSERT_TRUE(run_job(fake.app(), state, sink, request(fake)).has_value());
    ASSERT_TRUE(cancelled.has_value());
    // Killing a child that has already ended counts as success, and the cancel does not change the
    // outcome: "done" stays the only message.
    EXPECT_TRUE(cancelled->has_value());
    EXPECT_THAT(seen, ElementsAre("done"));
    EXPECT_FALSE(holds_child(state));
}

TEST(CancelCompress, BeforeTheJobRegisteredFindsNothing) {
    FakeFfmpeg fake(finishing("wait-file go\nout progress=end\\n\nexit 0\n"));
    CompressProcess state;
    // A cancel that finds nothing leaves no mark behind, so the job started after it is not
    // stopped and runs to "done".
    const auto early = cancel_compress(state);
    ASSERT_FALSE(early.has_value());
    EXPECT_EQ(early.error(), "No compression process running");
    RunningJob job(fake, state);
    fake.create_file("go");
    ASSERT_TRUE(job.result.get().has_value());
    EXPECT_THAT(statuses(job.log), ElementsAre("done"));
}

TEST(CancelCompress, OverlappingJobsOnlyTheSecondIsKilled) {
    FakeFfmpeg first_tool(
        finishing("out progress=continue\\n\nwait-file go\nout progress=end\\n\nexit 0\n"));
    FakeFfmpeg second_tool("out progress=continue\\n\nhang\n");
    CompressProcess state;
    RunningJob first(first_tool, state);
    // A first message proves that this job's child is registered. Waiting for it before starting
    // the second job fixes the order of the registry, and with it which job is the newest when the
    // cancel comes.
    first.log.wait_for_count(1);
    RunningJob second(second_tool, state);
    second.log.wait_for_count(1);

    ASSERT_TRUE(cancel_compress(state).has_value());
    ASSERT_TRUE(second.result.get().has_value());
    EXPECT_THAT(statuses(second.log), ElementsAre("compressing", "error"));
    EXPECT_EQ(second.log.messages().back().error, "ffmpeg exited with code 1");

    // The first job is still held by its wait for "go", so it can neither have finished nor have
    // sent more than its one message. Creating the file lets it end normally, which shows that the
    // cancel left it alone.
    EXPECT_FALSE(first.finished());
    EXPECT_EQ(first.log.size(), 1u);
    first_tool.create_file("go");
    ASSERT_TRUE(first.result.get().has_value());
    EXPECT_THAT(statuses(first.log), ElementsAre("compressing", "done"));
}

// A job's end takes only its own entry out: the second job stays cancellable.
TEST(CancelCompress, FirstJobEndingLeavesTheSecondCancellable) {
    // Exits with 0 but without progress=end, so this job ends in an error by itself, with no
    // cancel involved.
    FakeFfmpeg first_tool("out progress=continue\\n\nwait-file go\nexit 0\n");
    // This script waits in its own folder for a "go" that is never created there, so only the
    // cancel can end it.
    FakeFfmpeg second_tool("out progress=continue\\n\nwait-file go\nout progress=end\\n\nexit 0\n");
    CompressProcess state;
    RunningJob first(first_tool, state);
    first.log.wait_for_count(1);
    RunningJob second(second_tool, state);
    second.log.wait_for_count(1);

    first_tool.create_file("go");
    // Waiting for the result ensures that the first job has left the registry before the cancel,
    // which must then find the second.
    ASSERT_TRUE(first.result.get().has_value());
    EXPECT_THAT(statuses(first.log), ElementsAre("compressing", "error"));
    EXPECT_TRUE(cancel_compress(state).has_value());
    ASSERT_TRUE(second.result.get().has_value());
    EXPECT_THAT(statuses(second.log), ElementsAre("compressing", "error"));
    EXPECT_EQ(second.log.messages().back().error, "ffmpeg exited with code 1");
    EXPECT_EQ(cancel_compress(state).error(), "No compression process running");
}

// Registering keeps every other job's handle; a cancel takes the newest job first; a job's end
// drops only its own handle, without stopping it.
TEST(CompressProcessRegistry, EachJobKeepsItsOwnEntry) {
    // The different exit codes tell the outcomes apart: 5 and 7 appear only if a process ran to
    // its own end, while a killed one gives 1.
    FakeFfmpeg first_tool("wait-file go\nexit 5\n");
    FakeFfmpeg second_tool("hang\n");
    FakeFfmpeg third_tool("wait-file go\nexit 7\n");
    auto first = spawn_streaming(first_tool.command());
    auto second = spawn_streaming(second_tool.command());
    auto third = spawn_streaming(third_tool.command());
    ASSERT_TRUE(first && second && third);
    CompressProcess state;
    CompressProcess shared = state; // copies share the one registry
    auto first_job = state.open_job();
    auto second_job = shared.open_job();
    ASSERT_TRUE(first_job.register_child(std::move(first->handle)));
    ASSERT_TRUE(second_job.register_child(std::move(second->handle)));
    {
        auto third_job = state.open_job();
        ASSERT_TRUE(third_job.register_child(std::move(third->handle)));
    } // the newest job ended: its entry is gone, its process runs on
    // The outer value tells whether there was a child to take, the inner one whether the kill
    // worked. With the third entry gone the second is the newest, so it alone is killed and marked
    // as cancelled.
    ASSERT_TRUE(state.take_and_kill().value().has_value());
    EXPECT_TRUE(second_job.cancelled());
    EXPECT_FALSE(first_job.cancelled());
    EXPECT_EQ(
        clipsqueeze::testing::split(clipsqueeze::testing::drain(second->events)).exits.at(0).code,
        1);
    EXPECT_TRUE(holds_child(shared)); // the first job's
    first_tool.create_file("go");
    third_tool.create_file("go");
    EXPECT_EQ(
        clipsqueeze::testing::split(clipsqueeze::testing::drain(first->events)).exits.at(0).code,
        5);
    // Code 7 proves that dropping the third job's handle did not stop its process.
    EXPECT_EQ(
        clipsqueeze::testing::split(clipsqueeze::testing::drain(third->events)).exits.at(0).code,
        7);
    // The first process has exited, but its job is still open, so its entry is still there to be
    // taken. The next call finds the registry empty and has no outer value.
    ASSERT_TRUE(state.take_and_kill().value().has_value()); // ended already: counts as killed
    EXPECT_FALSE(state.take_and_kill().has_value());
    EXPECT_FALSE(holds_child(state));
}

TEST(CompressProcessRegistry, MovedFromRegistryStillSharesIt) {
    FakeFfmpeg tool("hang\n");
    auto started = spawn_streaming(tool.command());
    ASSERT_TRUE(started.has_value());
    CompressProcess original;
    // A move must leave the source usable and tied to the same registry, so a job opened through
    // one object can be seen and cancelled through the other.
    CompressProcess moved = std::move(original);
    auto job = moved.open_job();
    ASSERT_TRUE(job.register_child(std::move(started->handle)));
    EXPECT_TRUE(holds_child(original)); // NOLINT(bugprone-use-after-move): the point here
    EXPECT_TRUE(cancel_compress(original).has_value());
    EXPECT_FALSE(holds_child(moved));
    clipsqueeze::testing::drain(started->events);
}

TEST(CancelCompress, InterleavedWithJobsNeverHangsOrCrashes) {
    const auto outcome = clipsqueeze::testing::run_stress_loop(40);
    EXPECT_GT(outcome.jobs, 40u); // some rounds run two jobs at once
    // At least one cancel must have hit a running job; otherwise the rounds would say nothing
    // about the two meeting.
    EXPECT_GT(outcome.cancelled, 0u);
    EXPECT_EQ(outcome.bad_endings, 0u);
}

} // namespace
} // namespace clipsqueeze::engine
