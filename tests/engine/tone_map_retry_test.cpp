// A quality job whose ffmpeg fails with the sampled table runs once more by the exact chain
// before it is called failed; against the scripted fake ffmpeg.
#include "engine/job/checked_table.hpp"
#include "engine/job/compress_job.hpp"
#include "engine/job/tone_map_table.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::MessageLog;

// What the job's look and the look at the finished file read: an HLG BT.2020 picture.
const std::string hlg_report =
    "err   Duration: 00:00:02.00, start: 0.000000, bitrate: 277 kb/s\\n\n"
    "err   Stream #0:0: Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67, "
    "progressive), 640x360 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 1k tbn\\n\n"
    "only-with -progress\n";

const std::string finishes = "write-text a finished video\nout progress=end\\n\nexit 0\n";

TEST(ToneMapRetry, FailedWithTheTableRunsOnceMoreByTheExactChain) {
    struct Case {
        const char* name;
        bool table_in_cache;
        std::string encode_script;
        JobStatus status;
        std::size_t encodes; // "lut3d" in the first when the cache has the table; none after
    };
    const std::vector<Case> cases = {
        {"fails only with the table", true,
         "err Invalid data found when processing input\\n\nexit-if-part 1 lut3d=\n" + finishes,
         JobStatus::done, 2},
        {"fails by either chain", true, "exit 1\n", JobStatus::error, 2},
        {"fails with no table to blame", false, "exit 1\n", JobStatus::error, 1},
        {"succeeds with the table", true, finishes, JobStatus::done, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFfmpeg fake(hlg_report + c.encode_script);
        AppContext app = fake.app();
        const std::filesystem::path cache = fake.dir() / "cache";
        const std::filesystem::path table = cache / table_file_name(HdrTransfer::hlg);
        if (c.table_in_cache) {
            app.cache_dir = [cache]() -> std::expected<std::filesystem::path, std::string> {
                return cache;
            };
            std::filesystem::create_directories(cache);
            // A table of black, whole and vouched for by its digest: the cache takes it.
            std::ofstream(table, std::ios::binary)
                << checked_table_text(*cube_text(std::string(table_entries * 6, '\0')));
        }
        std::ofstream(fake.dir() / "in.mkv", std::ios::binary) << "hlg";
        JobRequest request;
        request.input_path = platform::path_to_utf8_lossy(fake.dir() / "in.mkv");
        request.output_path = platform::path_to_utf8_lossy(fake.dir() / "out.mp4");
        request.resolution = "original";
        request.preset = "veryfast";
        request.duration_secs = 2.0;

        CompressProcess state;
        MessageLog log;
        std::vector<std::string> notes;
        const auto call =
            compress_video(app, state.open_job(), log.sink(), request, QualityGoal{65},
                           [&notes](const std::string& note) { notes.push_back(note); });
        ASSERT_TRUE(call.has_value()) << call.error();
        ASSERT_GT(log.size(), 0u);
        const CompressProgress last = log.messages().back();
        EXPECT_EQ(last.status, c.status) << clipsqueeze::testing::describe(last);
        if (c.status == JobStatus::error) {
            EXPECT_EQ(last.error, "ffmpeg exited with code 1");
        }

        std::vector<std::string> encodes;
        for (const std::string& run : fake.runs()) {
            if (run.find(" -progress ") != std::string::npos)
                encodes.push_back(run);
        }
        ASSERT_EQ(encodes.size(), c.encodes);
        ASSERT_EQ(notes.size(), c.encodes);
        const std::string table_text = platform::path_to_utf8_lossy(table);
        EXPECT_EQ(encodes.front().find("lut3d=") != std::string::npos, c.table_in_cache);
        if (c.encodes == 2) {
            EXPECT_EQ(encodes.back().find("lut3d="), std::string::npos);
            EXPECT_NE(encodes.back().find("tonemap=mobius"), std::string::npos);
            EXPECT_NE(notes.front().find("through the sampled table"), std::string::npos);
            EXPECT_NE(
                notes.back().find("by the exact chain (ffmpeg failed with the sampled table " +
                                  table_text + ")"),
                std::string::npos)
                << notes.back();
        }
        // The table is left as it was: it passed its checks, and a failure need not be its own.
        if (c.table_in_cache) {
            EXPECT_TRUE(std::filesystem::exists(table));
        }
    }
}

} // namespace
} // namespace clipsqueeze::engine
