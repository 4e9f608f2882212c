// Outputs that reach the input through links: each is refused before ffmpeg runs, and the input
// stays byte for byte as it was. POSIX only (symbolic and hard links).
#include "engine/job/compress_job.hpp"
#include "engine/output/output_target.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::run_job;

namespace fs = std::filesystem;

// An input that can't be opened reads as an empty string, so a lost input also fails the
// comparison with its old text.
std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A refusal is the error run_job returns, not a message on the sink, so each case checks both
// channels as well as the input's bytes.
TEST(SameFile, EveryRouteToTheInputIsRefused) {
    clipsqueeze::testing::TempDir dir;
    const fs::path videos = dir.path() / "videos";
    fs::create_directory(videos);
    const fs::path input = videos / "holiday.mov";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the links are made and the job reads it.
    std::ofstream(input, std::ios::binary) << "the original video";
    fs::create_symlink(input, dir.path() / "link.mp4");
    // A hard link has no target to resolve: its path stays different from the input's however it
    // is normalised, so this case needs a comparison of the files themselves and not of their
    // names.
    fs::create_hard_link(input, dir.path() / "hard.mp4");
    fs::create_directory_symlink(videos, dir.path() / "linked-folder");
    const std::string folder = platform::path_to_utf8_lossy(videos);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"symbolic link", platform::path_to_utf8_lossy(dir.path() / "link.mp4")},
        {"hard link", platform::path_to_utf8_lossy(dir.path() / "hard.mp4")},
        {"symbolic link to the folder",
         platform::path_to_utf8_lossy(dir.path() / "linked-folder") + "/holiday.mov"},
        {"./ spelling", folder + "/./holiday.mov"},
        {"// spelling", folder + "//holiday.mov"},
        {"exact path", platform::path_to_utf8_lossy(input)},
    };
    for (const auto& [name, output] : cases) {
        SCOPED_TRACE(name);
        // Were this script ever started, it would end as a success with "ruined" written, so a
        // missed refusal shows in the input's contents. A new fake for each case keeps one case's
        // recorded arguments out of the next.
        clipsqueeze::testing::FakeFfmpeg fake("write-text ruined\nout progress=end\\n\nexit 0\n");
        CompressProcess state;
        clipsqueeze::testing::MessageLog log;
        const JobRequest r{.input_path = platform::path_to_utf8_lossy(input),
                           .output_path = output,
                           .goal = QualityGoal{65},
                           .resolution = "original",
                           .preset = "veryfast",
                           .duration_secs = 10.0};
        const auto result = run_job(fake.app(), state, log.sink(), r);
        // Asserted, not expected, because error() may be read only when the result holds no value.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "The output is the same file as the input; choose another name");
        EXPECT_EQ(read(input), "the original video");
        EXPECT_EQ(log.size(), 0u);
        EXPECT_FALSE(fake.has_file("fake_args.txt"));
    }
    // Not the same file: a copy, and a new name beside the input.
    EXPECT_FALSE(same_file(input, videos / "holiday_compressed.mp4"));
    // The copy has the same bytes as the input but is a file of its own: identity counts, not
    // content. The name checked just before it doesn't exist yet, and that must not count as the
    // same file either.
    fs::copy_file(input, videos / "copy.mov");
    EXPECT_FALSE(same_file(input, videos / "copy.mov"));
}

TEST(ReplacingAnOutput, ThroughASymbolicLinkTheLinkedFileIsReplacedAndTheLinkStays) {
    clipsqueeze::testing::TempDir dir;
    const fs::path input = dir.path() / "in.mov";
    std::ofstream(input, std::ios::binary) << "input";
    fs::create_directory(dir.path() / "store");
    const fs::path real = dir.path() / "store" / "result.mp4";
    std::ofstream(real, std::ios::binary) << "old result";
    // Mode 0640 is unlike the 0644 that a plainly created file gets under the common umask 022, so
    // finding it again at the end shows that the old file's mode was carried over.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir.path() / "result.mp4";
    fs::create_symlink(real, link);

    clipsqueeze::testing::FakeFfmpeg fake(
        clipsqueeze::testing::finishing("write-text new result\nout progress=end\\n\nexit 0\n"));
    CompressProcess state;
    clipsqueeze::testing::MessageLog log;
    const JobRequest r{.input_path = platform::path_to_utf8_lossy(input),
                       .output_path = platform::path_to_utf8_lossy(link),
                       .goal = QualityGoal{65},
                       .resolution = "original",
                       .preset = "veryfast"};
    ASSERT_TRUE(run_job(fake.app(), state, log.sink(), r).has_value());
    // A returned value doesn't tell how the job ended; the last message does.
    EXPECT_EQ(log.messages().back().status, JobStatus::done);
    // is_symlink looks at the link itself without following it, so it would be false had the new
    // file been put in the link's place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new result");
    // The mask keeps the nine read, write and execute bits and leaves the set-id and sticky bits
    // out of the comparison.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

} // namespace
} // namespace clipsqueeze::engine
