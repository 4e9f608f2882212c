/*
 * Checks the JSON messages between the page and the program. Incoming text is parsed into a call
 * with an id, a command and arguments, or into a refusal that carries an error and, where one can
 * be found, the id, so that the page can still be answered. Outgoing replies, channel messages and
 * events are compared as exact text, which makes key order part of the format. A fixture shared
 * with the page's own tests holds both sides to the same examples.
 */
#include "shell/protocol.hpp"
#include "support/shared_fixtures.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::shell {
namespace {

using nlohmann::ordered_json;

TEST(Protocol, ParsesAnInvoke) {
    const auto call = parse_message(
        R"({"kind":"invoke","id":7,"cmd":"probe_video","args":{"filePath":"/a b.mp4"}})");
    ASSERT_TRUE(call.has_value()) << call.error().error;
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->cmd, "probe_video");
    EXPECT_EQ(call->args, nlohmann::json({{"filePath", "/a b.mp4"}}));
}

// Both spellings of "no arguments" end up as an empty object, so code that receives the call never
// sees null there.
TEST(Protocol, MissingOrNullArgsAreAnEmptyObject) {
    for (const char* text : {R"({"kind":"invoke","id":1,"cmd":"get_log_path"})",
                             R"({"kind":"invoke","id":1,"cmd":"get_log_path","args":null})"}) {
        SCOPED_TRACE(text);
        const auto call = parse_message(text);
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(call->args, nlohmann::json::object());
    }
}

// The id is empty when the text holds no usable one; otherwise it is the id the error reply must
// carry.
struct RefusalCase {
    std::string text;
    std::optional<std::uint64_t> id;
    std::string error;
};

TEST(Protocol, RefusesWhatItCannotServe) {
    // The id is recovered even from text that is not valid JSON, as in the second case, which
    // breaks off after "cmd": and still yields 4. A bad kind is reported ahead of a missing cmd.
    // "reply" is a kind this side sends, yet it is refused when it comes in. Negative, fractional
    // and quoted ids count as no id at all, so those refusals carry none.
    const RefusalCase cases[] = {
        {"{not json", std::nullopt, "Malformed message: not valid JSON"},
        {R"({"kind":"invoke","id":4,"cmd":)", 4, "Malformed message: not valid JSON"},
        {R"({"id":9,"kind":"invoke","cmd":"x","args":{"a":[1,2)", 9,
         "Malformed message: not valid JSON"},
        {"[1,2,3]", std::nullopt, "Malformed message: not a JSON object"},
        {"\"text\"", std::nullopt, "Malformed message: not a JSON object"},
        {"", std::nullopt, "Malformed message: not valid JSON"},
        {R"({"id":3,"cmd":"x"})", 3, "Malformed message: \"kind\" must be a string"},
        {R"({"kind":5,"id":3})", 3, "Malformed message: \"kind\" must be a string"},
        {R"({"kind":"subscribe","id":3})", 3, "Unknown message kind: subscribe"},
        {R"({"kind":"reply","id":3})", 3, "Unknown message kind: reply"},
        {R"({"kind":"invoke","cmd":"x"})", std::nullopt,
         "Malformed message: \"id\" must be a non-negative integer"},
        {R"({"kind":"invoke","id":-1,"cmd":"x"})", std::nullopt,
         "Malformed message: \"id\" must be a non-negative integer"},
        {R"({"kind":"invoke","id":1.5,"cmd":"x"})", std::nullopt,
         "Malformed message: \"id\" must be a non-negative integer"},
        {R"({"kind":"invoke","id":"2","cmd":"x"})", std::nullopt,
         "Malformed message: \"id\" must be a non-negative integer"},
        {R"({"kind":"invoke","id":2})", 2, "Malformed message: \"cmd\" must be a string"},
        {R"({"kind":"invoke","id":2,"cmd":["x"]})", 2,
         "Malformed message: \"cmd\" must be a string"},
        {R"({"kind":"invoke","id":2,"cmd":"x","args":[1]})", 2,
         "Malformed message: \"args\" must be an object"},
        {R"({"kind":"invoke","id":2,"cmd":"x","args":"a"})", 2,
         "Malformed message: \"args\" must be an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse_message(c.text);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().id, c.id);
        EXPECT_EQ(result.error().error, c.error);
    }
}

TEST(Protocol, OversizeMessagesAreRefusedUnreadButAnswered) {
    // The filler alone is as long as the limit, so the text around it pushes the message over. The
    // id stands near the front, where it can be found without parsing the whole text.
    std::string big = R"({"kind":"invoke","id":12,"cmd":"write_log","args":{"message":")";
    big += std::string(max_message_bytes, 'x');
    big += "\"}}";
    const auto result = parse_message(big);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().id, 12u);
    EXPECT_EQ(result.error().error,
              "Message too large: " + std::to_string(big.size()) + " bytes (the limit is 1048576)");

    // Exactly at the limit it is still read.
    std::string edge = R"({"kind":"invoke","id":1,"cmd":"x","args":{"m":")";
    // The 3 leaves room for the closing quote and two braces added on the next line, so the total
    // lands exactly on the limit. The assertion after it guards this sum.
    edge += std::string(max_message_bytes - edge.size() - 3, 'y');
    edge += "\"}}";
    ASSERT_EQ(edge.size(), max_message_bytes);
    EXPECT_TRUE(parse_message(edge).has_value());
}

TEST(Protocol, PeekIdReadsOnlyTheTopLevelId) {
    // Depth matters: an id inside args is passed over, whether it comes before the real one or is
    // the only one there. The object may be cut off after the id, but a top-level array has no id.
    // The value must be an unsigned integer, up to 18446744073709551615, the largest that 64 bits
    // hold. Quoted text that merely looks like an id, as in the last case, is not taken for a key.
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {R"({"kind":"invoke","id":5})", 5},
        {R"({"id":6,"kind":)", 6},
        {R"({"args":{"id":3},"id":8})", 8},
        {R"({"args":{"id":3}})", std::nullopt},
        {R"({"args":[{"id":3}],"x":1)", std::nullopt},
        {R"({"id":-2})", std::nullopt},
        {R"({"id":"4"})", std::nullopt},
        {R"({"id":{"id":4}})", std::nullopt},
        {R"({"id":18446744073709551615})", 18446744073709551615u},
        {R"([{"id":1}])", std::nullopt},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {R"({"text":"\"id\":9"})", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(peek_id(text), id);
    }
}

TEST(Protocol, MessagesToThePage) {
    // The ordered JSON type keeps keys as inserted, so duration_secs stays ahead of codec; the
    // plain type would sort them the other way round.
    EXPECT_EQ(reply_ok(7, ordered_json({{"duration_secs", 1.5}, {"codec", "h264"}})),
              R"({"kind":"reply","id":7,"ok":true,"value":{"duration_secs":1.5,"codec":"h264"}})");
    // A command with no result still writes "value":null, so a successful reply has the key either
    // way.
    EXPECT_EQ(reply_ok(1, nullptr), R"({"kind":"reply","id":1,"ok":true,"value":null})");
    EXPECT_EQ(reply_error(2, "Command nope not found"),
              R"({"kind":"reply","id":2,"ok":false,"error":"Command nope not found"})");
    EXPECT_EQ(
        channel_message(3, 0, ordered_json({{"status", "done"}, {"progress", 1}})),
        R"({"kind":"channel","channel":3,"index":0,"message":{"status":"done","progress":1}})");
    EXPECT_EQ(event_message("menu-open", nullptr),
              R"({"kind":"event","event":"menu-open","payload":null})");
}

TEST(Protocol, SpeaksTheSharedExampleMessages) {
    // The page's bridge tests read the same examples, from its side.
    const ordered_json examples = testing::shared_fixture("bridge_messages.json");
    const ordered_json& invoke = examples.at("invoke");
    // The example is turned back into text first, so it takes the same route as a message from the
    // page.
    const auto call = parse_message(to_json_text(invoke));
    ASSERT_TRUE(call.has_value()) << call.error().error;
    EXPECT_EQ(call->id, invoke.at("id").get<std::uint64_t>());
    EXPECT_EQ(call->cmd, invoke.at("cmd").get<std::string>());
    // The example uses the ordered JSON type and the call the plain one, so the expected arguments
    // go through text to change type.
    EXPECT_EQ(call->args, nlohmann::json::parse(invoke.at("args").dump()));

    const ordered_json& ok = examples.at("reply_ok");
    // Fields are taken from the example, put through the writer and compared with the example as
    // text, so a renamed, added or reordered key fails here.
    EXPECT_EQ(reply_ok(ok.at("id").get<std::uint64_t>(), ok.at("value")), to_json_text(ok));
    const ordered_json& error = examples.at("reply_error");
    EXPECT_EQ(
        reply_error(error.at("id").get<std::uint64_t>(), error.at("error").get<std::string>()),
        to_json_text(error));
    const ordered_json& channel = examples.at("channel");
    EXPECT_EQ(channel_message(channel.at("channel").get<std::uint64_t>(),
                              channel.at("index").get<std::uint64_t>(), channel.at("message")),
              to_json_text(channel));
    const ordered_json& event = examples.at("event");
    EXPECT_EQ(event_message(event.at("event").get<std::string>(), event.at("payload")),
              to_json_text(event));
}

TEST(Protocol, TextIsWrittenAsUtf8AndBadBytesAreReplaced) {
    EXPECT_EQ(reply_error(1, "Cannot read file: caf\xc3\xa9 \xe6\x97\xa5"),
              "{\"kind\":\"reply\",\"id\":1,\"ok\":false,\"error\":\"Cannot read file: caf\xc3\xa9 "
              "\xe6\x97\xa5\"}");
    // 0xff cannot be part of UTF-8 and becomes U+FFFD, the bytes ef bf bd. The JSON library throws
    // on such bytes by default, which would lose the reply altogether.
    EXPECT_EQ(reply_error(1, "bad \xff byte"),
              "{\"kind\":\"reply\",\"id\":1,\"ok\":false,\"error\":\"bad \xef\xbf\xbd byte\"}");
    // Line separators are legal in a script since ES2019; control characters are escaped.
    EXPECT_EQ(to_json_text(ordered_json("a\nb\x01")), R"("a\nb\u0001")");
}

TEST(Protocol, PageScriptGuardsAMissingReceiver) {
    // The && skips the call while the page has not yet defined its receiver, where a direct call
    // would raise a script error. The JSON is inserted without quotes, so the receiver gets an
    // object and has no text to parse.
    EXPECT_EQ(page_script(R"({"kind":"event"})"),
              R"(window.__clipsqueeze_receive&&window.__clipsqueeze_receive({"kind":"event"});)");
}

} // namespace
} // namespace clipsqueeze::shell
