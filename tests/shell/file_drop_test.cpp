/*
 * Checks the message that tells the page what was dropped on the window: how many items, the local
 * path if there is exactly one, and whether that path is a folder. The folder test is passed in as
 * a function, so the payload cases need no real files, and a second test runs the real one against
 * a temporary directory.
 */
#include "shell/file_drop.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace clipsqueeze::shell {
namespace {

using nlohmann::ordered_json;

TEST(FileDropPayload, NamesTheOneLocalFileAndWhetherItIsAFolder) {
    // Says yes to a name ending in .mp4, which shows that the answer comes from this function and
    // not from the extension.
    const auto folders = [](const std::string& path) { return path == "/v/clips.mp4"; };
    struct Case {
        std::vector<std::string> uris;
        const char* payload;
    };
    // Percent escapes are decoded as UTF-8 bytes, so %E6%97%A5 becomes 日. The count covers
    // whatever was dropped, even when path is null. A file URI may name no host or localhost;
    // another host yields no path.
    const Case cases[] = {
        {{"file:///v/%E6%97%A5%E6%9C%AC%20CLIP.MOV"},
         R"({"count":1,"path":"/v/日本 CLIP.MOV","folder":false})"},
        {{"file:///v/clips.mp4"}, R"({"count":1,"path":"/v/clips.mp4","folder":true})"},
        {{"file:///v/a.mp4", "file:///v/b.mp4"}, R"({"count":2,"path":null,"folder":false})"},
        {{}, R"({"count":0,"path":null,"folder":false})"},
        // A link from a browser is no local file: it gets no path, so nothing fetches it.
        {{"https://example.com/a.mp4"}, R"({"count":1,"path":null,"folder":false})"},
        {{"file://elsewhere/v/a.mp4"}, R"({"count":1,"path":null,"folder":false})"},
        {{"file://localhost/v/a.mp4"}, R"({"count":1,"path":"/v/a.mp4","folder":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // Comparing dumped text makes key order count, and parsing the expected text first evens
        // out its spacing.
        EXPECT_EQ(file_drop_payload(c.uris, folders).dump(), ordered_json::parse(c.payload).dump());
    }
}

TEST(FileDropPayload, AsksTheFileSystemWhatIsAFolder) {
    clipsqueeze::testing::TempDir temp;
    std::filesystem::create_directory(temp.path() / "clips.mp4");
    EXPECT_TRUE(is_folder((temp.path() / "clips.mp4").string()));
    // A path that does not exist is simply not a folder; the call returns false and does not
    // throw.
    EXPECT_FALSE(is_folder((temp.path() / "missing.mp4").string()));
}

} // namespace
} // namespace clipsqueeze::shell
