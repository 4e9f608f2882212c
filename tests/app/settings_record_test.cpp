/*
 * Checks the settings record as text and JSON, with no disk involved. A table of file texts goes
 * through parse_settings, then records go out through settings_text and are read back, out to the
 * page through settings_json, and through with_known_keys, which joins a page's record to a stored
 * one. A default-constructed StoredSettings stands for nothing set, so an expected `{}` means that
 * each value was absent or dropped.
 */
#include "app/settings_record.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::app {
namespace {

using nlohmann::ordered_json;

// Gives the six known keys values that the parser accepts. The "every key" row spells out the same
// values as JSON, so a change here has to be made there too.
StoredSettings all_set() {
    StoredSettings settings;
    settings.mode = "size";
    settings.quality = 40;
    settings.target_mb = 9.5;
    settings.resolution = "720";
    settings.look = "good";
    settings.queue_folder = "/home/me/Videos/small";
    return settings;
}

// What a file's text comes to: the settings kept, and how many lines say what was dropped.
struct FileCase {
    const char* name;
    const char* text;
    StoredSettings expected;
    // A text that is no JSON object counts once as a whole; otherwise each rejected key counts
    // once.
    std::size_t problems;
};

TEST(SettingsRecord, BrokenAndMissingFilesComeToTheirDefaultsKeyByKey) {
    StoredSettings quality_only;
    quality_only.quality = 40;
    StoredSettings mode_and_folder;
    mode_and_folder.mode = "look";
    mode_and_folder.queue_folder = "/srv/out";
    StoredSettings newer;
    newer.resolution = "480";
    // Neither key is a known one, so both are expected in `others`, the nested object included,
    // and without a problem line.
    newer.others = ordered_json::parse(R"({"keep_sound": false, "frame_rate": {"cap": 30}})");
    StoredSettings look_only;
    look_only.mode = "look";
    StoredSettings last_duplicate;
    last_duplicate.quality = 90;

    // Text that does not parse loses everything: `{"mode": "size", "quality": 4` gives up even its
    // complete mode, for one problem. Text that parses is judged key by key: quality 40 survives
    // beside a bad mode, a numeric resolution and a size of -10, for three problems.
    const FileCase cases[] = {
        {"empty", "", {}, 0},
        {"only white space", " \n\t\r\n", {}, 0},
        {"an empty object", "{}", {}, 0},
        {"every key", R"({"mode": "size", "quality": 40, "target_mb": 9.5, "resolution": "720",
                          "look": "good", "queue_folder": "/home/me/Videos/small"})",
         all_set(), 0},
        {"nulls are defaults", R"({"mode": null, "quality": 40, "target_mb": null})", quality_only,
         0},
        {"cut off halfway", R"({"mode": "size", "quality": 4)", {}, 1},
        {"not JSON", "mode=size\nquality=40\n", {}, 1},
        {"an array", R"([{"quality": 40}])", {}, 1},
        {"a string", R"("quality")", {}, 1},
        {"invalid UTF-8", "{\"queue_folder\": \"/srv/\xff\"}", {}, 1},
        {"a good key beside broken ones",
         R"({"quality": 40, "mode": "fast", "resolution": 720, "target_mb": -10})", quality_only,
         3},
        {"quality outside the slider", R"({"quality": 150})", {}, 1},
        {"quality below the slider", R"({"quality": 0})", {}, 1},
        {"quality between the slider's steps", R"({"quality": 63})", {}, 1},
        {"quality as a fraction", R"({"quality": 40.5})", {}, 1},
        {"quality as text", R"({"quality": "40"})", {}, 1},
        {"quality negative", R"({"quality": -5})", {}, 1},
        {"quality huge", R"({"quality": 18446744073709551615})", {}, 1},
        {"a negative size", R"({"target_mb": -1})", {}, 1},
        {"a size of zero", R"({"target_mb": 0})", {}, 1},
        {"a size as text", R"({"target_mb": "10"})", {}, 1},
        {"a size past any disk", R"({"target_mb": 1e300})", {}, 1},
        {"an unknown mode", R"({"mode": "Quality"})", {}, 1},
        {"an unknown resolution", R"({"resolution": "1440"})", {}, 1},
        {"a resolution as a filter expression", R"({"resolution": "ih/2"})", {}, 1},
        {"an unknown look", R"({"look": "perfect"})", {}, 1},
        {"a relative folder", R"({"mode": "look", "queue_folder": "out", "look": true})", look_only,
         2},
        {"an empty folder", R"({"queue_folder": ""})", {}, 1},
        {"a good mode and folder", R"({"mode": "look", "queue_folder": "/srv/out"})",
         mode_and_folder, 0},
        {"a newer program's keys are kept",
         R"({"keep_sound": false, "resolution": "480", "frame_rate": {"cap": 30}})", newer, 0},
        {"the last of two keys counts", R"({"quality": 10, "quality": 90})", last_duplicate, 0},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadSettings read = parse_settings(c.text);
        EXPECT_EQ(read.settings, c.expected);
        // The count tells a dropped value from an absent one: `{"quality": 150}` and `{}` both
        // come to the defaults, but only the first has a problem to report.
        EXPECT_EQ(read.problems.size(), c.problems);
    }
}

TEST(SettingsRecord, EachProblemNamesItsKeyAndValue) {
    const ReadSettings read = parse_settings(R"({"quality": 150, "mode": "fast"})");
    // Fatal, because the lines below index the list.
    ASSERT_EQ(read.problems.size(), 2u);
    // Problems are expected in the order of the text, quality before mode, although settings_text
    // writes mode first.
    EXPECT_EQ(read.problems[0], "\"quality\": 150 is not a quality from 5 to 100 in steps of 5");
    EXPECT_EQ(read.problems[1], "\"mode\": \"fast\" is not \"quality\", \"size\" or \"look\"");
}

TEST(SettingsRecord, WrittenAndReadAgainIsTheSame) {
    StoredSettings settings = all_set();
    // A two-byte UTF-8 letter and double quotes: the path survives only if the quotes are escaped
    // and the bytes are left whole.
    settings.queue_folder = "/home/me/Vid\xC3\xA9os \"small\"";
    // Deliberately not in alphabetical order, so a writer that sorted its keys would fail the key
    // list below.
    settings.others = ordered_json::parse(R"({"zoom": 2, "keep_sound": false})");
    const ReadSettings read = parse_settings(settings_text(settings));
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(read.settings, settings);
    // The others keep their order, after the known keys.
    std::vector<std::string> keys;
    // Has to be ordered_json: nlohmann's plain json sorts object keys and would hide the order
    // written.
    const ordered_json file = ordered_json::parse(settings_text(settings));
    for (const auto& [key, value] : file.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "quality", "target_mb", "resolution", "look",
                                              "queue_folder", "zoom", "keep_sound"}));
}

TEST(SettingsRecord, UnsetKeysAreLeftOutOfTheFileAndNullForThePage) {
    StoredSettings settings;
    settings.resolution = "720";
    settings.others = ordered_json::parse(R"({"keep_sound": false})");
    EXPECT_EQ(settings_text(settings),
              "{\n  \"resolution\": \"720\",\n  \"keep_sound\": false\n}\n");
    // The page gets all six known keys, null where unset, and is not sent `keep_sound`; the file
    // text above does the opposite on both counts.
    EXPECT_EQ(settings_json(settings).dump(),
              R"({"mode":null,"quality":null,"target_mb":null,"resolution":"720","look":null,)"
              R"("queue_folder":null})");
}

TEST(SettingsRecord, ThePageReplacesTheKnownKeysAndTheFileKeepsTheOthers) {
    StoredSettings stored = all_set();
    stored.others = ordered_json::parse(R"({"keep_sound": false})");
    StoredSettings from_page;
    from_page.quality = 80;
    // A page must not be able to put unknown keys in the file, so this one has to vanish from the
    // result.
    from_page.others = ordered_json::parse(R"({"injected": 1})");
    const StoredSettings written = with_known_keys(from_page, stored);
    // The known keys are replaced as a set, not merged: quality goes from 40 to 80, and the stored
    // mode, size, resolution, look and folder become unset because the page left them so.
    StoredSettings expected;
    expected.quality = 80;
    expected.others = stored.others;
    EXPECT_EQ(written, expected);
}

} // namespace
} // namespace clipsqueeze::app
