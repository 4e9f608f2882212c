/*
 * Reads single keys from parsed JSON through CommandArgs and checks that each typed getter gives
 * either a value or a refusal text. The tables hold JSON text and run it through the parser, so
 * the getters meet the number types that real parsing produces. Refusals are mostly compared in
 * full, because the key, the command and the expected type are all part of what the caller sees.
 */
#include "app/command_args.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;

// Shared by all the refused rows below: an out-of-range number, a fraction and a wrong type read
// the same. The upper limit in the text is the largest value the table accepts.
const std::string quality_refusal =
    "invalid args `quality` for command `compress_video`: expected an integer from 0 to "
    "4294967295";

TEST(CommandArgs, QualityTakesJsonIntegersInTheUnsigned32BitRangeOnly) {
    struct Case {
        const char* json_text;
        // An empty value marks a row that must be refused.
        std::optional<std::uint32_t> value;
    };
    // What counts is the type the parser stored, not the numeric value: 65.0 is whole but is
    // stored as a float, so it is refused like 65.5. 4294967296 is one past the 32-bit limit and
    // would wrap to 0 if it were merely cast.
    const Case cases[] = {
        {R"({"quality": 0})", 0u},
        {R"({"quality": 65})", 65u},
        {R"({"quality": 4294967295})", 4294967295u},
        {R"({"quality": 4294967296})", std::nullopt},
        {R"({"quality": -1})", std::nullopt},
        {R"({"quality": 65.5})", std::nullopt},
        {R"({"quality": 65.0})", std::nullopt},
        {R"({"quality": "65"})", std::nullopt},
        {R"({"quality": null})", std::nullopt},
        {R"({"quality": true})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json_text);
        const json args = json::parse(c.json_text);
        const auto got = CommandArgs("compress_video", args).u32("quality");
        if (c.value) {
            // ASSERT leaves the test here on a refusal, so the dereference below cannot read a
            // missing value.
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, *c.value);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), quality_refusal);
        }
    }
    // Built in C++ rather than parsed, a non-negative integer is stored signed: still accepted.
    EXPECT_EQ(CommandArgs("compress_video", json{{"quality", 5}}).u32("quality").value(), 5u);
}

TEST(CommandArgs, SizesTakeJsonIntegersBeyond32Bits) {
    const std::string refusal = "invalid args `targetBytes` for command `compress_to_size`: "
                                "expected an integer from 0 to 18446744073709551615";
    struct Case {
        const char* json_text;
        std::optional<std::uint64_t> value;
    };
    // 5368709120 is 5 × 2^30; cut to 32 bits it would come out as 1073741824, so an exact match
    // shows that all 64 bits are kept. The last accepted row is 2^64 - 1.
    const Case cases[] = {
        {R"({"targetBytes": 0})", 0u},
        {R"({"targetBytes": 8388608})", 8388608u},
        {R"({"targetBytes": 5368709120})", 5368709120u},
        {R"({"targetBytes": 18446744073709551615})", 18446744073709551615u},
        {R"({"targetBytes": -1})", std::nullopt},
        {R"({"targetBytes": 8388608.5})", std::nullopt},
        {R"({"targetBytes": "8388608"})", std::nullopt},
        {R"({"targetBytes": null})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json_text);
        const auto got =
            CommandArgs("compress_to_size", json::parse(c.json_text)).u64("targetBytes");
        if (c.value) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, *c.value);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), refusal);
        }
    }
}

TEST(CommandArgs, DurationTakesAnyJsonNumber) {
    // 10 and -3 are stored as integers, 10.25 and 1e300 as doubles. All four pass, so this getter
    // checks neither sign nor size.
    for (const char* text :
         {R"({"d": 10})", R"({"d": 10.25})", R"({"d": -3})", R"({"d": 1e300})"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(CommandArgs("c", json::parse(text)).number("d").has_value());
    }
    EXPECT_DOUBLE_EQ(CommandArgs("c", json::parse(R"({"d": 83.46})")).number("d").value(), 83.46);
    EXPECT_EQ(CommandArgs("c", json::parse(R"({"d": "10"})")).number("d").error(),
              "invalid args `d` for command `c`: expected a number");
}

TEST(CommandArgs, NamesTheKeyAndTheCommandWhenAKeyIsMissingOrMistyped) {
    // `channel` holds an object of the right shape with a string inside. The refusal caused by
    // that inner value still names the outer key.
    const json args = json::parse(R"({"message": 5, "channel": {"channel": "x"}})");
    const CommandArgs taken("write_log", args);
    EXPECT_EQ(taken.text("message").error(),
              "invalid args `message` for command `write_log`: expected a string");
    EXPECT_EQ(taken.text("absent").error(),
              "invalid args `absent` for command `write_log`: missing required key");
    EXPECT_EQ(taken.channel("channel").error(),
              "invalid args `channel` for command `write_log`: expected a channel");
    // Arguments that are not an object hold no keys at all.
    EXPECT_EQ(CommandArgs("probe_video", json::array()).text("filePath").error(),
              "invalid args `filePath` for command `probe_video`: missing required key");
}

TEST(CommandArgs, ChannelIsThePagesChannelObject) {
    EXPECT_EQ(CommandArgs("c", json::parse(R"({"ch": {"channel": 3}})")).channel("ch").value(), 3u);
    // A bare number, a negative id and an object without the inner key all fail: the id must be a
    // non-negative integer inside the object.
    for (const char* text : {R"({"ch": 3})", R"({"ch": {"channel": -1}})", R"({"ch": {}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CommandArgs("c", json::parse(text)).channel("ch").has_value());
    }
}

} // namespace
} // namespace clipsqueeze::app
