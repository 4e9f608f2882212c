// The settings file on a real disk: where it is, what a broken one comes to, a write cut off
// before its rename, two writers at once, and the keeper's writes.
#include "app/settings_file.hpp"
#include "app/settings_keeper.hpp"
#include "platform/files.hpp"
#include "support/temp_dir.hpp"

#include <atomic>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace clipsqueeze::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

StoredSettings at_quality(std::uint32_t quality) {
    StoredSettings settings;
    settings.quality = quality;
    settings.resolution = "720";
    return settings;
}

class SettingsFileTest : public ::testing::Test {
protected:
    AppContext app() const {
        return AppContext{
            .executable_dir = {},
            .log_dir = [dir = m_temp.path()] { return dir / "logs"; },
            .config_dir = [dir = m_temp.path()] { return dir / "config" / "app"; },
        };
    }
    fs::path folder() const { return m_temp.path() / "config" / "app"; }
    fs::path file() const { return folder() / "settings.json"; }
    std::string log() const { return read_file(m_temp.path() / "logs" / "debug.log"); }
    // The names in the settings folder but the file's own: what writes left behind.
    std::vector<std::string> others_in_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().filename() != "settings.json")
                names.push_back(entry.path().filename().string());
        return names;
    }

    testing::TempDir m_temp;
};

TEST_F(SettingsFileTest, IsSettingsJsonInTheSettingsFolder) {
    const auto path = settings_path(app());
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, file());
    const AppContext without{.executable_dir = {}, .log_dir = {}};
    EXPECT_FALSE(settings_path(without).has_value());
}

// Whatever is at the file's place, loading gives what can be kept and says the rest in the log.
TEST_F(SettingsFileTest, AMissingEmptyUnreadableOrBrokenFileIsTheDefaultsAndALogLine) {
    struct Case {
        const char* name;
        std::function<void()> make;
        StoredSettings expected;
        const char* logged;
    };
    const Case cases[] = {
        {"no folder", [] {}, {}, "none at "},
        {"no file", [this] { fs::create_directories(folder()); }, {}, "none at "},
        {"empty", [this] { write_file(file(), ""); }, {}, "holds none; the defaults are used"},
        {"a folder in its place",
         [this] { fs::create_directories(file()); },
         {},
         "cannot be read (not a regular file); the defaults are used"},
        {"cut off",
         [this] { write_file(file(), R"({"quality": 40, "resol)"); },
         {},
         "the settings are not valid JSON; its default is used"},
        {"one key broken",
         [this] { write_file(file(), R"({"quality": 400, "resolution": "720"})"); },
         [] {
             StoredSettings kept;
             kept.resolution = "720";
             return kept;
         }(),
         "\"quality\": 400 is not a quality from 5 to 100 in steps of 5; its default is used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_temp.path() / "config");
        fs::remove_all(m_temp.path() / "logs");
        c.make();
        EXPECT_EQ(load_settings(app()), c.expected);
        EXPECT_THAT(log(), HasSubstr("[settings] "));
        EXPECT_THAT(log(), HasSubstr(c.logged));
    }
}

TEST_F(SettingsFileTest, ASaveIsReadBackAndKeepsANewerProgramsKeys) {
    fs::create_directories(folder());
    write_file(file(), R"({"quality": 20, "keep_sound": false, "mode": "fast"})");
    ASSERT_TRUE(save_settings(app(), at_quality(40)).has_value());
    StoredSettings expected = at_quality(40);
    expected.others = nlohmann::ordered_json::parse(R"({"keep_sound": false})");
    EXPECT_EQ(load_settings(app()), expected);
    EXPECT_TRUE(others_in_folder().empty()) << others_in_folder().front();
    ASSERT_TRUE(remove_settings(app()).has_value());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(remove_settings(app()).has_value()) << "removing no file is no failure";
}

// A program that dies while writing has only written aside: the file is the old one, whole, and
// the next write puts its own in place.
TEST_F(SettingsFileTest, AWriteCutOffBeforeItsRenameLeavesTheOldFileWhole) {
    ASSERT_TRUE(save_settings(app(), at_quality(40)).has_value());
    const std::string old_text = read_file(file());
    const std::string new_text = settings_text(at_quality(90));

    const auto aside = write_aside(file(), new_text.substr(0, new_text.size() / 2));
    ASSERT_TRUE(aside.has_value()) << aside.error();
    EXPECT_EQ(read_file(*aside), new_text.substr(0, new_text.size() / 2));
    // The crash: no rename.
    EXPECT_EQ(read_file(file()), old_text);
    EXPECT_EQ(load_settings(app()), at_quality(40));

    // A whole one aside is not seen either until it is put in place.
    const auto whole = write_aside(file(), new_text);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_NE(*whole, *aside) << "each write has a name of its own";
    EXPECT_EQ(load_settings(app()), at_quality(40));
    ASSERT_TRUE(put_in_place(*whole, file()).has_value());
    EXPECT_EQ(load_settings(app()), at_quality(90));
    EXPECT_FALSE(fs::exists(*whole));
}

// Two programs saving at once (here threads, each with its own writes), and a third reading
// meanwhile: every read is a whole file of one of theirs, and the file ends as the last rename.
TEST_F(SettingsFileTest, TwoWritersAtOnceNeverLeaveATornFile) {
    ASSERT_TRUE(save_settings(app(), at_quality(5)).has_value());
    constexpr int writes = 60;
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};
    std::mutex why_mutex;
    std::string why;
    std::atomic<int> reads{0};
    std::atomic<int> unopened{0};
    std::thread reader([&] {
        while (writing) {
            // Read as the program reads it. Windows may refuse the open while a rename replaces
            // the file: that is no torn file.
            const auto text = platform::read_whole_file(file());
            if (!text) {
                ++unopened;
                continue;
            }
            const ReadSettings read = parse_settings(*text);
            if (!read.problems.empty() || !read.settings.quality)
                ++torn;
            ++reads;
        }
    });
    std::vector<std::thread> writers;
    for (std::uint32_t writer = 0; writer < 2; ++writer) {
        writers.emplace_back([&, writer] {
            for (int i = 0; i < writes; ++i)
                if (const auto saved = save_settings(app(), at_quality(writer == 0 ? 10 : 95));
                    !saved) {
                    const std::lock_guard lock(why_mutex);
                    ++failed;
                    why = saved.error();
                }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    writing = false;
    reader.join();
    EXPECT_EQ(failed, 0) << why;
    EXPECT_EQ(torn, 0) << "of " << reads << " reads (" << unopened << " refused)";
    EXPECT_GT(reads, 0);
    const auto last = load_settings(app()).quality;
    EXPECT_TRUE(last == 10u || last == 95u);
    EXPECT_TRUE(others_in_folder().empty()) << others_in_folder().front();
}

TEST_F(SettingsFileTest, TheKeeperWritesTheNewestOfaBurstAndWhatWaitsWhenItGoes) {
    {
        SettingsKeeper keeper(app(), std::chrono::hours(1));
        for (std::uint32_t quality = 5; quality <= 60; quality += 5)
            keeper.offer(at_quality(quality));
        // Not yet written: an hour's quiet is wanted; a reloaded page still gets the newest.
        EXPECT_FALSE(fs::exists(file()));
        EXPECT_EQ(keeper.load(), at_quality(60));
        keeper.flush();
        EXPECT_EQ(load_settings(app()), at_quality(60));
        keeper.offer(at_quality(70));
    }
    EXPECT_EQ(load_settings(app()), at_quality(70)) << "written as the keeper went";
}

TEST_F(SettingsFileTest, TheKeepersResetRemovesTheFileAndDropsWhatWaited) {
    ASSERT_TRUE(save_settings(app(), at_quality(40)).has_value());
    SettingsKeeper keeper(app(), std::chrono::hours(1));
    EXPECT_EQ(keeper.load(), at_quality(40));
    keeper.offer(at_quality(80));
    keeper.reset();
    keeper.flush();
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(keeper.load(), StoredSettings{});
    keeper.offer(at_quality(25));
    keeper.flush();
    EXPECT_EQ(load_settings(app()), at_quality(25));
}

TEST_F(SettingsFileTest, AFolderThatCannotBeMadeIsALogLineNotACrash) {
    write_file(m_temp.path() / "config", "a file where the folder would go");
    {
        SettingsKeeper keeper(app(), std::chrono::milliseconds(0));
        keeper.offer(at_quality(40));
        keeper.flush();
    }
    EXPECT_THAT(log(), HasSubstr("[settings] not kept: cannot make the settings folder: "));
    EXPECT_EQ(load_settings(app()), StoredSettings{});
}

} // namespace
} // namespace clipsqueeze::app
