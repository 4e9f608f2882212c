// The sampled tone-map table's pure parts: the .cube text made from ffmpeg's samples, the
// names, and a path made safe for a filter chain.
#include "engine/job/checked_table.hpp"
#include "engine/job/tone_map_table.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace clipsqueeze::engine {
namespace {

// Gives cube_text one red, green and blue triple per entry, then checks the layout, a few entries
// by hand and at last every value read back. A sample s is written as round(s * 65536 / 65535), so
// 65535 becomes exactly 1.0.
TEST(ToneMapTable, CubeTextFromSamples) {
    // Entry i: red = its index's low 16 bits, green = 65535, blue = its index's high bits.
    std::string samples;
    for (std::size_t i = 0; i < table_entries; ++i) {
        const auto red = static_cast<unsigned>(i & 0xffff);
        const auto blue = static_cast<unsigned>(i >> 16);
        for (const unsigned value : {red, 65535u, blue}) {
            samples += static_cast<char>(value & 0xff);
            samples += static_cast<char>(value >> 8);
        }
    }
    const auto text = cube_text(samples);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->size(), cube_bytes());
    const std::string header = "LUT_3D_SIZE 64\n";
    ASSERT_TRUE(text->starts_with(header + "0x00000p-16 0x10000p-16 0x00000p-16\n"
                                           "0x00001p-16 0x10000p-16 0x00000p-16\n"));
    // Three values of 11 characters, two spaces and a newline make 36. The width never varies, so
    // entry i is found by multiplication alone.
    const std::size_t line = 36;
    const auto entry = [&](std::size_t i) { return text->substr(header.size() + i * line, line); };
    // The low byte first; 32768 / 65535 is nearer 32769 / 65536 than 32768 / 65536.
    EXPECT_EQ(entry(256), "0x00100p-16 0x10000p-16 0x00000p-16\n");
    EXPECT_EQ(entry(32768), "0x08001p-16 0x10000p-16 0x00000p-16\n");
    // Index 0x1aaaa splits into red 0xaaaa and blue 1; 43690 * 65536 / 65535 is about 43690.67,
    // which rounds up to 43691, or 0xaaab.
    EXPECT_EQ(entry(0x1aaaa), "0x0aaabp-16 0x10000p-16 0x00001p-16\n");
    EXPECT_EQ(entry(table_entries - 1), "0x10000p-16 0x10000p-16 0x00003p-16\n");

    // Read back as a hexadecimal float, every value is its sample to within half of one 65535th.
    const char* at = text->data() + header.size();
    const char* const end = text->data() + text->size();
    for (std::size_t i = 0; i < table_entries * 3; ++i) {
        ASSERT_TRUE(std::string_view(at, 2) == "0x") << i;
        double value = -1.0;
        // In hex format from_chars takes no 0x prefix, so parsing starts two characters on; the
        // length checked below still counts the prefix.
        const auto [stop, error] = std::from_chars(at + 2, end, value, std::chars_format::hex);
        ASSERT_EQ(error, std::errc()) << i;
        ASSERT_EQ(stop - at, 11) << i;
        // The bytes go through unsigned char because, where char is signed, 0xff would widen with
        // its upper bits set and spoil the sample.
        const unsigned sample =
            static_cast<unsigned char>(samples[2 * i]) |
            static_cast<unsigned>(static_cast<unsigned char>(samples[2 * i + 1])) << 8;
        ASSERT_LE(std::abs(value * 65535.0 - sample), 0.5) << i;
        ASSERT_EQ(*stop, i % 3 == 2 ? '\n' : ' ') << i;
        at = stop + 1;
    }

    for (const std::size_t size : {std::size_t{0}, table_entries * 6 - 1, table_entries * 6 + 6})
        EXPECT_FALSE(cube_text(std::string(size, '\0')).has_value()) << size;
}

// The cache's file of a table passes its check exactly as written: any change, of one bit or of
// the whole, and any other size fail it.
TEST(CheckedTable, OnlyTheTextWrittenPasses) {
    std::string samples;
    for (std::size_t i = 0; i < table_entries * 3; ++i) {
        // The multiplier scatters the samples so that neighbours differ. With equal samples a swap
        // below would leave the text as it was, and the ASSERT_NE on the damaged copy would stop
        // the test.
        const auto value = static_cast<unsigned>((i * 2654435761u) >> 16);
        samples += static_cast<char>(value & 0xff);
        samples += static_cast<char>(value >> 8);
    }
    const std::string written = checked_table_text(*cube_text(samples));
    ASSERT_EQ(written.size(), checked_table_bytes());
    ASSERT_TRUE(is_checked_table(written));
    const std::size_t first = written.find("\n0x") + 1;
    const std::vector<std::pair<std::string, std::function<void(std::string&)>>> damages = {
        {"red and blue swapped",
         [&](std::string& t) {
             // Blue starts at 24, after two values of 11 characters and their spaces. The swapped
             // lines keep a valid layout, so a check of form alone would let them through.
             for (std::size_t line = first; line < t.size(); line += 36)
                 for (std::size_t i = 0; i < 11; ++i)
                     std::swap(t[line + i], t[line + 24 + i]);
         }},
        {"one bit of the last value", [](std::string& t) { t[t.size() - 6] ^= 0x01; }},
        {"the high bit of a byte", [&](std::string& t) { t[first + 7 * 36 + 5] ^= char(0x80); }},
        {"two values swapped", [&](std::string& t) { std::swap(t[first + 6], t[first + 42]); }},
        {"zeros", [](std::string& t) { t.assign(t.size(), '\0'); }},
        {"its digest in capitals",
         [](std::string& t) {
             // Only letters change here, so this case needs a digest with at least one hex letter
             // in it; the ASSERT_NE below confirms that.
             for (std::size_t i = t.find("digest ") + 7; t[i] != '\n'; ++i)
                 t[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
         }},
        {"one byte short", [](std::string& t) { t.pop_back(); }},
        {"one byte more", [](std::string& t) { t += '\n'; }},
        {"no digest line", [&](std::string& t) { t.erase(0, t.find('\n') + 1); }},
        {"empty", [](std::string& t) { t.clear(); }},
    };
    for (const auto& [name, damage] : damages) {
        std::string damaged = written;
        damage(damaged);
        ASSERT_NE(damaged, written) << name;
        EXPECT_FALSE(is_checked_table(damaged)) << name;
    }
    // The digest depends on the order of the bytes and on their number, even when the extra byte
    // is zero.
    EXPECT_NE(content_digest("ab"), content_digest("ba"));
    EXPECT_NE(content_digest(std::string(64, '\0')), content_digest(std::string(65, '\0')));
}

TEST(ToneMapTable, NamesFollowTheChain) {
    const std::string hlg = table_file_name(HdrTransfer::hlg);
    const std::string pq = table_file_name(HdrTransfer::pq);
    EXPECT_TRUE(hlg.starts_with("tone-map-hlg-") && hlg.ends_with(".cube")) << hlg;
    EXPECT_TRUE(pq.starts_with("tone-map-pq-") && pq.ends_with(".cube")) << pq;
    // The prefixes are 13 and 12 characters long, so this compares what follows them: that part
    // must differ too, not just the transfer's name.
    EXPECT_NE(hlg.substr(13), pq.substr(12));
}

// Both conditions must hold: an HLG (arib-std-b67) or PQ (smpte2084) transfer, and bt2020
// primaries. Empty primaries count as no match.
TEST(ToneMapTable, TableOnlyForBt2020Hdr) {
    const auto facts = [](std::string transfer, std::string primaries) {
        SourceFacts f;
        f.color_transfer = std::move(transfer);
        f.color_primaries = std::move(primaries);
        return f;
    };
    EXPECT_TRUE(table_fits(facts("arib-std-b67", "bt2020")));
    EXPECT_TRUE(table_fits(facts("smpte2084", "bt2020")));
    EXPECT_FALSE(table_fits(facts("arib-std-b67", "bt709")));
    EXPECT_FALSE(table_fits(facts("arib-std-b67", "")));
    EXPECT_FALSE(table_fits(facts("bt709", "bt2020")));
}

// Two parsers read a -vf chain's option value: each of their special characters is escaped.
TEST(ToneMapTable, FilterOptionValues) {
    // A comma, semicolon or bracket matters to the chain's parser alone and takes one backslash. A
    // colon takes two, so that the first parser leaves one for the second. A quote is special to
    // both and takes three; a backslash is doubled twice, to four.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ann/.cache/t.cube", "/home/ann/.cache/t.cube"},
        {"/a b/t.cube", "/a b/t.cube"},
        {"C:/x/t.cube", "C\\\\:/x/t.cube"},
        {"/it's", "/it\\\\\\'s"},
        {"/a,b;c[d]e", "/a\\,b\\;c\\[d\\]e"},
        {"C:\\Users\\t.cube", "C\\\\:\\\\\\\\Users\\\\\\\\t.cube"},
    };
    for (const auto& [value, escaped] : cases)
        EXPECT_EQ(filter_option_value(value), escaped) << value;
}

} // namespace
} // namespace clipsqueeze::engine
