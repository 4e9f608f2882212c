// Runner behaviour against the scripted fake ffmpeg; nothing here is specific to one platform.
#include "engine/process/child_stop.hpp"
#include "engine/process/tool_runner.hpp"
#include "engine_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::FakeFfmpeg;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Spawns the fake with these arguments and reads its stream to the end, so a caller gets the
// complete event list. A failed start is recorded with EXPECT, because ASSERT cannot be used in a
// function that returns a value, and the empty list that comes back then fails the caller's own
// checks.
std::vector<ToolEvent> run_events(const FakeFfmpeg& fake, std::vector<std::string> args = {}) {
    auto started = spawn_streaming(fake.command(std::move(args)));
    EXPECT_TRUE(started.has_value()) << started.error();
    if (!started)
        return {};
    return clipsqueeze::testing::drain(started->events);
}

// The space in the folder, the space in the file name and the empty argument all have to come
// through as they are: arguments stay separate elements, with no quoting and nothing dropped.
TEST(FfmpegCommand, NamesTheToolBesideTheExecutable) {
    const auto app = clipsqueeze::testing::app_in("/opt/clip squeeze");
    const auto command = ffmpeg_command(app, {"-i", "a b.mp4", ""});
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->program, std::filesystem::path("/opt/clip squeeze") /
                                    clipsqueeze::testing::ffmpeg_file_name());
    EXPECT_THAT(command->args, ElementsAre("-i", "a b.mp4", ""));
    // The helper picks the file name for the platform the tests run on, so both spellings are
    // accepted here.
    const std::string name = clipsqueeze::testing::ffmpeg_file_name().string();
    EXPECT_TRUE(name == "ffmpeg" || name == "ffmpeg.exe") << name;
}

TEST(FfmpegCommand, PassesTheFolderLookupFailureOn) {
    AppContext app;
    // The folder lookup is a replaceable callable, which lets the test make it fail without
    // touching the real executable. Its error text must reach the caller word for word.
    app.executable_dir = []() -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("no /proc here"));
    };
    const auto command = ffmpeg_command(app, {"-i", "x"});
    ASSERT_FALSE(command.has_value());
    EXPECT_EQ(command.error(), "no /proc here");
}

// Building the command only joins a path. A missing tool shows up when the command is started,
// which the next test covers.
TEST(FfmpegCommand, DoesNotCheckThatTheToolExists) {
    clipsqueeze::testing::TempDir empty;
    EXPECT_TRUE(ffmpeg_command(clipsqueeze::testing::app_in(empty.path()), {}).has_value());
}

TEST(ToolRunner, StartFailureWhenTheToolIsMissing) {
    clipsqueeze::testing::TempDir empty;
    const auto command = ffmpeg_command(clipsqueeze::testing::app_in(empty.path()), {"-i", "x"});
    ASSERT_TRUE(command.has_value());
    // Both ways of running report a missing tool as the error of their result, with a text that is
    // not empty, and not as an event or an exit code.
    const auto streamed = spawn_streaming(*command);
    ASSERT_FALSE(streamed.has_value());
    EXPECT_FALSE(streamed.error().empty());
    const auto collected = run_collected(*command);
    ASSERT_FALSE(collected.has_value());
    EXPECT_FALSE(collected.error().empty());
}

// In these scripts `\\n` is an escape that the fake turns into a line feed in its output, while
// the plain `\n` ends the script command. "last" is written without a line feed and still has to
// arrive as a line before the exit. Order is checked within each pipe; how the two pipes
// interleave is left open.
TEST(ToolRunner, DeliversEachPipesLinesInOrderAndExitsLast) {
    FakeFfmpeg fake("out one\\n\n"
                    "err e1\\n\n"
                    "out two\\n\n"
                    "err e2\\n\n"
                    "err e3\n"
                    "out last\n"
                    "exit 3\n");
    const auto events = run_events(fake);
    const auto split = clipsqueeze::testing::split(events);
    EXPECT_THAT(split.stdout_lines, ElementsAre("one", "two", "last"));
    EXPECT_THAT(split.stderr_lines, ElementsAre("e1", "e2", "e3"));
    EXPECT_THAT(split.failures, IsEmpty());
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing
    // arrived.
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<Exited>(events.back()));
    EXPECT_EQ(std::get<Exited>(events.back()).code, 3);
    EXPECT_EQ(split.exits.size(), 1u);
}

TEST(ToolRunner, StreamStaysEndedAfterTheLastEvent) {
    FakeFfmpeg fake("exit 0\n");
    auto started = spawn_streaming(fake.command());
    ASSERT_TRUE(started.has_value());
    const auto events = clipsqueeze::testing::drain(started->events);
    // A tool that writes nothing yields a single event, its exit.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<Exited>(events[0]).code, 0);
    // Reading past the end has to return empty at once and not block, however often it is
    // repeated.
    EXPECT_FALSE(started->events.next().has_value());
    EXPECT_FALSE(started->events.next().has_value());
}

TEST(ToolRunner, CutsLinesAtLineEnds) {
    struct Case {
        std::string name;
        std::string script;
        std::vector<std::string> lines;
    };
    // The CR of "CR LF split across writes" can reach the reader before its LF does. The pair must
    // still count as one line end; otherwise an empty line would appear between "a" and "b". The
    // NUL case gives its length of 3 explicitly, because a std::string built from the bare literal
    // would stop at the NUL and hold just "a".
    const std::vector<Case> cases = {
        {"nothing written", "", {}},
        {"line feeds", "out a\\nb\\n\n", {"a", "b"}},
        {"CR LF", "out a\\r\\nb\\r\\n\n", {"a", "b"}},
        {"CR LF split across writes", "out a\\r\nsleep 20\nout \\nb\\n\n", {"a", "b"}},
        {"lone carriage returns",
         "out frame=1\\rframe=2\\rend\\n\n",
         {"frame=1", "frame=2", "end"}},
        {"empty lines kept", "out a\\n\\nb\\n\n", {"a", "", "b"}},
        {"last line without terminator", "out a\\nlast\n", {"a", "last"}},
        {"only a terminator", "out \\n\n", {""}},
        {"line written in pieces", "out par\nsleep 20\nout tial\\n\n", {"partial"}},
        {"invalid UTF-8 kept as bytes", "out \\xff\\xfe abc \\x80\\n\n", {"\xff\xfe abc \x80"}},
        {"NUL bytes kept", "out a\\x00b\\n\n", {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFfmpeg fake(c.script);
        const auto split = clipsqueeze::testing::split(run_events(fake));
        EXPECT_EQ(split.stdout_lines, c.lines);
        // These scripts have no exit command; running off the end of a script gives code 0.
        ASSERT_EQ(split.exits.size(), 1u);
        EXPECT_EQ(split.exits[0].code, 0);
    }
}

TEST(ToolRunner, DrainsBothPipesTogetherUnderHugeOutput) {
    // Each burst is far beyond a pipe's buffer: a reader that waited on one pipe alone would
    // stall the tool for ever.
    FakeFfmpeg fake("outn 30000 stdout line {} ..............................................\\n\n"
                    "errn 30000 stderr line {} ..............................................\\n\n"
                    "outn 30000 stdout tail {} ..............................................\\n\n"
                    "exit 0\n");
    const auto split = clipsqueeze::testing::split(run_events(fake));
    // Two bursts of 30000 lines go to stdout and one to stderr. The second stdout burst restarts
    // its counter, so its line i sits at index 30000 + i.
    ASSERT_EQ(split.stdout_lines.size(), 60000u);
    ASSERT_EQ(split.stderr_lines.size(), 30000u);
    const std::string dots = " ..............................................";
    // ASSERT stops at the first wrong line; EXPECT could print up to 90000 failures.
    for (std::size_t i = 0; i < 30000; ++i) {
        ASSERT_EQ(split.stdout_lines[i], "stdout line " + std::to_string(i) + dots);
        ASSERT_EQ(split.stdout_lines[30000 + i], "stdout tail " + std::to_string(i) + dots);
        ASSERT_EQ(split.stderr_lines[i], "stderr line " + std::to_string(i) + dots);
    }
    ASSERT_EQ(split.exits.size(), 1u);
    EXPECT_EQ(split.exits[0].code, 0);
}

TEST(ToolRunner, ReportsTheExitCode) {
    // 255 is the largest status a POSIX exit can carry. An ordinary exit leaves `signal` empty,
    // whatever its code.
    for (const int code : {0, 1, 2, 42, 255}) {
        SCOPED_TRACE(code);
        FakeFfmpeg fake("exit " + std::to_string(code) + "\n");
        const auto split = clipsqueeze::testing::split(run_events(fake));
        ASSERT_EQ(split.exits.size(), 1u);
        EXPECT_EQ(split.exits[0].code, code);
        EXPECT_FALSE(split.exits[0].signal.has_value());
    }
}

// The end of the output pipe is not the end of the child. Here stdout closes while the child still
// sleeps, so a runner that stopped at end of file would miss code 7.
TEST(ToolRunner, WaitsForTheChildAfterItClosedItsOutput) {
    FakeFfmpeg fake("out before close\\n\nclose-out\nsleep 100\nexit 7\n");
    const auto split = clipsqueeze::testing::split(run_events(fake));
    EXPECT_THAT(split.stdout_lines, ElementsAre("before close"));
    ASSERT_EQ(split.exits.size(), 1u);
    EXPECT_EQ(split.exits[0].code, 7);
}

TEST(ToolRunner, PassesEveryArgumentUnchanged) {
    FakeFfmpeg fake("exit 0\n");
    // These are the arguments that quoting gets wrong: an empty one, repeated spaces, quotes
    // inside words, and backslashes at the end, which on a Windows command line could escape a
    // closing quote. The shell characters must arrive literally, neither expanded nor split.
    const std::vector<std::string> args = {
        "-i",
        "/videos/my clip \"final\" 'v2' né 日本.mp4",
        "",
        "two  spaces",
        "back\\slash\\",
        "trailing\\\\",
        "\"",
        "a\"b c\"d",
        "$HOME;*?|&><`",
        "tab\there",
    };
    // The events do not matter here, but draining them waits for the fake to finish before its
    // recorded arguments are read.
    run_events(fake, args);
    EXPECT_EQ(fake.recorded_args(), args);
}

TEST(ToolRunner, KillEndsANeverEndingChildWithCode1) {
    FakeFfmpeg fake("out started\\n\nhang\n");
    auto started = spawn_streaming(fake.command());
    ASSERT_TRUE(started.has_value());
    // Waiting for the first line makes sure the child is running when the kill comes.
    const auto first = started->events.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<StdoutLine>(*first).bytes, "started");
    ASSERT_TRUE(started->handle.kill().has_value());
    const auto rest = clipsqueeze::testing::drain(started->events);
    // After the kill the stream still finishes normally, with one exit event. It carries code 1
    // and no signal, even where the system ends a process by signal, so callers see the same
    // result on each platform.
    ASSERT_EQ(rest.size(), 1u);
    const auto exited = std::get<Exited>(rest[0]);
    EXPECT_EQ(exited.code, 1);
    EXPECT_FALSE(exited.signal.has_value());
    EXPECT_EQ(describe_exit(exited), "1");
}

TEST(ToolRunner, KillFromAnotherThreadWakesABlockedReader) {
    FakeFfmpeg fake("touch started\nhang\n");
    auto started = spawn_streaming(fake.command());
    ASSERT_TRUE(started.has_value());
    std::vector<ToolEvent> events;
    // `events` is written by the reader thread and read here only after join(), so it needs no
    // lock.
    std::thread reader([&] { events = clipsqueeze::testing::drain(started->events); });
    clipsqueeze::testing::wait_until([&] { return fake.has_file("started"); });
    // EXPECT and not ASSERT: returning early would destroy a thread that is still joinable, which
    // ends the whole test program.
    EXPECT_TRUE(started->handle.kill().has_value());
    reader.join();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<Exited>(events[0]).code, 1);
}

TEST(ToolRunner, KillingAnEndedChildCountsAsKilled) {
    FakeFfmpeg fake("out done\\n\nexit 0\n");
    auto started = spawn_streaming(fake.command());
    ASSERT_TRUE(started.has_value());
    const auto split = clipsqueeze::testing::split(clipsqueeze::testing::drain(started->events));
    ASSERT_EQ(split.exits.size(), 1u);
    EXPECT_EQ(split.exits[0].code, 0);
    // The exit has already been read, so there is no process left to kill. Both calls must still
    // report success, which lets a caller kill without first asking whether the child has ended.
    EXPECT_TRUE(started->handle.kill().has_value());
    EXPECT_TRUE(started->handle.kill().has_value());
}

TEST(ToolRunner, MovedHandleStillKills) {
    FakeFfmpeg fake("hang\n");
    auto started = spawn_streaming(fake.command());
    ASSERT_TRUE(started.has_value());
    // The stream stays in `started` while the right to kill moves to the new handle; the two can
    // be owned apart.
    ChildHandle moved = std::move(started->handle);
    ASSERT_TRUE(moved.kill().has_value());
    const auto split = clipsqueeze::testing::split(clipsqueeze::testing::drain(started->events));
    ASSERT_EQ(split.exits.size(), 1u);
    EXPECT_EQ(split.exits[0].code, 1);
}

TEST(ToolRunner, DroppingTheHandleDoesNotStopTheChild) {
    FakeFfmpeg fake("wait-file go\nout still here\\n\nexit 4\n");
    auto started = spawn_streaming(fake.command());
    ASSERT_TRUE(started.has_value());
    { ChildHandle dropped = std::move(started->handle); }
    // The child waits for this file, so its output surely comes after the handle was destroyed.
    // Code 4, not the 1 of a kill, shows that it ran to its own end.
    fake.create_file("go");
    const auto split = clipsqueeze::testing::split(clipsqueeze::testing::drain(started->events));
    EXPECT_THAT(split.stdout_lines, ElementsAre("still here"));
    ASSERT_EQ(split.exits.size(), 1u);
    EXPECT_EQ(split.exits[0].code, 4);
}

// A stop reaches a real child whether it came before the child was handed over or after, and a
// stop after the child's end was read (its process reaped) kills nothing and fails nothing.
TEST(ChildStop, EndsARealChildAndLeavesAnEndedOneAlone) {
    // `stop_first` stops before the handle is handed over, and `read_end_first` drains the stream
    // before the stop. With both false the child is running when it is stopped. `code` tells a
    // kill (1) from the script's own exit (3).
    struct Case {
        std::string name;
        std::string script;
        bool stop_first;
        bool read_end_first;
        std::optional<int> code;
    };
    const std::vector<Case> cases = {
        {"stopped before it was handed over", "hang\n", true, false, 1},
        {"stopped while it runs", "out started\\n\nhang\n", false, false, 1},
        {"stopped after its end was read", "out started\\n\nexit 3\n", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFfmpeg fake(c.script);
        auto started = spawn_streaming(fake.command());
        ASSERT_TRUE(started.has_value()) << started.error();
        const ChildStop stop;
        if (c.stop_first) {
            ASSERT_TRUE(stop.stop().has_value());
        }
        // After an earlier stop, hold() returns false and kills the child it was given. That is
        // why the "hang" of the first row ends at all.
        EXPECT_EQ(stop.hold(std::move(started->handle)), !c.stop_first);
        std::vector<ToolEvent> events;
        if (c.read_end_first) {
            events = clipsqueeze::testing::drain(started->events);
        } else if (!c.stop_first) {
            ASSERT_TRUE(started->events.next().has_value()); // "started": it runs
        }
        // In the first row this is the second stop, and in the last row the child has already
        // ended. Neither may report a failure.
        EXPECT_TRUE(stop.stop().has_value());
        stop.kill_child();
        // Where the end was already read, this second drain adds nothing, so the count of exits
        // stays at one.
        for (auto& event : clipsqueeze::testing::drain(started->events))
            events.push_back(std::move(event));
        const auto split = clipsqueeze::testing::split(events);
        ASSERT_EQ(split.exits.size(), 1u);
        EXPECT_EQ(split.exits[0].code, c.code);
        EXPECT_THAT(split.failures, IsEmpty());
        stop.release();
    }
}

TEST(ToolRunner, TwoChildrenRunSideBySide) {
    FakeFfmpeg first("out first\\n\nwait-file go\nexit 0\n");
    FakeFfmpeg second("out second\\n\nexit 2\n");
    auto one = spawn_streaming(first.command());
    auto two = spawn_streaming(second.command());
    ASSERT_TRUE(one.has_value());
    ASSERT_TRUE(two.has_value());
    // `first` cannot finish before its file exists, so reading `second` to its end here shows that
    // neither stream waits for the other.
    const auto second_split = clipsqueeze::testing::split(clipsqueeze::testing::drain(two->events));
    EXPECT_THAT(second_split.stdout_lines, ElementsAre("second"));
    EXPECT_EQ(second_split.exits.at(0).code, 2);
    first.create_file("go");
    const auto first_split = clipsqueeze::testing::split(clipsqueeze::testing::drain(one->events));
    EXPECT_THAT(first_split.stdout_lines, ElementsAre("first"));
    EXPECT_EQ(first_split.exits.at(0).code, 0);
}

TEST(RunCollected, CollectsEachStreamWithLineFeeds) {
    FakeFfmpeg fake("err first\\n\nerr second\\r\\n\nerr third\nexit 1\n");
    const auto output = run_collected(fake.command());
    ASSERT_TRUE(output.has_value());
    // Each collected line ends in one line feed: the CR LF after "second" becomes LF, and "third",
    // written without a terminator, gains one.
    EXPECT_EQ(output->stderr_bytes, "first\nsecond\nthird\n");
    EXPECT_EQ(output->stdout_bytes, "");
    EXPECT_EQ(output->exit_code, 1);
}

TEST(RunCollected, ToolThatWritesNothing) {
    FakeFfmpeg fake("exit 0\n");
    const auto output = run_collected(fake.command());
    ASSERT_TRUE(output.has_value());
    // No output stays an empty string; no line feed is added for a line that never came.
    EXPECT_EQ(output->stdout_bytes, "");
    EXPECT_EQ(output->stderr_bytes, "");
    EXPECT_EQ(output->exit_code, 0);
}

TEST(RunCollected, KeepsBothStreamsApart) {
    FakeFfmpeg fake("out o1\\n\nerr e1\\n\nout o2\\n\nexit 0\n");
    const auto output = run_collected(fake.command());
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->stdout_bytes, "o1\no2\n");
    EXPECT_EQ(output->stderr_bytes, "e1\n");
}

TEST(ToolRunner, AnEndlessLineKeepsOnlyItsFirstMebibyte) {
    // The fake writes 3000000 x with no line feed, far past the 1048576 that are kept. The rest is
    // dropped up to the next line end, and "after" then starts a fresh line.
    FakeFfmpeg fake("errn 3000000 x\nerr \\nafter\\n\nexit 0\n");
    const auto split = clipsqueeze::testing::split(run_events(fake));
    ASSERT_EQ(split.stderr_lines.size(), 2u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of a mebibyte each;
    // the size alone is shown.
    EXPECT_TRUE(split.stderr_lines[0] == std::string(1024 * 1024, 'x'))
        << split.stderr_lines[0].size() << " bytes kept";
    EXPECT_EQ(split.stderr_lines[1], "after");
    ASSERT_EQ(split.exits.size(), 1u);
    EXPECT_EQ(split.exits[0].code, 0);
}

TEST(RunCollected, KeepsOnlyTheStartOfEndlessOutputAndStillSeesTheEnd) {
    // About 6 MiB of whole lines, then a line that must not be kept after the cut.
    FakeFfmpeg fake("errn 100000 line {} ................................................\\n\n"
                    "err tail\\n\nout o1\\n\nexit 3\n");
    const auto output = run_collected(fake.command());
    ASSERT_TRUE(output.has_value());
    EXPECT_LE(output->stderr_bytes.size(), max_collected_bytes);
    // Output is cut between whole lines. A line here is about 60 bytes, so less than 100 bytes of
    // the limit can be left unused.
    EXPECT_GT(output->stderr_bytes.size(), max_collected_bytes - 100);
    EXPECT_TRUE(output->stderr_bytes.starts_with("line 0 ...."));
    EXPECT_TRUE(output->stderr_bytes.ends_with("....\n"));
    // "tail" is short enough that it might fit in the space left, but nothing may follow the cut,
    // or the text would have a hidden gap.
    EXPECT_EQ(output->stderr_bytes.find("tail"), std::string::npos);
    // Reaching the limit on stderr does not stop stdout from being collected or the exit code from
    // being read.
    EXPECT_EQ(output->stdout_bytes, "o1\n");
    EXPECT_EQ(output->exit_code, 3);
}

} // namespace
} // namespace clipsqueeze::engine
