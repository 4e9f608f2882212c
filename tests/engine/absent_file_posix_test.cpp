// Why nothing is at a path, where a name is bytes: a name that is not UTF-8 reaches the page
// with U+FFFD in place of its bad bytes (from a drop or a folder's listing), and that text names
// no file; a file deleted since is gone. What the probe and the jobs say of each.
#include "engine/report/absent_file.hpp"
#include "engine/report/probe.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

namespace fs = std::filesystem;
using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::TempDir;

const std::string mark = "\xEF\xBF\xBD"; // U+FFFD as the page sends it

void make_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "a video";
}

TEST(WhyAbsent, TellsANameThatIsNotTextFromAFileThatIsGone) {
    struct Case {
        std::string name;
        std::vector<std::string> made; // names as bytes, under the folder
        std::string asked;             // the text the page sends, under the folder
        std::optional<std::string_view> expected;
    };
    const std::vector<Case> cases = {
        {"nothing there", {"other.mp4"}, "clip.mp4", file_gone},
        {"a Latin-1 name", {"caf\xE9.mp4"}, "caf" + mark + ".mp4", name_not_text},
        {"a character cut short", {"\xE6\x97.mp4"}, mark + ".mp4", name_not_text},
        // Two bad bytes may reach the page as two marks or as one.
        {"two bad bytes, two marks", {"a\xFF\xFE.mp4"}, "a" + mark + mark + ".mp4", name_not_text},
        {"two bad bytes, one mark", {"a\xFF\xFE.mp4"}, "a" + mark + ".mp4", name_not_text},
        {"a folder on the way", {"d\xFF/clip.mp4"}, "d" + mark + "/clip.mp4", name_not_text},
        {"a mark but no such name", {"other\xFF.mp4"}, "clip" + mark + ".mp4", file_gone},
        {"a mark in a name that is text and there",
         {"x" + mark + ".mp4"},
         "x" + mark + ".mp4",
         std::nullopt},
        {"a file that is there", {"clip.mp4"}, "clip.mp4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& name : c.made)
            make_file(dir.path() / name);
        const std::string asked = dir.path().string() + "/" + c.asked;
        EXPECT_EQ(why_absent(asked), c.expected);
        EXPECT_EQ(names_file_not_text(asked), c.expected == name_not_text);
    }
}

TEST(ProbeVideo, ANameThatIsNotTextIsSaidSoBeforeFfmpegRuns) {
    // What ffmpeg says of a path that names nothing.
    FakeFfmpeg fake("err file:nothing.mp4: No such file or directory\\n\nexit 1\n");
    make_file(fake.dir() / "caf\xE9.mp4");
    const auto info = probe_video(fake.app(), fake.dir().string() + "/caf" + mark + ".mp4");
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "The file name is not valid text");
    EXPECT_FALSE(fake.has_file("fake_args.txt"));
    // A path that names nothing keeps the text it always had.
    const auto missing = probe_video(fake.app(), fake.dir().string() + "/nothing.mp4");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Could not determine video duration");
}

TEST(ProbeOfAFileOnceSeen, SaysWhyNothingIsThereAndKeepsEveryOtherFailure) {
    // The probe finds no duration in whatever is there, as ffmpeg reports a file it cannot read.
    FakeFfmpeg fake("err nothing to read\\n\nexit 1\n");
    const std::string there = fake.dir().string() + "/there.mp4";
    make_file(there);
    make_file(fake.dir() / "caf\xE9.mp4");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fake.dir().string() + "/deleted.mp4", "The file is gone"},
        {fake.dir().string() + "/caf" + mark + ".mp4", "The file name is not valid text"},
        {there, "Could not determine video duration"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        const auto info = probe_file_once_seen(fake.app(), path);
        ASSERT_FALSE(info.has_value());
        EXPECT_EQ(info.error(), expected);
    }
}

} // namespace
} // namespace clipsqueeze::engine
