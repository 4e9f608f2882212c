// The tone-map tables in the cache folder, made by Debian's ffmpeg: a table is used for what it
// holds, anything else under its name is made again, nothing is read or removed through a link,
// and only the cache's own files are ever removed.
#include "engine/job/checked_table.hpp"
#include "engine/job/tone_map_cache.hpp"
#include "engine/job/tone_map_table.hpp"
#include "engine_test_support.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

namespace fs = std::filesystem;
using clipsqueeze::testing::TempDir;

const fs::path system_ffmpeg = "/usr/bin/ffmpeg";

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every name in `folder` with its content (a link as "-> target").
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        all[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                       : read(entry.path());
    }
    return all;
}

void age(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(2));
}

// The application with Debian's ffmpeg beside it and its cache folder at `cache`.
struct Cached {
    TempDir dir;
    AppContext app = clipsqueeze::testing::app_in(dir.path());
    fs::path cache = dir.path() / "cache";
    fs::path table = cache / table_file_name(HdrTransfer::hlg);

    Cached() {
        fs::create_symlink(system_ffmpeg, dir.path() / "ffmpeg");
        app.cache_dir = [cache = cache]() -> std::expected<fs::path, std::string> { return cache; };
    }
};

// One table made by ffmpeg, as every test's reference.
const std::string& clean_table() {
    static const std::string table = [] {
        Cached cached;
        const auto made = tone_map_table(cached.app, HdrTransfer::hlg);
        return made ? read(*made) : std::string();
    }();
    return table;
}

// Red and blue swapped on every line of the table, its digest line kept: the right size, the
// wrong colours.
std::string swapped(std::string table) {
    for (std::size_t line = table.find("\n0x") + 1; line < table.size(); line += 36)
        std::swap_ranges(table.begin() + static_cast<long>(line),
                         table.begin() + static_cast<long>(line) + 11,
                         table.begin() + static_cast<long>(line) + 24);
    return table;
}

TEST(ToneMapCache, WhatIsNotTheTableWrittenIsMadeAgain) {
    const std::string& clean = clean_table();
    ASSERT_EQ(clean.size(), checked_table_bytes());
    ASSERT_TRUE(is_checked_table(clean));
    ASSERT_TRUE(clean.starts_with("# clipsqueeze table digest "));
    ASSERT_NE(swapped(clean), clean);

    struct Case {
        const char* name;
        // Puts the bad table in place; `outside` is a folder of the user's beside the cache.
        std::function<void(const fs::path& table, const fs::path& outside)> damage;
        bool replaced = true; // else there is no table, and what was there stays
    };
    const std::vector<Case> cases = {
        {"its values with two channels swapped",
         [&](const fs::path& table, const fs::path&) { write(table, swapped(clean)); }},
        {"zeros of the right size",
         [&](const fs::path& table, const fs::path&) {
             write(table, std::string(clean.size(), '\0'));
         }},
        {"cut short", [&](const fs::path& table,
                          const fs::path&) { write(table, clean.substr(0, clean.size() / 2)); }},
        {"the table without its digest line, as an older program wrote it",
         [&](const fs::path& table, const fs::path&) {
             write(table, clean.substr(clean.find('\n') + 1));
         }},
        {"a link to a file of the user's of that size",
         [&](const fs::path& table, const fs::path& outside) {
             write(outside / "mine.cube", std::string(clean.size(), 'u'));
             fs::create_symlink(outside / "mine.cube", table);
         }},
        // Even a whole table is not read through a link: what it points to may change.
        {"a link to a whole table of the user's",
         [&](const fs::path& table, const fs::path& outside) {
             write(outside / "mine.cube", clean);
             fs::create_symlink(outside / "mine.cube", table);
         }},
        {"a folder of that name",
         [&](const fs::path& table, const fs::path&) { fs::create_directory(table); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cached cached;
        const fs::path outside = cached.dir.path() / "user";
        fs::create_directories(cached.cache);
        fs::create_directories(outside);
        c.damage(cached.table, outside);
        const auto users_before = contents(outside);

        const auto made = tone_map_table(cached.app, HdrTransfer::hlg);
        EXPECT_EQ(contents(outside), users_before);
        if (!c.replaced) {
            EXPECT_FALSE(made.has_value());
            EXPECT_TRUE(fs::is_directory(cached.table));
            continue;
        }
        ASSERT_TRUE(made.has_value()) << made.error();
        EXPECT_EQ(*made, cached.table);
        EXPECT_FALSE(fs::is_symlink(cached.table));
        EXPECT_TRUE(read(cached.table) == clean);
        EXPECT_EQ(contents(cached.cache).size(), 1u);
    }
}

// A table is made once and kept as it is while it stays whole.
TEST(ToneMapCache, MadeOnceAndKept) {
    Cached cached;
    cached.app.cache_dir = {};
    EXPECT_EQ(tone_map_table(cached.app, HdrTransfer::hlg).error(), "no cache folder");
    cached.app.cache_dir = [cache = cached.cache]() -> std::expected<fs::path, std::string> {
        return cache;
    };
    const auto made = tone_map_table(cached.app, HdrTransfer::hlg);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(*made, cached.table);
    EXPECT_TRUE(is_checked_table(read(*made)));

    const auto written = fs::last_write_time(*made);
    fs::last_write_time(*made, written - std::chrono::hours(2));
    ASSERT_EQ(tone_map_table(cached.app, HdrTransfer::hlg), made);
    EXPECT_EQ(fs::last_write_time(*made), written - std::chrono::hours(2));
}

// Making a table removes this cache's own older tables and a killed making's leftovers, and
// nothing else, however alike its name.
TEST(ToneMapCache, RemovesOnlyWhatItWrote) {
    const std::string& clean = clean_table();
    ASSERT_FALSE(clean.empty());
    Cached cached;
    const fs::path outside = cached.dir.path() / "user";
    fs::create_directories(cached.cache);
    fs::create_directories(outside);
    const fs::path& cache = cached.cache;
    // Ours: removed.
    const std::vector<std::string> ours = {
        "tone-map-hlg-0123456789abcdef.cube",           // an older chain's table
        ".tone-map-hlg-0123456789abcdef.0badf00d.cube", // a killed making's text
        ".tone-map-pq-fedcba9876543210.12345678.rgb48", // and its samples
    };
    write(cache / ours[0], clean);
    write(cache / ours[1], "half a table");
    write(cache / ours[2], "samples");
    age(cache / ours[1]);
    age(cache / ours[2]);
    // The user's, or another transfer's: kept.
    const std::map<std::string, std::string> kept = {
        {"tone-map-hlg-notes.cube", "my notes"},
        {"tone-map-hlg-0123456789abcdee.cube", std::string(clean.size(), 'u')},
        {"tone-map-hlg-0123456789abcdef.cube.bak", clean},
        {"tone-map-pq-0123456789abcdef.cube", clean},
        {".tone-map-mine", "a hidden file of the user's"},
        {".tone-map-hlg-0123456789abcdef.0badf00d.cube.txt", "x"},
        {".tone-map-hlg-0123456789abcdef.cube", "x"},
        {".tone-map-hlg-0123456789abcdef.0badf00d.rgb48", "a making still running"},
    };
    for (const auto& [name, bytes] : kept) {
        write(cache / name, bytes);
        if (name != ".tone-map-hlg-0123456789abcdef.0badf00d.rgb48")
            age(cache / name);
    }
    // A link with an older table's name, to a whole table of the user's: neither goes.
    write(outside / "mine.cube", clean);
    age(outside / "mine.cube");
    fs::create_symlink(outside / "mine.cube", cache / "tone-map-hlg-00000000000000aa.cube");
    fs::create_symlink(outside / "mine.cube",
                       cache / ".tone-map-hlg-0123456789abcdef.00000000.cube");

    const auto made = tone_map_table(cached.app, HdrTransfer::hlg);
    ASSERT_TRUE(made.has_value()) << made.error();

    auto expected = kept;
    expected[table_file_name(HdrTransfer::hlg)] = clean;
    expected["tone-map-hlg-00000000000000aa.cube"] = "-> " + (outside / "mine.cube").string();
    expected[".tone-map-hlg-0123456789abcdef.00000000.cube"] =
        "-> " + (outside / "mine.cube").string();
    EXPECT_EQ(contents(cache), expected);
    EXPECT_EQ(read(outside / "mine.cube"), clean);
}

// A cache folder that is a link is not used: nothing in the folder it points to is read,
// written or removed.
TEST(ToneMapCache, AFolderThatIsALinkIsNotUsed) {
    const std::string& clean = clean_table();
    ASSERT_FALSE(clean.empty());
    Cached cached;
    const fs::path outside = cached.dir.path() / "user";
    fs::create_directories(outside);
    // Even a whole table there is not taken: the folder is not the cache's.
    write(outside / table_file_name(HdrTransfer::hlg), clean);
    write(outside / "tone-map-hlg-0123456789abcdef.cube", clean);
    write(outside / ".tone-map-hlg-0123456789abcdef.0badf00d.cube", "x");
    for (const auto& entry : fs::directory_iterator(outside))
        age(entry.path());
    fs::create_symlink(outside, cached.cache);
    const auto before = contents(outside);

    EXPECT_EQ(tone_map_table(cached.app, HdrTransfer::hlg).error(), "the cache folder is a link");
    EXPECT_EQ(contents(outside), before);
}

} // namespace
} // namespace clipsqueeze::engine
