// Takes a command's named arguments out of the page's JSON object, with the bridge's refusal
// text (naming the key and the command) when one is missing or of the wrong JSON type.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::app {

class CommandArgs {
public:
    CommandArgs(std::string_view command, const nlohmann::json& args);

    std::expected<std::string, std::string> text(std::string_view key) const;
    // A JSON integer from 0 to 4294967295; fractions and negatives are refused.
    std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    // A JSON integer from 0 to 18446744073709551615 (a size in bytes).
    std::expected<std::uint64_t, std::string> u64(std::string_view key) const;
    // Any JSON number, integer or fractional.
    std::expected<double, std::string> number(std::string_view key) const;
    // A JSON array of strings (empty allowed); the first item that is not a string refuses it.
    std::expected<std::vector<std::string>, std::string> text_list(std::string_view key) const;
    // A JSON object, as it is (its keys are the command's to read).
    std::expected<nlohmann::json, std::string> object(std::string_view key) const;
    // The page's {"channel": N}: the channel's id.
    std::expected<std::uint64_t, std::string> channel(std::string_view key) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    std::string refusal(std::string_view key, std::string_view why) const;

    std::string m_command;
    const nlohmann::json& m_args;
};

} // namespace clipsqueeze::app
