// The Windows back end of the tool runner against a real child program (child_helper.exe).
#include "engine/process/tool_runner.hpp"
#include "platform/paths.hpp"
#include "platform/windows_text.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace clipsqueeze::engine {
namespace {

// Starts child_helper.exe from the test's own folder and checks what comes back. Some tests
// collect the whole output with run_collected; others read events one by one from spawn_streaming
// and may kill the child through its handle. The helper's first argument picks its behaviour, so
// each test depends on the matching mode there. Arguments come back as hex lines, which echoed and
// unhex turn into bytes again. A stream gives its lines first, then one Exited, then nothing more.
std::filesystem::path helper_path() {
    auto dir = platform::running_executable_dir();
    // ASSERT_TRUE needs a function returning void, so a failure is only recorded here and an empty
    // folder is used.
    EXPECT_TRUE(dir.has_value());
    return dir.value_or(std::filesystem::path()) / L"child_helper.exe";
}

EncoderCommand helper(std::vector<std::string> args) {
    return {helper_path(), std::move(args)};
}

// Skips the four characters of "hex:" and reads two digits per byte: "hex:6869" gives "hi", and
// "hex:" alone gives the empty argument.
std::string unhex(const std::string& line) {
    std::string bytes;
    for (std::size_t i = 4; i + 1 < line.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The arguments as the child's C run time split them, from its hex echo.
std::vector<std::string> echoed(const std::string& stdout_bytes) {
    std::vector<std::string> args;
    std::size_t start = 0;
    // The line feed ends an entry and starts no new one: "hex:\n" is one empty argument, while
    // empty output is no argument at all.
    while (start < stdout_bytes.size()) {
        const std::size_t end = stdout_bytes.find('\n', start);
        args.push_back(unhex(stdout_bytes.substr(start, end - start)));
        start = end + 1;
    }
    return args;
}

// Blocks until the stream has ended, so a child in "hang" mode must be killed before or during
// this call.
std::vector<ToolEvent> drain(ToolEventStream& events) {
    std::vector<ToolEvent> all;
    while (auto event = events.next())
        all.push_back(std::move(*event));
    return all;
}

struct QuotingCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters and digits.
    const char* name;
    std::vector<std::string> args;
};

class QuotingRoundTrip : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuotingRoundTrip, EachArgumentArrivesUnchanged) {
    // The mode comes first; the helper echoes from its second argument on, so only the case's own
    // arguments return.
    std::vector<std::string> args = {"echo"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto output = run_collected(helper(args));
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->exit_code, 0);
    EXPECT_EQ(output->stderr_bytes, "");
    EXPECT_EQ(echoed(output->stdout_bytes), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsRunner, QuotingRoundTrip,
    ::testing::Values(
        QuotingCase{"Plain", {"-hide_banner", "-i", "clip.mp4"}}, QuotingCase{"Empty", {""}},
        QuotingCase{"SeveralEmpty", {"", "x", "", ""}},
        QuotingCase{"Spaces", {"C:\\My Videos\\a clip.mp4", " leading", "trailing "}},
        QuotingCase{"Tabs", {"tab\there", "\t"}},
        QuotingCase{"Quotes", {"say \"hi\"", "\"", "\"\"", "a\"b\"c"}},
        QuotingCase{"TrailingBackslash", {"C:\\dir with space\\", "C:\\plain\\", "\\\\"}},
        QuotingCase{"BackslashesBeforeQuote", {"a\\\"b", "a\\\\\"b", "\\\"", "x\\\\\\\"y \\"}},
        QuotingCase{"BackslashesAlone", {"\\\\server\\share\\f.mp4", "a\\\\b", "\\"}},
        QuotingCase{"NonAscii",
                    {"C:\\Vid\xC3\xA9os\\\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC.mp4",
                     "\xC3\xBC\xC3\xB1\xC3\xAF\xC3\xA7\xC3\xB8"
                     "d\xC3\xA9"}},
        QuotingCase{"LineBreaks", {"two\nlines", "cr\rlf\r\n"}},
        QuotingCase{"ShellCharacters", {"a&b|c>d<e^f", "%PATH%", "!x!", "(y)"}},
        QuotingCase{"FfmpegLike",
                    {"-y", "-i", "C:\\in put\\\"q\".mov", "-vf", "scale=-2:720", "-progress",
                     "pipe:1", "C:\\out dir\\clip_compressed.mp4"}}),
    [](const ::testing::TestParamInfo<QuotingCase>& info) { return std::string(info.param.name); });

TEST(WindowsRunner, RunsAProgramWhosePathHasSpacesAndNonAscii) {
    testing::TempDir temp;
    const auto dir = temp.path() / L"dir with spaces \u00FC\u65E5";
    std::filesystem::create_directories(dir);
    const auto copy = dir / L"child_helper.exe";
    // A real copy of the helper is run from the awkward folder, so both starting it and passing
    // its path are put to the test.
    std::filesystem::copy_file(helper_path(), copy);

    const auto output = run_collected({copy, {"argv0"}});
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->exit_code, 0);
    const auto argv0 = echoed(output->stdout_bytes);
    ASSERT_EQ(argv0.size(), 1u);
    // u8string yields char8_t, so the characters are copied one by one into a plain string with
    // the same UTF-8 bytes.
    const auto expected = copy.u8string();
    EXPECT_EQ(argv0[0], std::string(expected.begin(), expected.end()));
}

TEST(WindowsRunner, AMissingProgramIsAStartFailureWithTheSystemText) {
    testing::TempDir temp;
    // The folder exists and only the file is missing; with the folder missing too, Windows would
    // report a path error instead.
    const EncoderCommand missing{temp.path() / L"ffmpeg.exe", {"-version"}};

    const auto collected = run_collected(missing);
    ASSERT_FALSE(collected.has_value());
    EXPECT_EQ(collected.error(), platform::system_error_text(ERROR_FILE_NOT_FOUND));

    // The streaming call fails at once with the same text, so no stream exists to carry the
    // failure.
    const auto streamed = spawn_streaming(missing);
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(streamed.error(), platform::system_error_text(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsRunner, NeverLooksTheProgramUpOnThePath) {
    // A bare name would be found in System32 by a PATH search; the runner must not search.
    const auto output = run_collected({L"cmd.exe", {"/c", "echo found"}});
    EXPECT_FALSE(output.has_value());
}

TEST(WindowsRunner, ReportsExitCodes) {
    // The values show that the full 32 bits survive: 65536 would turn into 0 if cut to 8 or 16
    // bits, and -1073741819 is 0xC0000005 read as a signed number.
    for (const int code : {0, 1, 7, 255, 65536, -1073741819}) {
        SCOPED_TRACE(code);
        const auto output = run_collected(helper({"exit", std::to_string(code)}));
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_EQ(output->exit_code, code);
        EXPECT_EQ(output->stdout_bytes, "");
        EXPECT_EQ(output->stderr_bytes, "");
    }
}

TEST(WindowsRunner, CutsLinesAtLineFeedsCarriageReturnsAndCrLf) {
    const auto output = run_collected(helper({"raw"}));
    ASSERT_TRUE(output.has_value()) << output.error();
    // The helper writes "three\rfour", so a lone carriage return ends a line, while "\r\n" after
    // "one" ends only one. The two line ends after "four" are kept as two empty lines.
    EXPECT_EQ(output->stdout_bytes, "one\ntwo\nthree\nfour\n\n\n");
}

TEST(WindowsRunner, DeliversAnUnterminatedLastLineBeforeExited) {
    auto started = spawn_streaming(helper({"tail"}));
    ASSERT_TRUE(started.has_value()) << started.error();
    const auto events = drain(started->events);
    // The second line is complete only once the pipe closes, so it must be flushed before the exit
    // is reported.
    ASSERT_EQ(events.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<StderrLine>(events[0]));
    EXPECT_EQ(std::get<StderrLine>(events[0]).bytes, "first");
    ASSERT_TRUE(std::holds_alternative<StderrLine>(events[1]));
    EXPECT_EQ(std::get<StderrLine>(events[1]).bytes, "last, with no line feed");
    ASSERT_TRUE(std::holds_alternative<Exited>(events[2]));
    EXPECT_EQ(std::get<Exited>(events[2]).code, 5);
    // drain has already seen the end; asking again must still give nothing.
    EXPECT_FALSE(started->events.next().has_value());
}

TEST(WindowsRunner, DrainsBothPipesOfALargeOutputInOrder) {
    // Far more than a pipe's buffer holds on either side. If one pipe were read to its end first,
    // the child would block writing to the other and neither side would go on.
    constexpr int count = 20000;
    auto started = spawn_streaming(helper({"flood", std::to_string(count)}));
    ASSERT_TRUE(started.has_value()) << started.error();
    // Each pipe has its own counter, since order is checked within a stream and not between the
    // two.
    int next_out = 0;
    int next_err = 0;
    int exits = 0;
    while (auto event = started->events.next()) {
        ASSERT_EQ(exits, 0) << "an event after Exited";
        if (auto* out = std::get_if<StdoutLine>(&*event)) {
            ASSERT_EQ(out->bytes, "out " + std::to_string(next_out));
            ++next_out;
        } else if (auto* err = std::get_if<StderrLine>(&*event)) {
            ASSERT_EQ(err->bytes, "err " + std::to_string(next_err));
            ++next_err;
        } else if (auto* exited = std::get_if<Exited>(&*event)) {
            EXPECT_EQ(exited->code, 0);
            ++exits;
        } else {
            FAIL() << "unexpected failure: " << std::get<Failure>(*event).text;
        }
    }
    EXPECT_EQ(next_out, count);
    EXPECT_EQ(next_err, count);
    EXPECT_EQ(exits, 1);
}

// A probe's child is put in a job that ends it when the job's last handle closes, which the
// system does when this program ends in any way; a compression's child is in none. (Wine does not
// show a process its own job's limits, so the limit itself is not read back here.)
TEST(WindowsRunner, OnlyAChildBoundToTheProgramIsInAJob) {
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "free");
        EncoderCommand command = helper({"job"});
        command.ends_with_program = bound;
        const auto output = run_collected(command);
        ASSERT_TRUE(output.has_value()) << output.error();
        // The helper asks about any job at all. Children inherit their parent's job by default, so
        // "free" also relies on this test program running outside one.
        EXPECT_EQ(output->stdout_bytes, bound ? "in a job\n" : "free\n");
        EXPECT_EQ(output->exit_code, 0);
    }
}

TEST(WindowsRunner, ABoundChildStillKillsAndReportsItsEnd) {
    EncoderCommand command = helper({"hang"});
    command.ends_with_program = true;
    auto started = spawn_streaming(command);
    ASSERT_TRUE(started.has_value()) << started.error();
    // Waiting for the helper's "ready" line makes sure the child is running before it is killed.
    auto first = started->events.next();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(std::holds_alternative<StdoutLine>(*first));
    ASSERT_TRUE(started->handle.kill().has_value());
    const auto rest = drain(started->events);
    ASSERT_EQ(rest.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Exited>(rest[0]));
    // The same code as for an unbound child: being in a job does not change how a kill is
    // reported.
    EXPECT_EQ(std::get<Exited>(rest[0]).code, 1);
}

TEST(WindowsRunner, KillEndsTheChildWithExitCodeOne) {
    auto started = spawn_streaming(helper({"hang"}));
    ASSERT_TRUE(started.has_value()) << started.error();
    auto first = started->events.next();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(std::holds_alternative<StdoutLine>(*first));
    EXPECT_EQ(std::get<StdoutLine>(*first).bytes, "ready");

    ASSERT_TRUE(started->handle.kill().has_value());
    const auto rest = drain(started->events);
    // "ready" was already taken, so the exit is all that is left.
    ASSERT_EQ(rest.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Exited>(rest[0]));
    EXPECT_EQ(std::get<Exited>(rest[0]).code, 1);
}

TEST(WindowsRunner, KillingAnEndedChildCountsAsKilled) {
    auto started = spawn_streaming(helper({"exit", "3"}));
    ASSERT_TRUE(started.has_value()) << started.error();
    const auto events = drain(started->events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<Exited>(events[0]).code, 3);
    // The exit has been reported as 3 by now. A kill that comes too late still succeeds, and so
    // does a repeated one.
    EXPECT_TRUE(started->handle.kill().has_value());
    EXPECT_TRUE(started->handle.kill().has_value());
}

TEST(WindowsRunner, KillFromAnotherThreadWhileTheStreamWaits) {
    auto started = spawn_streaming(helper({"hang"}));
    ASSERT_TRUE(started.has_value()) << started.error();
    ASSERT_TRUE(started->events.next().has_value()); // "ready"
    std::expected<void, std::string> killed;
    // The main thread is reading the stream while this thread kills, so the handle and the stream
    // must be usable from two threads at once.
    std::thread killer([&] { killed = started->handle.kill(); });
    const auto rest = drain(started->events);
    // `killed` is written by the other thread and may be read only after the join.
    killer.join();
    EXPECT_TRUE(killed.has_value());
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(std::get<Exited>(rest[0]).code, 1);
}

TEST(WindowsRunner, AKillWhileTheChildStartsOrEndsStillEndsTheStream) {
    // Kills land at every stage of the child's short life. Under Wine a child killed while it
    // starts leaves a console host holding its pipes; the stream must end all the same.
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        auto started = spawn_streaming(helper({"exit", "0"}));
        ASSERT_TRUE(started.has_value()) << started.error();
        std::thread killer([&handle = started->handle, round] {
            // The delay grows from 0 to 34.5 ms (23 × 1500 µs) over the rounds.
            std::this_thread::sleep_for(std::chrono::microseconds(round * 1500));
            EXPECT_TRUE(handle.kill().has_value());
        });
        const auto events = drain(started->events);
        // Joined before the assertions: one that fails returns from the test, and destroying a
        // thread not yet joined ends the whole program.
        killer.join();
        ASSERT_EQ(events.size(), 1u);
        const auto code = std::get<Exited>(events[0]).code;
        // 0 when the child finished first, 1 when the kill won. An exit without a code matches
        // neither and is printed as -1.
        EXPECT_TRUE(code == 0 || code == 1) << code.value_or(-1);
    }
}

TEST(WindowsRunner, StandardInputIsAPipe) {
    const auto output = run_collected(helper({"stdin"}));
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->stdout_bytes, "pipe\n");
}

TEST(WindowsRunner, TheChildInheritsOnlyItsOwnPipes) {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    // Makes both ends inheritable, so a child started with plain handle inheritance would receive
    // them.
    attributes.bInheritHandle = TRUE;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &attributes, 0));
    // The number is passed as decimal text, which the helper turns back into a handle and asks the
    // system about.
    const auto value = std::to_string(reinterpret_cast<std::uintptr_t>(write_end));
    const auto output = run_collected(helper({"handle", value}));
    // Closed only after the child has ended, so the handle was open here while the child looked
    // for it.
    CloseHandle(read_end);
    CloseHandle(write_end);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->stdout_bytes, "not inherited\n");
}

TEST(WindowsRunner, TheChildGetsAConsoleOfItsOwnWithoutAWindow) {
    // CREATE_NO_WINDOW gives the child a hidden console that only it is attached to. Without the
    // flag it would share the parent's console or get a visible one (on Windows), or no console
    // at all (under Wine, when the test itself runs without one).
    const auto output = run_collected(helper({"console"}));
    ASSERT_TRUE(output.has_value()) << output.error();
    // The one process attached is the child itself; sharing the parent's console would raise the
    // number.
    EXPECT_EQ(output->stdout_bytes, "no console window, 1 attached\n");
}

TEST(WindowsRunner, ChildrenRunSideBySide) {
    auto first = spawn_streaming(helper({"hang"}));
    auto second = spawn_streaming(helper({"hang"}));
    ASSERT_TRUE(first.has_value() && second.has_value());
    // Both children must be running before the first is killed, or the test would not show them
    // side by side.
    ASSERT_TRUE(first->events.next().has_value());
    ASSERT_TRUE(second->events.next().has_value());
    // Killing one must end its stream while the other still runs: no pipe leaked into the other.
    ASSERT_TRUE(first->handle.kill().has_value());
    const auto rest = drain(first->events);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(std::get<Exited>(rest[0]).code, 1);
    ASSERT_TRUE(second->handle.kill().has_value());
    // The second child stayed alive until its own kill, so its stream holds just the exit.
    EXPECT_EQ(drain(second->events).size(), 1u);
}

} // namespace
} // namespace clipsqueeze::engine
