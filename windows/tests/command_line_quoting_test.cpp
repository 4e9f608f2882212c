// The exact text of Windows command lines; the round trip through a real child is in
// tool_runner_windows_test.cpp.
#include "engine/process/command_line_quoting.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::engine {
namespace {

// Pins the exact text produced for one quoted argument and for a whole command line, so a change
// in spelling fails here even if a child would still split it the same way.
TEST(QuoteWindowsArgument, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* argument;
        const char* quoted;
    };
    // Where an argument needs quotes, backslashes just before a quote are doubled. `C:\with
    // space\` ends in two, or the closing quote would be read as text; `a\"b` gets three, two for
    // its own backslash and one for the quote.
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        // Backslashes are literal unless a quote follows.
        {"C:\\plain\\path", "C:\\plain\\path"},
        {"C:\\plain\\", "C:\\plain\\"},
        {"C:\\with space\\", "\"C:\\with space\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\\\\server\\my share\\\\", "\"\\\\server\\my share\\\\\\\\\""},
        // Multi-byte UTF-8 passes through untouched.
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xE6\x97\xA5 \xE6\x9C\xAC", "\"\xE6\x97\xA5 \xE6\x9C\xAC\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
    }
}

// The program is quoted even without a space in its path, unlike a plain argument. An empty
// argument stays as a pair of quotes, or later ones would move up a place.
TEST(WindowsCommandLine, QuotesTheProgramAndJoinsWithSingleSpaces) {
    EXPECT_EQ(windows_command_line("C:\\Program Files\\ClipSqueeze\\ffmpeg.exe",
                                   {"-i", "C:\\My Videos\\a.mp4", "", "-f", "null", "-"}),
              "\"C:\\Program Files\\ClipSqueeze\\ffmpeg.exe\" -i \"C:\\My Videos\\a.mp4\" \"\" -f "
              "null -");
    EXPECT_EQ(windows_command_line("C:\\x\\ffmpeg.exe", {}), "\"C:\\x\\ffmpeg.exe\"");
}

} // namespace
} // namespace clipsqueeze::engine
