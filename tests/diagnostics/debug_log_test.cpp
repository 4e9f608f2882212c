/*
 * Exercises the debug log from three sides: the text of a time of day, the path of the log file,
 * and the lines written to it. The writing tests build an AppContext whose log folder lies in a
 * temporary folder, call write_log, then read debug.log back as raw bytes and strip the time from
 * each line, so the expected messages do not depend on the clock. Time formatting is checked
 * apart, with fixed time points and a TZ set by hand. The failure tests take their errors from the
 * file system and from the context itself.
 */
#include "diagnostics/debug_log.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace clipsqueeze::diagnostics {
namespace {

using ::testing::MatchesRegex;

// Reads in binary, so a stray carriage return would reach the checks unchanged. A file that cannot
// be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

AppContext context_with_log_dir(std::filesystem::path dir) {
    return AppContext{
        .executable_dir = [] { return std::filesystem::path("/nonexistent"); },
        .log_dir = [dir] { return dir; },
    };
}

// Lines are "HH:MM:SS.mmm " + message; the time is checked on its own below.
std::vector<std::string> messages_of(const std::string& log) {
    static const std::regex line("(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) (.*)");
    std::vector<std::string> messages;
    std::istringstream in(log);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        // A line without a well-formed time is kept in angle brackets instead of being dropped, so
        // it still counts towards the size and shows up in a failed comparison.
        messages.push_back(std::regex_match(text, match, line) ? match[2].str() : "<" + text + ">");
    }
    return messages;
}

TEST(FormatTimeOfDay, WritesLocalTimeWithTruncatedMilliseconds) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    using namespace std::chrono;
    struct Case {
        system_clock::duration since_epoch;
        const char* text;
    };
    // 512999 microseconds must give .512, where rounding would give .513. The last case lies 400
    // days and 7 hours after the epoch, and only the 7 hours may show.
    const Case cases[] = {
        {hours(0), "00:00:00.000"},
        {hours(14) + minutes(3) + seconds(27) + microseconds(512999), "14:03:27.512"},
        {hours(23) + minutes(59) + seconds(59) + milliseconds(999), "23:59:59.999"},
        {hours(24 * 400 + 7) + milliseconds(5), "07:00:00.005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_time_of_day(system_clock::time_point(c.since_epoch)), c.text);
    }
}

TEST(FormatTimeOfDay, FollowsTheLocalTimeZone) {
    ::setenv("TZ", "UTC-02", 1); // POSIX sign: two hours east of UTC
    ::tzset();
    // 23:00 UTC plus two hours passes midnight, so the hour wraps to 01. The zone is put back
    // afterwards because TZ belongs to the whole process and later tests would inherit it.
    EXPECT_EQ(format_time_of_day(std::chrono::system_clock::time_point(std::chrono::hours(23))),
              "01:00:00.000");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

TEST(WriteLog, CreatesTheFoldersAndAppendsOneLinePerCall) {
    clipsqueeze::testing::TempDir temp;
    // None of these three nested folders exists yet, so the first write has to make the whole
    // chain.
    const auto dir = temp.path() / "share" / "com.clipsqueeze.desktop" / "logs";
    const AppContext app = context_with_log_dir(dir);

    ASSERT_TRUE(write_log(app, "[file-selected] /videos/a clip.mp4").has_value());
    ASSERT_TRUE(write_log(app, "").has_value());
    ASSERT_TRUE(write_log(app, "first\nsecond").has_value());
    ASSERT_TRUE(write_log(app, "[probe-result] \xC3\xA9t\xC3\xA9 \xE6\x97\xA5").has_value());

    const std::string log = read_file(dir / "debug.log");
    // A line feed in a message is written as "\n": one line per call.
    EXPECT_THAT(log, MatchesRegex("[0-9:.]{12} \\[file-selected\\] /videos/a clip.mp4\n"
                                  "[0-9:.]{12} \n"
                                  "[0-9:.]{12} first\\\\nsecond\n"
                                  "[0-9:.]{12} \\[probe-result\\] .*\n"));
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_NE(log.find("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\n"), std::string::npos);
    const auto messages = messages_of(log);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2], "first\\nsecond");
    EXPECT_EQ(messages[3], "[probe-result] \xC3\xA9t\xC3\xA9 \xE6\x97\xA5");
}

TEST(WriteLog, AFileNameWithControlCharactersStillGivesOneLinePerCall) {
    clipsqueeze::testing::TempDir temp;
    const AppContext app = context_with_log_dir(temp.path());
    // The first name imitates a second log line after its line feed. The second carries CR, LF,
    // vertical tab, form feed and escape; the third carries U+0085 and U+2028 as UTF-8, which some
    // readers also take for line ends.
    const std::string names[] = {
        "[file-selected] /v/a.mp4\n12:00:00.000 [compress-done] forged",
        "[file-selected] /v/b\r\n\x0b\x0c\x1b[2K.mp4",
        "[file-selected] /v/c\xc2\x85\xe2\x80\xa8.mp4",
    };
    for (const std::string& name : names)
        ASSERT_TRUE(write_log(app, name).has_value());
    const std::string log = read_file(temp.path() / "debug.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    EXPECT_EQ(log.find('\r'), std::string::npos);
    const auto messages = messages_of(log);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "[file-selected] /v/a.mp4\\n12:00:00.000 [compress-done] forged");
    EXPECT_EQ(messages[1], "[file-selected] /v/b\\r\\n\\x0b\\x0c\\x1b[2K.mp4");
    EXPECT_EQ(messages[2], "[file-selected] /v/c\\u0085\\u2028.mp4");
}

// The page's calls, the jobs' and the queue's threads write at once: every line stays whole and
// none is lost, the folder made by whichever comes first.
TEST(WriteLog, LinesFromManyThreadsAtOnceStayWholeAndAllArrive) {
    clipsqueeze::testing::TempDir temp;
    const AppContext app = context_with_log_dir(temp.path() / "logs");
    constexpr int threads = 4;
    constexpr int lines = 200;
    // Longer than a pipe's atomic write, so that a line written in pieces would show.
    const std::string filler(6000, 'x');
    const auto message = [&](int thread, int line) {
        return "[thread-" + std::to_string(thread) + "] " + std::to_string(line) + " " + filler;
    };
    // Each thread appends only to its own vector, so no lock is needed. The main thread reads them
    // after the block below, whose end joins the writers.
    std::vector<std::string> failures[threads];
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < lines; ++i)
                    if (const auto written = write_log(app, message(t, i)); !written)
                        failures[t].push_back(written.error());
            });
    }
    for (const auto& failed : failures)
        EXPECT_TRUE(failed.empty()) << failed.front();
    std::vector<std::string> expected;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < lines; ++i)
            expected.push_back(message(t, i));
    std::vector<std::string> logged = messages_of(read_file(temp.path() / "logs" / "debug.log"));
    // The order of lines between threads is not fixed, so both sides are sorted and compared as
    // sets that keep duplicates: 4 threads with 200 lines each make 800 messages.
    std::sort(expected.begin(), expected.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged.size(), expected.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print messages of over 6000 characters
    // on a mismatch.
    EXPECT_TRUE(logged == expected) << "a line was split, mixed with another, or lost";
}

TEST(WriteLog, KeepsWhatEarlierRunsWrote) {
    clipsqueeze::testing::TempDir temp;
    {
        // The inner block closes this stream, so the old line is on disk before write_log opens
        // the same file.
        std::ofstream earlier(temp.path() / "debug.log", std::ios::binary);
        earlier << "09:00:00.000 [cancel] \n";
    }
    ASSERT_TRUE(write_log(context_with_log_dir(temp.path()), "[cancel] ").has_value());
    const auto messages = messages_of(read_file(temp.path() / "debug.log"));
    EXPECT_EQ(messages, (std::vector<std::string>{"[cancel] ", "[cancel] "}));
}

TEST(WriteLog, FailsWithTheBareCause) {
    clipsqueeze::testing::TempDir temp;
    // A file where a folder must go, and a folder where the file must go: both fail for root too.
    std::ofstream(temp.path() / "blocker") << "x";
    // This makes debug.log itself a folder, so opening it for writing gives EISDIR. Below
    // "blocker", a plain file, creating the folder gives ENOTDIR.
    std::filesystem::create_directories(temp.path() / "logs" / "debug.log");

    const auto under_file = write_log(context_with_log_dir(temp.path() / "blocker" / "logs"), "m");
    ASSERT_FALSE(under_file.has_value());
    EXPECT_EQ(under_file.error(), std::strerror(ENOTDIR));

    const auto into_folder = write_log(context_with_log_dir(temp.path() / "logs"), "m");
    ASSERT_FALSE(into_folder.has_value());
    EXPECT_EQ(into_folder.error(), std::strerror(EISDIR));

    // Here the context cannot name a folder at all; both functions must hand its text on
    // unchanged, with no prefix.
    const AppContext no_dir{
        .executable_dir = {},
        .log_dir =
            [] {
                return std::expected<std::filesystem::path, std::string>(
                    std::unexpected(std::string("no home folder")));
            },
    };
    EXPECT_EQ(write_log(no_dir, "m").error(), "no home folder");
    EXPECT_EQ(get_log_path(no_dir).error(), "no home folder");
}

TEST(GetLogPath, NamesTheFileWithoutCreatingAnything) {
    clipsqueeze::testing::TempDir temp;
    const auto dir = temp.path() / "not" / "yet";
    const auto path = get_log_path(context_with_log_dir(dir));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, (dir / "debug.log").string());
    // Checking the topmost missing folder is enough: nothing below it can exist without it.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "not"));
}

TEST(GetLogPath, ReplacesBytesThatAreNotText) {
    // The single byte FF is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF BD,
    // while the text around it stays as it was.
    const auto path = get_log_path(context_with_log_dir("/tmp/bad\xFFname"));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, "/tmp/bad\xEF\xBF\xBDname/debug.log");
}

} // namespace
} // namespace clipsqueeze::diagnostics
