/*
 * Pins down which strings count as absolute local paths, by POSIX and by Windows rules, and how
 * the "file:" prefix is put before a path for ffmpeg and taken out of its messages again. Both
 * checks map a string to success or an error text, so one helper walks a table for either,
 * whatever system the tests run on. The texts are compared in full, so rewording one in the engine
 * means changing the tables too.
 */
#include "engine/process/local_path.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>

namespace clipsqueeze::engine {
namespace {

using namespace std::string_literals;

// The path is a std::string so that a row with the s suffix can carry a NUL; a plain literal would
// end there.
struct Case {
    std::string path;
    const char* refusal; // nullptr: accepted
};

void expect_cases(const Case* begin, const Case* end,
                  std::expected<void, std::string> (*check)(std::string_view)) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE("path \"" + c->path + "\"");
        const auto checked = check(c->path);
        if (c->refusal == nullptr) {
            // The streamed error() is evaluated only when the expectation fails, so it is not read
            // from a result that holds success.
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            // Leaves the whole table at once, because error() must not be read from a result that
            // holds a value.
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c->refusal);
        }
    }
}

TEST(CheckLocalPath, PosixTakesOnlyAbsolutePaths) {
    // The leading slash decides: "/v/-.mp4" passes while "-" alone does not, and URLs fail just as
    // relative names do. The NUL check comes first: "\0/v/a.mp4" has no leading slash either, yet
    // its refusal names the NUL.
    const Case cases[] = {
        {"/videos/a clip.mp4", nullptr},
        {"/", nullptr},
        {"//server/x.mp4", nullptr}, // "//" is the root on Linux
        {"/v/it's \"quoted\" ü:x.mp4", nullptr},
        {"/v/-.mp4", nullptr},
        {"", "the path is empty"},
        {"/v/a\0.mp4"s, "the path contains a NUL character"},
        {"\0/v/a.mp4"s, "the path contains a NUL character"},
        {"-", "not an absolute local path: \"-\""},
        {"x.mp4", "not an absolute local path: \"x.mp4\""},
        {"./x.mp4", "not an absolute local path: \"./x.mp4\""},
        {"../x.mp4", "not an absolute local path: \"../x.mp4\""},
        {"~/x.mp4", "not an absolute local path: \"~/x.mp4\""},
        {" /x.mp4", "not an absolute local path: \" /x.mp4\""},
        {"file:/x.mp4", "not an absolute local path: \"file:/x.mp4\""},
        {"file:///x.mp4", "not an absolute local path: \"file:///x.mp4\""},
        {"http://127.0.0.1/x.mp4", "not an absolute local path: \"http://127.0.0.1/x.mp4\""},
        {"tcp://127.0.0.1:9/x.ts", "not an absolute local path: \"tcp://127.0.0.1:9/x.ts\""},
        {"pipe:0", "not an absolute local path: \"pipe:0\""},
        {"concat:/a.mp4|/b.mp4", "not an absolute local path: \"concat:/a.mp4|/b.mp4\""},
        {"C:\\v\\a.mp4", "not an absolute local path: \"C:\\v\\a.mp4\""},
    };
    expect_cases(std::begin(cases), std::end(cases), check_local_path_posix);
}

TEST(CheckLocalPath, WindowsTakesDrivesAndSharesButNoDevices) {
    // A drive needs a letter, a colon and a separator: "C:a.mp4" is relative to the drive's
    // current folder and is refused. Two separators open a share only when a server name follows,
    // not "." or "?".
    const Case cases[] = {
        {"C:\\videos\\a clip.mp4", nullptr},
        {"c:/videos/a.mp4", nullptr},
        {"Z:\\", nullptr},
        {"\\\\server\\share\\a.mp4", nullptr},
        {"//server/share/a.mp4", nullptr},
        {"C:\\v\\a.mp4:stream", nullptr},
        {"", "the path is empty"},
        {"C:\\v\\a\0.mp4"s, "the path contains a NUL character"},
        {"C:a.mp4", "not an absolute local path: \"C:a.mp4\""},
        {"C:", "not an absolute local path: \"C:\""},
        {"1:\\a.mp4", "not an absolute local path: \"1:\\a.mp4\""},
        {"\\v\\a.mp4", "not an absolute local path: \"\\v\\a.mp4\""},
        {"/v/a.mp4", "not an absolute local path: \"/v/a.mp4\""},
        {"a.mp4", "not an absolute local path: \"a.mp4\""},
        {"-", "not an absolute local path: \"-\""},
        {"\\\\.\\pipe\\x", "not an absolute local path: \"\\\\.\\pipe\\x\""},
        {"//./PhysicalDrive0", "not an absolute local path: \"//./PhysicalDrive0\""},
        {"\\\\?\\C:\\v\\a.mp4", "not an absolute local path: \"\\\\?\\C:\\v\\a.mp4\""},
        {"\\\\\\x", "not an absolute local path: \"\\\\\\x\""},
        {"file:C:\\a.mp4", "not an absolute local path: \"file:C:\\a.mp4\""},
        {"http://host/a.mp4", "not an absolute local path: \"http://host/a.mp4\""},
    };
    expect_cases(std::begin(cases), std::end(cases), check_local_path_windows);
}

TEST(FfmpegFileUrl, PutsTheFileProtocolBeforeThePath) {
    // Nothing is escaped: spaces, colons and backslashes pass through unchanged.
    EXPECT_EQ(ffmpeg_file_url("/v/a b:c.mp4"), "file:/v/a b:c.mp4");
    EXPECT_EQ(ffmpeg_file_url("C:\\v\\a.mp4"), "file:C:\\v\\a.mp4");
}

// ffmpeg names a file as it was given; the user reads the path without the prefix.
TEST(WithoutFileUrls, DropsThePrefixOnlyBeforeAPath) {
    // The prefix goes only where a word starts and an absolute path follows. "profile:/v" holds
    // "file:/v" in the middle of a word, and "file:a.mp4" has a relative name after it, so both
    // stay.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"file:/v/a.mp4: No such file or directory", "/v/a.mp4: No such file or directory"},
        {"Error closing file file:/v/a.mp4: No space left on device",
         "Error closing file /v/a.mp4: No space left on device"},
        {"Output #0, mp4, to 'file:/v/a.mp4':", "Output #0, mp4, to '/v/a.mp4':"},
        {"file:C:\\v\\a.mp4: Permission denied", "C:\\v\\a.mp4: Permission denied"},
        {"profile:/v stays", "profile:/v stays"},
        {"file:a.mp4 stays", "file:a.mp4 stays"},
        {"file:", "file:"},
        {"", ""},
    };
    for (const auto& [line, read] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(without_file_urls(line), read);
    }
}

} // namespace
} // namespace clipsqueeze::engine
