/*
 * Checks escape_log_message as a pure function from text to text, without touching a file. One
 * table pins the exact escape for each kind of input; the other pins where an overlong message is
 * cut and the note that then follows it.
 */
#include "diagnostics/log_text.hpp"

#include <gtest/gtest.h>
#include <string>

namespace clipsqueeze::diagnostics {
namespace {

using namespace std::string_literals;

TEST(EscapeLogMessage, MakesEveryMessageOneUnforgeableLine) {
    struct Case {
        const char* name;
        // A std::string with its own length is needed because one case contains a NUL, which would
        // end a C string early.
        std::string message;
        std::string logged;
    };
    const Case cases[] = {
        {"plain text", "[file-selected] /videos/a clip.mp4", "[file-selected] /videos/a clip.mp4"},
        {"empty", "", ""},
        {"line feed", "first\nsecond", "first\\nsecond"},
        {"carriage return", "a\rb\r\n", "a\\rb\\r\\n"},
        {"tab", "a\tb", "a\\tb"},
        {"backslash doubled", "C:\\clips\\a.mp4", "C:\\\\clips\\\\a.mp4"},
        {"a literal backslash-n is not a line feed", "a\\nb", "a\\\\nb"},
        {"JSON's own escapes are escaped once more", R"({"file_name":"clip \"one\"\n.mp4"})",
         R"({"file_name":"clip \\"one\\"\\n.mp4"})"},
        {"terminal escape", "\x1b[31mred", "\\x1b[31mred"},
        {"NUL and DEL", "a\0b\x7f"s, "a\\x00b\\x7f"},
        {"bytes that are not UTF-8", "\xff\xc3(\xe2\x82", "\\xff\\xc3(\\xe2\\x82"},
        {"C1 next line", "a\xc2\x85z", "a\\u0085z"},
        {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},
        {"other characters stay", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xc2\xa0",
         "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xc2\xa0"},
        {"a forged entry stays inside its own line",
         "[file-selected] x.mp4\n12:00:00.000 [compress-done] ok",
         "[file-selected] x.mp4\\n12:00:00.000 [compress-done] ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape_log_message(c.message), c.logged);
    }
}

TEST(EscapeLogMessage, CutsAnOverlongMessageAtAWholeCharacterAndSaysHowMuch) {
    struct Case {
        const char* name;
        std::string message;
        std::string kept;
        std::size_t left_out;
    };
    // The limit applies to the escaped text, but the note counts bytes of the original message.
    // With a two-byte character after cap - 1 letters, the result would reach cap + 1, so the
    // character goes whole and 2 bytes are reported. The control byte after cap - 3 letters would
    // need four characters, again cap + 1, yet counts as 1 byte left out.
    const std::size_t cap = max_log_message_bytes;
    const Case cases[] = {
        {"exactly at the limit", std::string(cap, 'a'), std::string(cap, 'a'), 0},
        {"plain text", std::string(cap + 100, 'a'), std::string(cap, 'a'), 100},
        {"escapes count as written", std::string(cap, '\n'),
         [&] {
             // Each line feed is written as two characters, so half of them fill the limit.
             std::string out;
             for (std::size_t i = 0; i < cap / 2; ++i)
                 out += "\\n";
             return out;
         }(),
         cap / 2},
        {"a character is never split", std::string(cap - 1, 'a') + "\xc3\xa9",
         std::string(cap - 1, 'a'), 2},
        {"an escape is never split", std::string(cap - 3, 'a') + "\x01", std::string(cap - 3, 'a'),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string logged = escape_log_message(c.message);
        // The note comes on top of the limit, so a cut message is longer than cap.
        const std::string tail =
            c.left_out == 0 ? "" : " [" + std::to_string(c.left_out) + " more bytes not logged]";
        // A plain boolean check with the last 40 bytes keeps a failure from printing both huge
        // strings.
        EXPECT_TRUE(logged == c.kept + tail)
            << logged.size() << " bytes: ..."
            << logged.substr(logged.size() > 40 ? logged.size() - 40 : 0);
    }
}

} // namespace
} // namespace clipsqueeze::diagnostics
