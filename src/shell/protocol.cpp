/*
 * Checks the page's JSON messages and turns them into Invoke values or refusals, and writes the
 * backend's replies, channel messages and events as JSON text. parse_message builds the whole
 * document; for a text it cannot use, it falls back on peek_id, a streaming reader that looks for
 * the id alone, so that the refusal can still be answered. The writers share to_json_text, and
 * page_script wraps a finished text into a call that the page can run.
 */
#include "shell/protocol.hpp"

#include <utility>

namespace clipsqueeze::shell {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Reads the value of the top-level "id" key and stops there.
class IdPeeker : public json::json_sax_t {
public:
    // Stays empty unless an unsigned integer is found under the top-level key.
    std::optional<std::uint64_t> id;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(json::number_integer_t) override { return scalar(); }
    bool number_unsigned(json::number_unsigned_t value) override {
        // Depth 1 is inside the outermost object, so an "id" within "args", at depth 2, is passed
        // over. Returning false ends the parse here, and whatever follows is not read.
        if (m_depth == 1 && m_key_is_id) {
            id = value;
            return false;
        }
        // Negative numbers arrive in number_integer, and fractions or values beyond 64 bits in
        // number_float; neither sets the id.
        return scalar();
    }
    bool number_float(json::number_float_t, const json::string_t&) override { return scalar(); }
    bool string(json::string_t&) override { return scalar(); }
    bool binary(json::binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(json::string_t& key) override {
        m_key_is_id = m_depth == 1 && key == "id";
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    // Returning false ends the parse without an exception, with the id still empty.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool scalar() {
        // The id was something other than a non-negative integer: nothing usable follows.
        return !(m_depth == 1 && m_key_is_id);
    }
    bool open() {
        if (m_depth == 0 && m_seen_root)
            return false;
        m_seen_root = true;
        // An object or array as the id's value cannot be used, so the search ends before going
        // into it.
        if (m_depth == 1 && m_key_is_id)
            return false;
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        m_key_is_id = false;
        // Closing the outermost value brings the depth to 0 and stops the reader.
        return m_depth > 0;
    }

    int m_depth = 0;
    bool m_seen_root = false;
    bool m_key_is_id = false;
};

Refusal refusal(std::optional<std::uint64_t> id, std::string error) {
    return Refusal{id, std::move(error)};
}

} // namespace

// The text before the id must be well formed: {"id":7,"cmd": gives 7 although it is cut short,
// while an error ahead of the id gives nothing.
std::optional<std::uint64_t> peek_id(std::string_view text) {
    IdPeeker peeker;
    try {
        // The last argument turns off the check for text after the JSON value. The result is not
        // needed, since finding the id also stops the parse with false.
        json::sax_parse(text.begin(), text.end(), &peeker, json::input_format_t::json, false);
    } catch (...) {
        return std::nullopt;
    }
    return peeker.id;
}

// The checks run from the outside in, and the first that fails decides the error text.
std::expected<Invoke, Refusal> parse_message(std::string_view text) {
    // A text of exactly 1048576 bytes still passes; one byte more is refused before a document is
    // built from it.
    if (text.size() > max_message_bytes)
        return std::unexpected(refusal(
            peek_id(text), "Message too large: " + std::to_string(text.size()) +
                               " bytes (the limit is " + std::to_string(max_message_bytes) + ")"));
    // With exceptions turned off, bad JSON yields a discarded value, which the next check catches.
    json message = json::parse(text.begin(), text.end(), nullptr, false);
    if (message.is_discarded())
        return std::unexpected(refusal(peek_id(text), "Malformed message: not valid JSON"));
    if (!message.is_object())
        return std::unexpected(refusal(std::nullopt, "Malformed message: not a JSON object"));

    // Read ahead of the other fields so that their refusals can carry it. A missing or unusable id
    // is refused only after the kind has been checked.
    const auto id_field = message.find("id");
    std::optional<std::uint64_t> id;
    if (id_field != message.end() && id_field->is_number_unsigned())
        id = id_field->get<std::uint64_t>();

    const auto kind = message.find("kind");
    if (kind == message.end() || !kind->is_string())
        return std::unexpected(refusal(id, "Malformed message: \"kind\" must be a string"));
    if (*kind != "invoke")
        return std::unexpected(
            refusal(id, "Unknown message kind: " + kind->get_ref<const std::string&>()));
    if (!id)
        return std::unexpected(
            refusal(std::nullopt, "Malformed message: \"id\" must be a non-negative integer"));

    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string())
        return std::unexpected(refusal(id, "Malformed message: \"cmd\" must be a string"));

    // Absent and null "args" both leave this empty object in place, so a command is handed an
    // object in every case.
    Invoke invoke{*id, cmd->get<std::string>(), json::object()};
    const auto args = message.find("args");
    if (args != message.end() && !args->is_null()) {
        if (!args->is_object())
            return std::unexpected(refusal(id, "Malformed message: \"args\" must be an object"));
        invoke.args = std::move(*args);
    }
    return invoke;
}

std::string to_json_text(const ordered_json& value) {
    // The indent of -1 keeps the text on one line.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string reply_ok(std::uint64_t id, const ordered_json& value) {
    ordered_json message = {{"kind", "reply"}, {"id", id}, {"ok", true}, {"value", value}};
    return to_json_text(message);
}

std::string reply_error(std::uint64_t id, std::string_view error) {
    ordered_json message = {
        {"kind", "reply"}, {"id", id}, {"ok", false}, {"error", std::string(error)}};
    return to_json_text(message);
}

// The index is written as the caller gives it; nothing here counts or sorts messages.
std::string channel_message(std::uint64_t channel, std::uint64_t index,
                            const ordered_json& message) {
    ordered_json envelope = {
        {"kind", "channel"}, {"channel", channel}, {"index", index}, {"message", message}};
    return to_json_text(envelope);
}

std::string event_message(std::string_view event, const ordered_json& payload) {
    ordered_json message = {{"kind", "event"}, {"event", std::string(event)}, {"payload", payload}};
    return to_json_text(message);
}

// Gives "receiver&&receiver(message);". The text goes in unquoted, so it must be complete JSON, as
// the writers above produce. When the receiver is not there yet, the script does nothing and the
// message is not kept for later.
std::string page_script(std::string_view message_json) {
    // A JSON text is a valid script expression; the receiver may not exist while a document
    // is still loading.
    std::string script(page_receiver);
    script += "&&";
    script += page_receiver;
    script += '(';
    script += message_json;
    script += ");";
    return script;
}

} // namespace clipsqueeze::shell
