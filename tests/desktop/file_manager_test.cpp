/*
 * Runs show_in_file_manager against a private session bus on which a StubService plays the file
 * manager, or nobody does. The service is asked first, through ShowItems; if that fails, the
 * file's parent folder goes to the FolderOpener, here one that records the URI. An error comes
 * back when both ways fail, or at once when a path is not absolute.
 */
#include "desktop/file_manager_dbus.hpp"
#include "private_bus.hpp"
#include "support/shared_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace clipsqueeze::desktop {
namespace {

using ::testing::HasSubstr;

std::string file_manager_xml() {
    return clipsqueeze::testing::shared_fixture_text("file_manager1.xml");
}

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before connecting, so that a bus that did not start is reported with its own
        // cause.
        ASSERT_EQ(m_bus.error(), "") << "these tests need a private session bus";
        m_client = m_bus.connect();
        ASSERT_NE(m_client, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when there may be no
        // connection to release.
        if (m_client != nullptr)
            g_object_unref(m_client);
    }

    // The stand-in for the desktop's default handler: records the folder it was asked to open.
    FolderOpener recording_opener(std::expected<void, std::string> outcome = {}) {
        // The outcome is copied into the opener, but the fixture is held by pointer, so an opener
        // must not outlive its test.
        return [this, outcome](const std::string& uri) {
            m_opened_folders.push_back(uri);
            return outcome;
        };
    }

    // Must stay above m_bus, which takes its path when built; being destroyed in reverse order,
    // the folder also outlasts the bus.
    clipsqueeze::testing::TempDir m_temp;
    clipsqueeze::testing::PrivateBus m_bus{m_temp.path()};
    GDBusConnection* m_client = nullptr;
    std::vector<std::string> m_opened_folders;
};

TEST_F(FileManagerTest, AsksTheFileManagerOnTheBusToShowTheFile) {
    clipsqueeze::testing::StubService file_manager(
        m_bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", file_manager_xml(),
        [](const std::string&, GVariant*) { return g_variant_new("()"); });
    ASSERT_EQ(file_manager.error(), "");

    const auto shown = show_in_file_manager(m_client, {"/home/sam/Vidéos/日本 clip_compressed.mp4"},
                                            recording_opener());
    ASSERT_TRUE(shown) << shown.error();
    const auto calls = file_manager.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "ShowItems");
    // Paths travel as percent-encoded UTF-8 file URIs with the slashes kept: "é" becomes %C3%A9
    // and a space %20. The empty string is ShowItems' second argument, the startup id.
    EXPECT_EQ(calls[0].args,
              "(['file:///home/sam/Vid%C3%A9os/%E6%97%A5%E6%9C%AC%20clip_compressed.mp4'], '')");
    EXPECT_TRUE(m_opened_folders.empty());
}

TEST_F(FileManagerTest, SeveralFilesAreShownInOneCall) {
    clipsqueeze::testing::StubService file_manager(
        m_bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", file_manager_xml(),
        [](const std::string&, GVariant*) { return g_variant_new("()"); });
    ASSERT_EQ(file_manager.error(), "");

    const auto shown = show_in_file_manager(
        m_client, {"/srv/out/a_compressed.mp4", "/srv/out/b_compressed (2).mp4"},
        recording_opener());
    ASSERT_TRUE(shown) << shown.error();
    const auto calls = file_manager.calls();
    ASSERT_EQ(calls.size(), 1u);
    // Both files go in one array, in the order given; the space is encoded while the parentheses
    // stay as they are.
    EXPECT_EQ(calls[0].args, "(['file:///srv/out/a_compressed.mp4', "
                             "'file:///srv/out/b_compressed%20(2).mp4'], '')");
    // An empty list is an error even with a willing file manager on the bus.
    EXPECT_FALSE(show_in_file_manager(m_client, {}, recording_opener()));
}

TEST_F(FileManagerTest, OpensTheFolderWhenNoFileManagerIsOnTheBus) {
    const auto shown = show_in_file_manager(m_client, {"/srv/out/a b.mp4"}, recording_opener());
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(m_opened_folders, std::vector<std::string>{"file:///srv/out"});
}

TEST_F(FileManagerTest, OpensTheFolderWhenTheFileManagerRefuses) {
    // The handler returns null where the other tests return an empty tuple, so the call arrives
    // but gets no successful answer.
    clipsqueeze::testing::StubService file_manager(
        m_bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", file_manager_xml(),
        [](const std::string&, GVariant*) { return static_cast<GVariant*>(nullptr); });
    ASSERT_EQ(file_manager.error(), "");
    const auto shown = show_in_file_manager(m_client, {"/srv/out/a.mp4"}, recording_opener());
    ASSERT_TRUE(shown) << shown.error();
    // Shows that the fallback came after a real attempt, and that the attempt was not repeated.
    EXPECT_EQ(file_manager.calls().size(), 1u);
    EXPECT_EQ(m_opened_folders, std::vector<std::string>{"file:///srv/out"});
}

TEST_F(FileManagerTest, ReportsBothCausesWhenNothingCouldBeOpened) {
    // A null connection is accepted input: the bus is skipped, the folder is still tried, and "no
    // session bus" becomes the first cause.
    const auto without_bus = show_in_file_manager(nullptr, {"/srv/out/a.mp4"},
                                                  recording_opener(std::unexpected("no handler")));
    ASSERT_FALSE(without_bus);
    EXPECT_EQ(without_bus.error(),
              "no file manager (no session bus) and the folder could not be opened (no handler)");
    const auto with_bus = show_in_file_manager(m_client, {"/srv/out/a.mp4"},
                                               recording_opener(std::unexpected("no handler")));
    ASSERT_FALSE(with_bus);
    // With a bus the first cause is not pinned word for word, only that it names the service.
    EXPECT_THAT(with_bus.error(), HasSubstr("org.freedesktop.FileManager1"));
    EXPECT_THAT(with_bus.error(), HasSubstr("(no handler)"));
}

TEST_F(FileManagerTest, RefusesARelativePathBeforeAskingAnyone) {
    // The opener would succeed here, so the error can only come from the check on the path.
    const auto shown = show_in_file_manager(m_client, {"out/a.mp4"}, recording_opener());
    ASSERT_FALSE(shown);
    EXPECT_THAT(shown.error(), HasSubstr("not an absolute path"));
    EXPECT_TRUE(m_opened_folders.empty());
}

} // namespace
} // namespace clipsqueeze::desktop
