// What only POSIX can hold still: a size job between its two passes.
#include "engine/job/job_messages.hpp"
#include "engine/job/size_job.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace clipsqueeze::engine {
namespace {

// True once some child of this process has ended and waits to be reaped: the runner reaps only
// when its reader asks, so a child that ended stays this way.
bool a_child_has_ended() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// A cancel that lands after the analysis ended well and before the encode started: no ffmpeg runs
// to be stopped, so the job says it was cancelled, not that ffmpeg failed.
TEST(CompressToSize, ACancelBetweenThePassesSaysSoAndStartsNoEncode) {
    clipsqueeze::testing::FakeFfmpeg fake(
        "err   Duration: 00:01:00.00, start: 0.000000, bitrate: 9000 kb/s\\n\n"
        "err   Stream #0:0(und): Video: h264 (High), yuv420p, 640x360, 25 fps\\n\n"
        "only-with -pass\n"
        "out out_time_us=30000000\\nspeed=3x\\nprogress=continue\\n\n"
        "out progress=end\\n\n"
        "close-out\n"
        "exit 0\n");
    const std::filesystem::path input = fake.dir() / "in.mov";
    std::ofstream(input, std::ios::binary).put('v');
    std::filesystem::resize_file(input, 50'000'000);
    const std::filesystem::path output = fake.dir() / "in_compressed.mp4";
    const JobRequest request{.input_path = platform::path_to_utf8_lossy(input),
                             .output_path = platform::path_to_utf8_lossy(output),
                             .goal = TargetSizeGoal{10'000'000},
                             .resolution = "original",
                             .preset = "veryfast",
                             .duration_secs = 60.0};
    const clipsqueeze::testing::TempDir scratch;
    CompressProcess state;
    clipsqueeze::testing::MessageLog log;
    const ProgressSink sink = log.sink();
    std::optional<std::expected<void, std::string>> cancelled;
    // The analysis's one progress message arrives on the job's thread while its reader waits:
    // the analysis ends meanwhile, well, and the cancel comes after that.
    const ProgressSink cancelling = [&](const CompressProgress& message) {
        if (!cancelled) {
            clipsqueeze::testing::wait_until(a_child_has_ended);
            cancelled = cancel_compress(state);
        }
        return sink(message);
    };
    const auto result = compress_to_size(fake.app(), state.open_job(), cancelling, request,
                                         std::get<TargetSizeGoal>(request.goal), scratch.path());
    ASSERT_TRUE(result.has_value()) << result.error();

    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->has_value());
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].pass, 1u);
    EXPECT_EQ(messages[1].status, JobStatus::error);
    EXPECT_EQ(messages[1].error, cancelled_between_passes_text);
    EXPECT_EQ(messages[1].error_detail, "Cancelled; nothing was saved");
    // The probe and the analysis ran; the encode never did, and wrote nothing.
    std::ifstream runs(fake.dir() / "fake_runs.txt");
    std::size_t count = 0;
    for (std::string line; std::getline(runs, line);)
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

} // namespace
} // namespace clipsqueeze::engine
