// The one rule for an output's name: numbered names before the extension, every name within 255
// bytes, cut only between characters.
#include "engine/output/output_names.hpp"
#include "engine/queue/queue_names.hpp"

#include <gtest/gtest.h>
#include <string>

namespace clipsqueeze::engine {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Whether `text` is whole UTF-8 (no character cut in two).
bool whole_characters(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (at + length > text.size())
            return false;
        for (std::size_t next = at + 1; next < at + length; ++next)
            if ((static_cast<unsigned char>(text[next]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

struct NumberedCase {
    std::string label;
    std::string name;
    std::uint32_t number;
    std::string expected;
};

void PrintTo(const NumberedCase& c, std::ostream* out) {
    *out << c.label;
}

class NumberedName : public ::testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedName, GoesBeforeTheExtensionAndStaysWithin255BytesOfWholeCharacters) {
    const NumberedCase& c = GetParam();
    const std::string name = numbered_name(c.name, c.number);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), max_name_bytes);
    EXPECT_TRUE(whole_characters(name));
}

// 84 three-byte characters (252 bytes) and ".mp4": 256 bytes, one too many already.
const std::string cjk_stem = repeated("\xE6\x97\xA5", 84);
// 125 two-byte characters (250 bytes) and ".mp4": 254 bytes, just within.
const std::string accent_stem = repeated("\xC3\xA9", 125);

INSTANTIATE_TEST_SUITE_P(
    OutputNames, NumberedName,
    ::testing::Values(NumberedCase{"the_first_is_the_name_itself", "clip.mp4", 1, "clip.mp4"},
                      NumberedCase{"two", "clip.mp4", 2, "clip (2).mp4"},
                      NumberedCase{"ten", "clip.mp4", 10, "clip (10).mp4"},
                      NumberedCase{"no_extension", "clip", 2, "clip (2)"},
                      NumberedCase{"only_the_last_extension", "clip.final.mp4", 3,
                                   "clip.final (3).mp4"},
                      NumberedCase{"a_hidden_name_has_no_extension", ".clip", 2, ".clip (2)"},
                      NumberedCase{"an_accented_name_just_within_gives_up_whole_characters",
                                   accent_stem + ".mp4", 2,
                                   // 250 + 8 = 258: three bytes too many, two characters go.
                                   repeated("\xC3\xA9", 123) + " (2).mp4"},
                      NumberedCase{"ten_takes_one_more_byte", accent_stem + ".mp4", 10,
                                   // 250 + 9 = 259: four too many, two characters go.
                                   repeated("\xC3\xA9", 123) + " (10).mp4"},
                      NumberedCase{"a_three_byte_character_never_split", cjk_stem + ".mp4", 2,
                                   // room 247 bytes for the stem: 82 characters (246 bytes).
                                   repeated("\xE6\x97\xA5", 82) + " (2).mp4"},
                      NumberedCase{"no_extension_near_the_limit", repeated("x", 254), 10,
                                   repeated("x", 250) + " (10)"}),
    [](const auto& info) { return info.param.label; });

TEST(OutputNames, ExtensionsAsTheFileSystemSplitsThem) {
    struct Case {
        std::string_view name, stem, extension;
    };
    for (const Case& c : {Case{"clip.mp4", "clip", ".mp4"}, Case{"clip", "clip", ""},
                          Case{".profile", ".profile", ""}, Case{"a.b.c", "a.b", ".c"},
                          Case{"name.", "name", "."}, Case{"..", "..", ""}}) {
        const SplitName split = split_extension(c.name);
        EXPECT_EQ(split.stem, c.stem) << c.name;
        EXPECT_EQ(split.extension, c.extension) << c.name;
    }
}

// The queue and the single job's late rename number one way: the queue's names are these too.
TEST(OutputNames, TheQueuesFallbackIsTheSameRule) {
    const std::string output = default_output_name(accent_stem + ".mov");
    EXPECT_EQ(first_free_name(output, [&](const std::string& name) { return name == output; }),
              numbered_name(output, 2));
}

} // namespace
} // namespace clipsqueeze::engine
