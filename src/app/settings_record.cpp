/*
 * Turns settings between the file's text, the JSON the page sends or gets, and the record in
 * memory. Reading goes key by key: a known key is checked and stored, or reported and left at its
 * default, and an unknown key is kept as it came. Writing has two shapes: every known key, null
 * when unset, for the page, and only the set keys plus the unknown ones for the file. In this way
 * a save keeps what a newer program wrote.
 */
#include "app/settings_record.hpp"

#include "engine/sample/look_levels.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace clipsqueeze::app {

namespace {

using json = nlohmann::ordered_json;
using ordered_json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 3> modes = {"quality", "size", "look"};
// The heights the settings card offers (ui/src/resolutions.ts).
constexpr std::array<std::string_view, 5> resolutions = {"original", "1080", "720", "480", "360"};
// A name added here needs a branch of its own in problem, whose last case takes whatever key is
// left as queue_folder. It also needs a line in settings_json, or it would be read but never
// written.
constexpr std::array<std::string_view, 6> known_keys = {"mode",       "quality", "target_mb",
                                                        "resolution", "look",    "queue_folder"};

bool is_one_of(std::string_view value, const auto& names) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

// One line whatever the value, as it ends up in a log line or an error text. Bytes that are not
// UTF-8 are replaced, where dump would otherwise throw. A value of 200 bytes comes back as 63: the
// first 60 and three dots.
std::string shown(const json& value) {
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    constexpr std::size_t longest = 60;
    if (text.size() > longest)
        text = text.substr(0, longest) + "...";
    return text;
}

// Why a key's value is not one this program takes; empty when it is.
std::string problem(std::string_view key, const json& value, StoredSettings& into) {
    // In this and the following cases the record is changed only once the value has passed, so a
    // refused key keeps its default. The message completes a sentence begun by read_settings:
    // "mode": "fast" is not "quality", ...
    if (key == "mode") {
        if (value.is_string() && is_one_of(value.get_ref<const std::string&>(), modes)) {
            into.mode = value.get<std::string>();
            return {};
        }
        return "not \"quality\", \"size\" or \"look\"";
    }
    if (key == "quality") {
        // True only for a number written as an integer: 50.0 is refused even though it equals 50.
        // The limits are constants, but the message spells them out, so a change to them must
        // reach the text too.
        if (value.is_number_integer()) {
            const auto quality = value.get<std::int64_t>();
            if (quality >= quality_min && quality <= quality_max && quality % quality_step == 0) {
                into.quality = static_cast<std::uint32_t>(quality);
                return {};
            }
        }
        return "not a quality from 5 to 100 in steps of 5";
    }
    if (key == "target_mb") {
        if (value.is_number()) {
            const double megabytes = value.get<double>();
            // The page's own target sizes go up to a few gigabytes; 1 PB is no size anyone sends.
            if (std::isfinite(megabytes) && megabytes > 0 && megabytes <= 1e9) {
                into.target_mb = megabytes;
                return {};
            }
        }
        return "not a size in MB above 0";
    }
    if (key == "resolution") {
        if (value.is_string() && is_one_of(value.get_ref<const std::string&>(), resolutions)) {
            into.resolution = value.get<std::string>();
            return {};
        }
        return "not one of the offered resolutions";
    }
    if (key == "look") {
        // The engine's own list decides, so a look it does not know is reported here and never
        // reaches a job through the settings.
        if (value.is_string() && engine::find_look_level(value.get_ref<const std::string&>())) {
            into.look = value.get<std::string>();
            return {};
        }
        return "not one of the looks";
    }
    // queue_folder
    if (value.is_string() && !value.get_ref<const std::string&>().empty() &&
        platform::path_from_utf8(value.get_ref<const std::string&>()).is_absolute()) {
        // Only the form of the path is checked; the folder need not exist. A relative path is
        // refused, since its meaning would change with the directory the program runs in.
        into.queue_folder = value.get<std::string>();
        return {};
    }
    return "not an absolute folder path";
}

} // namespace

ReadSettings read_settings(const json& object) {
    ReadSettings read;
    if (!object.is_object()) {
        read.problems.push_back("the settings are not a JSON object: " + shown(object));
        return read;
    }
    for (const auto& [key, value] : object.items()) {
        if (!is_one_of(key, known_keys)) {
            // Not a problem but something to keep: settings_text writes it back. This comes before
            // the null test, so an unknown key keeps even a null.
            read.settings.others[key] = value;
            continue;
        }
        // A null is a key left at its default, as the page sends an unset one.
        if (value.is_null())
            continue;
        // Reading goes on after a broken key, so that every problem is collected and the sound
        // keys still count.
        if (const std::string why = problem(key, value, read.settings); !why.empty())
            read.problems.push_back("\"" + key + "\": " + shown(value) + " is " + why);
    }
    return read;
}

ReadSettings parse_settings(std::string_view text) {
    // Blank or empty text counts as no settings, without a problem; the parser would call it
    // invalid.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }))
        return {};
    // Duplicate keys: the last one counts, as in every JSON reader the user may have used.
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded())
        return ReadSettings{{}, {"the settings are not valid JSON"}};
    return read_settings(object);
}

ordered_json settings_json(const StoredSettings& settings) {
    const auto or_null = [](const auto& value) {
        return value ? ordered_json(*value) : ordered_json(nullptr);
    };
    ordered_json json = ordered_json::object();
    json["mode"] = or_null(settings.mode);
    json["quality"] = or_null(settings.quality);
    json["target_mb"] = or_null(settings.target_mb);
    json["resolution"] = or_null(settings.resolution);
    json["look"] = or_null(settings.look);
    json["queue_folder"] = or_null(settings.queue_folder);
    return json;
}

std::string settings_text(const StoredSettings& settings) {
    ordered_json file = ordered_json::object();
    const ordered_json known = settings_json(settings);
    // An unset key is left out of the file, so it stays at the default of whichever program reads
    // it next.
    for (const auto& [key, value] : known.items())
        if (!value.is_null())
            file[key] = value;
    // These cannot overwrite a key written above, because read_settings puts only names outside
    // known_keys here.
    for (const auto& [key, value] : settings.others.items())
        file[key] = value;
    return file.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

StoredSettings with_known_keys(StoredSettings from_page, const StoredSettings& stored) {
    // Whatever unknown keys the page's record carries are dropped: only the file's own are written
    // back.
    from_page.others = stored.others;
    return from_page;
}

} // namespace clipsqueeze::app
