// The sampled tone-map table's pure parts: the .cube text made from ffmpeg's samples, the
// names, and a path made safe for a filter chain.
#include "engine/job/tone_map_table.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

TEST(ToneMapTable, CubeTextFromSamples) {
    // Every entry red = its index's low 16 bits, green = 65535, blue = 0.
    std::string samples;
    for (std::size_t i = 0; i < table_entries; ++i) {
        const auto red = static_cast<unsigned>(i & 0xffff);
        for (const unsigned value : {red, 65535u, 0u}) {
            samples += static_cast<char>(value & 0xff);
            samples += static_cast<char>(value >> 8);
        }
    }
    const auto text = cube_text(samples);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(text->size(), cube_bytes());
    EXPECT_TRUE(text->starts_with("LUT_3D_SIZE 64\n0.000000 1.000000 0.000000\n"
                                  "0.000015 1.000000 0.000000\n"));
    // Entry 32768: red 0.5 of full scale, rounded to six places.
    const std::size_t line = 27;
    EXPECT_EQ(text->substr(text->size() - (table_entries - 32768) * line, line),
              "0.500008 1.000000 0.000000\n");
    EXPECT_TRUE(text->ends_with("\n"));

    for (const std::size_t size : {std::size_t{0}, table_entries * 6 - 1, table_entries * 6 + 6})
        EXPECT_FALSE(cube_text(std::string(size, '\0')).has_value()) << size;
}

TEST(ToneMapTable, NamesFollowTheChain) {
    const std::string hlg = table_file_name(HdrTransfer::hlg);
    const std::string pq = table_file_name(HdrTransfer::pq);
    EXPECT_TRUE(hlg.starts_with("tone-map-hlg-") && hlg.ends_with(".cube")) << hlg;
    EXPECT_TRUE(pq.starts_with("tone-map-pq-") && pq.ends_with(".cube")) << pq;
    EXPECT_NE(hlg.substr(13), pq.substr(12));
}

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
