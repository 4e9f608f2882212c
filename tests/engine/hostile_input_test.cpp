// What reaches ffmpeg from a page that may be compromised and from files that may be odd: only
// local files, and a probe that always ends. Nothing here is specific to one platform.
#include "engine/job/compress_job.hpp"
#include "engine/report/probe.hpp"
#include "engine_test_support.hpp"
#include "job_registry_test_helper.hpp"
#include "platform/paths.hpp"

#include <chrono>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::run_job;

using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::MessageLog;
using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Texts a page could send as a path, none of them an absolute local one here.
std::vector<std::string> hostile_paths() {
    return {"http://127.0.0.1:9/x.mp4",
            "tcp://127.0.0.1:9/x.ts",
            "-",
            "pipe:0",
            "file:" +
                platform::path_to_utf8_lossy(std::filesystem::temp_directory_path() / "x.mp4"),
            "concat:a.mp4|b.mp4",
            "relative/x.mp4",
            "x.mp4",
            "",
            "\0/x.mp4"s};
}

TEST(ProbeVideo, RefusesWhatIsNotAnAbsoluteLocalPathBeforeAnythingStarts) {
    FakeFfmpeg fake("err   Duration: 00:00:05.00, start: 0\\n\nexit 1\n");
    for (const std::string& path : hostile_paths()) {
        SCOPED_TRACE(path);
        const auto info = probe_video(fake.app(), path);
        ASSERT_FALSE(info.has_value());
        EXPECT_THAT(info.error(), StartsWith("Invalid file path: "));
    }
    EXPECT_FALSE(fake.has_file("fake_args.txt")); // the tool never ran
}

TEST(ProbeVideo, RefusesAFolderBeforeAnythingStarts) {
    FakeFfmpeg fake("err   Duration: 00:00:05.00, start: 0\\n\nexit 1\n");
    const std::string folder = platform::path_to_utf8_lossy(fake.dir());
    const auto info = probe_video(fake.app(), folder);
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "Not a regular file: " + folder);
    EXPECT_FALSE(fake.has_file("fake_args.txt"));
}

TEST(ProbeVideo, AToolThatNeverEndsIsStoppedAtTheTimeLimit) {
    FakeFfmpeg fake("err   Duration: 00:00:05.00, start: 0\\n\ntouch started\nhang\n");
    const auto file = fake.dir() / "a.mp4";
    std::ofstream(file) << "v";
    // Time for the tool to start and mark it on a loaded machine; it hangs, so the limit ends it.
    const auto info =
        probe_video(fake.app(), platform::path_to_utf8_lossy(file), std::chrono::seconds(5));
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "ffmpeg did not finish reading the file within 5 seconds");
    EXPECT_TRUE(fake.has_file("started"));
}

TEST(ProbeVideo, ATimeLimitLeavesAToolThatEndsInTimeAlone) {
    FakeFfmpeg fake("err   Duration: 00:00:05.00, start: 0\\n\nexit 1\n");
    const auto file = fake.dir() / "a.mp4";
    std::ofstream(file) << "v";
    const auto info =
        probe_video(fake.app(), platform::path_to_utf8_lossy(file), std::chrono::minutes(5));
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_DOUBLE_EQ(info->duration_secs, 5.0);
}

TEST(RunCollected, TheTimeLimitKillsAndSaysSo) {
    FakeFfmpeg fake("err before\\n\nhang\n");
    // Long enough for the tool to start and write its line on a loaded machine (a process
    // start under Wine alone can take a second); the tool hangs, so the limit always ends it.
    const auto output = run_collected(fake.command(), std::chrono::seconds(5));
    ASSERT_TRUE(output.has_value());
    EXPECT_TRUE(output->timed_out);
    EXPECT_EQ(output->stderr_bytes, "before\n");
    EXPECT_EQ(output->exit_code, 1); // this runner's own kill
}

TEST(CompressVideo, RefusesWhatIsNotAnAbsoluteLocalPathBeforeAnythingStarts) {
    FakeFfmpeg fake("out progress=end\\n\nexit 0\n");
    const std::string good_in = platform::path_to_utf8_lossy(fake.dir() / "in.mp4");
    const std::string good_out = platform::path_to_utf8_lossy(fake.dir() / "out.mp4");
    CompressProcess state;
    MessageLog log;
    for (const std::string& path : hostile_paths()) {
        for (const bool as_input : {true, false}) {
            SCOPED_TRACE((as_input ? "input " : "output ") + path);
            const JobRequest request{.input_path = as_input ? path : good_in,
                                     .output_path = as_input ? good_out : path,
                                     .goal = QualityGoal{65},
                                     .resolution = "original",
                                     .preset = "veryfast",
                                     .duration_secs = 5.0};
            const auto result = run_job(fake.app(), state, log.sink(), request);
            ASSERT_FALSE(result.has_value());
            EXPECT_THAT(result.error(),
                        StartsWith(as_input ? "Invalid input path: " : "Invalid output path: "));
        }
    }
    EXPECT_FALSE(fake.has_file("fake_args.txt"));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_FALSE(holds_child(state));
}

} // namespace
} // namespace clipsqueeze::engine
