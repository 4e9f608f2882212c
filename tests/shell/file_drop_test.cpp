/*
 * Checks the message built from the addresses of dropped items, and the question whether a path is
 * a folder. file_drop_payload takes that question as a function, so the first test needs no disk,
 * while the second asks the real file system.
 */
#include "shell/file_drop.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace clipsqueeze::shell {
namespace {

using nlohmann::ordered_json;

TEST(FileDropPayload, NamesTheOneLocalFileWhetherItIsAFolderAndEveryLocalItem) {
    // The folder is named like a video, so the answer has to come from this function and not from
    // the extension.
    const auto folders = [](const std::string& path) { return path == "/v/clips.mp4"; };
    struct Case {
        std::vector<std::string> uris;
        const char* payload;
    };
    // The count includes every item, but path is set only when a single local one was dropped.
    // Three items with one link give count 3, two paths and a null path. A file address may name
    // no host or localhost; another host is not local.
    const Case cases[] = {
        {{"file:///v/%E6%97%A5%E6%9C%AC%20CLIP.MOV"},
         R"({"count":1,"path":"/v/日本 CLIP.MOV","folder":false,"paths":["/v/日本 CLIP.MOV"]})"},
        {{"file:///v/clips.mp4"},
         R"({"count":1,"path":"/v/clips.mp4","folder":true,"paths":["/v/clips.mp4"]})"},
        {{"file:///v/a.mp4", "file:///v/b.mp4"},
         R"({"count":2,"path":null,"folder":false,"paths":["/v/a.mp4","/v/b.mp4"]})"},
        {{}, R"({"count":0,"path":null,"folder":false,"paths":[]})"},
        // A link from a browser is no local file: it gets no path, so nothing fetches it.
        {{"https://example.com/a.mp4"}, R"({"count":1,"path":null,"folder":false,"paths":[]})"},
        {{"file://elsewhere/v/a.mp4"}, R"({"count":1,"path":null,"folder":false,"paths":[]})"},
        // Of several items, the local ones are listed for the queue; the link is left out.
        {{"file:///v/a%20b", "https://example.com/c.mp4", "file:///v/d.MKV"},
         R"({"count":3,"path":null,"folder":false,"paths":["/v/a b","/v/d.MKV"]})"},
        {{"file://localhost/v/a.mp4"},
         R"({"count":1,"path":"/v/a.mp4","folder":false,"paths":["/v/a.mp4"]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // Compared as text, so the order of the keys counts too.
        EXPECT_EQ(file_drop_payload(c.uris, folders).dump(), ordered_json::parse(c.payload).dump());
    }
}

TEST(FileDropPayload, AsksTheFileSystemWhatIsAFolder) {
    clipsqueeze::testing::TempDir temp;
    std::filesystem::create_directory(temp.path() / "clips.mp4");
    EXPECT_TRUE(is_folder((temp.path() / "clips.mp4").string()));
    // A path that does not exist is simply no folder, not an error.
    EXPECT_FALSE(is_folder((temp.path() / "missing.mp4").string()));
}

} // namespace
} // namespace clipsqueeze::shell
