// The fixtures in tests/fixtures, which the page's tests and the test services read too: one table
// of cases for a rule both sides implement, so that a change on one side only fails a test.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace clipsqueeze::testing {

// The file's bytes; throws when it is missing.
inline std::string shared_fixture_text(std::string_view name) {
    const std::filesystem::path path = std::filesystem::path(CLIPSQUEEZE_SHARED_FIXTURES) / name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parsed with its keys in file order; throws when the file is missing or not JSON.
inline nlohmann::ordered_json shared_fixture(std::string_view name) {
    return nlohmann::ordered_json::parse(shared_fixture_text(name));
}

} // namespace clipsqueeze::testing
