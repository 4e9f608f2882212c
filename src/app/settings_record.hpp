// The settings that stay between runs of the program, as one JSON object: the file's text and
// what the page reads and sends. Each key stands alone: a missing one is the page's default, a
// broken one (wrong type, out of range, unknown value) is dropped with a line that says why, and
// keys this program does not know (a newer program's) are kept as they were. Pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::app {

// The Quality slider's range and step (ui/src/settings-card.tsx).
inline constexpr std::uint32_t quality_min = 5;
inline constexpr std::uint32_t quality_max = 100;
inline constexpr std::uint32_t quality_step = 5;

// Each unset one is the page's own default.
struct StoredSettings {
    std::optional<std::string> mode;         // "quality", "size" or "look"
    std::optional<std::uint32_t> quality;    // on the Quality slider
    std::optional<double> target_mb;         // a target size in megabytes, above 0
    std::optional<std::string> resolution;   // "original" or one of the offered heights
    std::optional<std::string> look;         // a look level's id ("very_close")
    std::optional<std::string> queue_folder; // the queue's last output folder, absolute
    // The keys this program does not know, in their order, written back unchanged.
    nlohmann::ordered_json others = nlohmann::ordered_json::object();

    bool operator==(const StoredSettings&) const = default;
};

struct ReadSettings {
    StoredSettings settings;
    // One line per key that was dropped, or for a text that is no JSON object at all.
    std::vector<std::string> problems;
};

// The file's text: an empty one is no settings, and no problem either.
ReadSettings parse_settings(std::string_view text);
// The keys of an object as the page or the file gives them.
ReadSettings read_settings(const nlohmann::ordered_json& object);

// The file's text: the known keys that are set, then the others.
std::string settings_text(const StoredSettings& settings);
// As the page reads them: every known key, null where unset; never the others.
nlohmann::ordered_json settings_json(const StoredSettings& settings);
// What the page sends replaces the known keys; the others stay as the file had them.
StoredSettings with_known_keys(StoredSettings from_page, const StoredSettings& stored);

} // namespace clipsqueeze::app
