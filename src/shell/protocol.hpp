// The bridge's wire format: parsing the page's messages and writing the backend's.
// Threading: pure functions; the writers are called from task threads too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::shell {

// The page posts to window.webkit.messageHandlers.<this name> (WebKitGTK).
inline constexpr std::string_view message_handler_name = "clipsqueeze";
// The page's function that takes each message the backend sends.
inline constexpr std::string_view page_receiver = "window.__clipsqueeze_receive";

// Larger messages are refused unread; nothing the page sends comes near it.
inline constexpr std::size_t max_message_bytes = 1024 * 1024;

// {"kind":"invoke","id":7,"cmd":"probe_video","args":{...}}
struct Invoke {
    std::uint64_t id = 0;
    std::string cmd;
    nlohmann::json args;
};

// A message that cannot be served: answered with `error` when it carries a readable id,
// otherwise dropped.
struct Refusal {
    std::optional<std::uint64_t> id;
    std::string error;
};

std::expected<Invoke, Refusal> parse_message(std::string_view text);

// The top-level "id" of a JSON object text, read without building the whole document; it
// stops at the id, so it also works on texts too large or too broken to parse.
std::optional<std::uint64_t> peek_id(std::string_view text);

// Serialises for the page: compact, non-ASCII kept, invalid UTF-8 replaced rather than thrown.
std::string to_json_text(const nlohmann::ordered_json& value);

std::string reply_ok(std::uint64_t id, const nlohmann::ordered_json& value);
std::string reply_error(std::uint64_t id, std::string_view error);
std::string channel_message(std::uint64_t channel, std::uint64_t index,
                            const nlohmann::ordered_json& message);
std::string event_message(std::string_view event, const nlohmann::ordered_json& payload);

// The script that hands one message text to the page's receiver, if the page has one yet.
std::string page_script(std::string_view message_json);

} // namespace clipsqueeze::shell
