/*
 * Reads named arguments one at a time: each reader looks its key up, checks the JSON type and
 * returns either the value or a refusal text. Readers change nothing, so they may be called in any
 * order; a caller that stops at the first failure thereby decides which bad key gets named.
 */
#include "app/command_args.hpp"

#include <limits>
#include <optional>

namespace clipsqueeze::app {

namespace {

// JSON integers only: 5.0 is a float and stays refused, like a negative number.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
    // The JSON parser stores a whole number without a minus sign as unsigned, so a parsed 7
    // returns here. The signed branch below serves values built in C++ from an int, and lets -1
    // fall through to the refusal.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

} // namespace

// The command's name is copied but the arguments are held by reference, so the JSON object must
// outlive this reader.
CommandArgs::CommandArgs(std::string_view command, const nlohmann::json& args)
    : m_command(command), m_args(args) {}

// The pointer leads into the caller's JSON and is null when the key is absent. Arguments that are
// not an object count as having no keys. A key that is present with the value null is found, so it
// is refused for its type, not as missing.
const nlohmann::json* CommandArgs::find(std::string_view key) const {
    if (!m_args.is_object())
        return nullptr;
    const auto it = m_args.find(key);
    return it == m_args.end() ? nullptr : &*it;
}

std::string CommandArgs::refusal(std::string_view key, std::string_view why) const {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += m_command;
    text += "`: ";
    text += why;
    return text;
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::unexpected(refusal(key, "missing required key"));
    if (!value->is_string())
        return std::unexpected(refusal(key, "expected a string"));
    return value->get<std::string>();
}

std::expected<std::uint32_t, std::string> CommandArgs::u32(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::unexpected(refusal(key, "missing required key"));
    const auto whole = non_negative_integer(*value);
    // The range is checked before narrowing: 4294967296 would otherwise be cast to 0 and accepted.
    if (!whole || *whole > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(refusal(key, "expected an integer from 0 to 4294967295"));
    }
    return static_cast<std::uint32_t>(*whole);
}

std::expected<std::uint64_t, std::string> CommandArgs::u64(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::unexpected(refusal(key, "missing required key"));
    const auto whole = non_negative_integer(*value);
    if (!whole)
        return std::unexpected(refusal(key, "expected an integer from 0 to 18446744073709551615"));
    return *whole;
}

// Returns a copy, so the result stays usable after the page's arguments are gone.
std::expected<nlohmann::json, std::string> CommandArgs::object(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::unexpected(refusal(key, "missing required key"));
    if (!value->is_object())
        return std::unexpected(refusal(key, "expected an object"));
    return *value;
}

// Integers are converted too, so 5 gives 5.0; beyond 2^53 a whole number may be rounded, as
// 9007199254740993 is to 9007199254740992.
std::expected<double, std::string> CommandArgs::number(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::unexpected(refusal(key, "missing required key"));
    if (!value->is_number())
        return std::unexpected(refusal(key, "expected a number"));
    return value->get<double>();
}

std::expected<std::vector<std::string>, std::string>
CommandArgs::text_list(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::unexpected(refusal(key, "missing required key"));
    if (!value->is_array())
        return std::unexpected(refusal(key, "expected an array of strings"));
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const nlohmann::json& item : *value) {
        // One wrong item discards the strings gathered so far; a partial list is never returned.
        if (!item.is_string())
            return std::unexpected(refusal(key, "expected an array of strings"));
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// An object {"channel": 7} gives 7. A bare number, an object without the inner key and an inner
// value of -1 all end in the same refusal, which names the outer key.
std::expected<std::uint64_t, std::string> CommandArgs::channel(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::unexpected(refusal(key, "missing required key"));
    if (value->is_object()) {
        const auto id = value->find("channel");
        if (id != value->end()) {
            if (const auto whole = non_negative_integer(*id))
                return *whole;
        }
    }
    return std::unexpected(refusal(key, "expected a channel"));
}

} // namespace clipsqueeze::app
