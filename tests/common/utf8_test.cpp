/*
 * Runs tables of byte strings through the UTF-8 helpers: lossy decoding, trimming, splitting into
 * words and finding a cut point, and then takes paths to text and back. Bytes are written as
 * escapes, so the cases do not depend on the encoding of the source, and each table row is traced
 * to show which one failed.
 */
#include "common/utf8.hpp"
#include "platform/paths.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze {
namespace {

// U+FFFD, the replacement character, as UTF-8.
const std::string replacement = "\xEF\xBF\xBD";

// A subpart is the longest start of a valid character. E6 97 could still become one, so both bytes
// give one replacement; after ED only 80 to 9F may follow, so ED A0 80 breaks at once and gives
// three.
TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Some literals are split because a hex escape swallows every hex digit after it: "\xFFb"
    // would be one escape, not FF and the letter b.
    const Case cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xAC"},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\xC3", replacement},     // truncated at the end
        {"\xE6\x97", replacement}, // one subpart, one replacement
        {"\xE6\x97x", replacement + "x"},
        {"\xC0\xAF", replacement + replacement}, // overlong lead bytes are never valid
        {"\xED\xA0\x80", replacement + replacement + replacement}, // a UTF-16 surrogate
        {"\xF4\x90\x80\x80",
         replacement + replacement + replacement + replacement}, // above U+10FFFF
        {"\x80\x80", replacement + replacement},
        {"\xF0\x9F\x8E", replacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text);
    }
}

TEST(TrimUnicode, RemovesEveryKindOfWhiteSpaceAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  00:01:23.46 ", "00:01:23.46"},
        {"\xC2\xA0value\xE3\x80\x80", "value"}, // no-break space, ideographic space
        {"\xE2\x80\x83"
         "a b\xE2\x80\xA8",
         "a b"}, // em space, line separator
        {"\xE2\x80\x8B"
         "x",
         "\xE2\x80\x8B"
         "x"}, // zero-width space is not white space
        {"inner \xC2\xA0 kept", "inner \xC2\xA0 kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim_unicode(c.text), c.trimmed);
    }
}

// Only white space separates, so punctuation stays with its word, and runs at either end give no
// empty words.
TEST(SplitUnicodeWords, SplitsAtAnyWhiteSpaceRun) {
    EXPECT_EQ(split_unicode_words(" Video: h264\xC2\xA0(High),\t640x480, "),
              (std::vector<std::string_view>{"Video:", "h264", "(High),", "640x480,"}));
    EXPECT_TRUE(split_unicode_words(" \xE3\x80\x80 ").empty());
}

// The cut is the largest byte count up to max that ends between characters. Two three-byte
// characters with max 4 give 3, since byte 4 lies inside the second; a text shorter than max gives
// its own length.
TEST(Utf8CutPoint, KeepsWholeCharactersWithinTheLimit) {
    const std::string e_acute = "\xC3\xA9"; // two bytes
    const std::string cjk = "\xE6\x97\xA5"; // three bytes
    struct Case {
        std::string text;
        std::size_t max;
        std::size_t cut;
    };
    const Case cases[] = {
        {"abc", 5, 3},         {"abc", 3, 3},
        {"abc", 2, 2},         {"a" + e_acute, 2, 1}, // inside the two-byte character: before it
        {"a" + e_acute, 3, 3}, {cjk + cjk, 4, 3},
        {cjk, 0, 0},           {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.max));
        EXPECT_EQ(utf8_cut_point(c.text, c.max), c.cut);
    }
}

TEST(PathText, RoundTripsUtf8AndReplacesBytesThatAreNotText) {
    const std::string name = "/tmp/\xC3\xA9t\xC3\xA9 \"clip\".mp4";
    EXPECT_EQ(platform::path_to_utf8_lossy(platform::path_from_utf8(name)), name);
    // The replacement is one way: the text no longer holds the byte FF and cannot lead back to
    // that path.
    EXPECT_EQ(platform::path_to_utf8_lossy(platform::path_from_utf8("/tmp/\xFF.mp4")),
              "/tmp/" + replacement + ".mp4");
}

} // namespace
} // namespace clipsqueeze
