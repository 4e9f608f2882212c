// compress_to_size with Debian's real ffmpeg, on noise clips it generates (noise, because a
// clean test picture compresses far below any target and would not show how close it gets).
#include "engine/job/job_registry.hpp"
#include "engine/job/size_job.hpp"
#include "engine/job/size_plan.hpp"
#include "engine/job/two_pass.hpp"
#include "engine_test_support.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::describe;
using clipsqueeze::testing::run_job;

using clipsqueeze::testing::MessageLog;
using clipsqueeze::testing::TempDir;

constexpr std::uint64_t MB = bytes_per_megabyte;
const std::filesystem::path system_ffmpeg = "/usr/bin/ffmpeg";
const std::filesystem::path system_ffprobe = "/usr/bin/ffprobe";

struct Clip {
    std::string name;
    std::string size;
    int rate;
    int seconds;
    int grain = 40;     // the noise filter's strength; 0 for none
    int source_qp = 12; // the source's own quality: the higher, the smaller the file
};

const Clip five_seconds{"noise_5s_320x180.mp4", "320x180", 25, 5};
const Clip one_minute{"noise_60s_320x180.mp4", "320x180", 25, 60};
const Clip ten_minutes{"noise_600s_160x90.mp4", "160x90", 10, 600};
// Grain all over a 720p picture, the clip whose targets came out up to twice too large before
// both passes had a ceiling (78 MB: a source at quantiser 30 keeps enough of its grain).
const Clip grainy_720p{"noise_10s_1280x720.mp4", "1280x720", 30, 10, 40, 30};
// The same picture without grain, as an ordinary recording compresses.
const Clip clean_720p{"clean_10s_1280x720.mp4", "1280x720", 30, 10, 0, 12};

// The clips are kept in the build tree: every case runs as its own process, and the ten-minute
// one is worth making once. Made under a temporary name and renamed, so parallel cases never
// read half a clip.
std::filesystem::path clip_path(const Clip& clip) {
    const std::filesystem::path folder = CLIPSQUEEZE_SIZE_CLIPS;
    const auto target = folder / clip.name;
    if (std::filesystem::exists(target))
        return target;
    std::filesystem::create_directories(folder);
    const auto partial = folder / (std::to_string(::getpid()) + "-" + clip.name);
    const std::string seconds = std::to_string(clip.seconds);
    const std::string grain =
        clip.grain > 0 ? ",noise=alls=" + std::to_string(clip.grain) + ":allf=t+u" : "";
    const std::vector<std::string> args{"-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc2=size=" + clip.size +
                                            ":rate=" + std::to_string(clip.rate) +
                                            ":duration=" + seconds + grain,
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "anoisesrc=c=pink:r=48000:a=0.5:d=" + seconds,
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        "ultrafast",
                                        "-qp",
                                        std::to_string(clip.source_qp),
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-c:a",
                                        "aac",
                                        "-b:a",
                                        "256k",
                                        "-shortest",
                                        partial.string()};
    const auto made = run_collected(EncoderCommand{system_ffmpeg, args});
    EXPECT_TRUE(made.has_value());
    EXPECT_EQ(made->exit_code, 0) << made->stderr_bytes;
    std::filesystem::rename(partial, target);
    return target;
}

// The system's ffmpeg, its encodes run by x264 as a 15-core machine runs them (22 frames at
// once) on any machine: how far x264's rate control misses depends on that count, and the
// grainy clip's misses showed at 22 but not at the 3 of a 2-core machine.
void place_ffmpeg(const std::filesystem::path& folder) {
    const auto script = folder / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "case \" $* \" in *\" -pass \"*) encode=1 ;; esac\n"
                             "for arg do\n"
                             "  shift\n"
                             "  set -- \"$@\" \"$arg\"\n"
                             "  if [ -n \"$encode\" ] && [ \"$previous\" = -i ]; then\n"
                             "    set -- \"$@\" -threads 22\n"
                             "  fi\n"
                             "  previous=$arg\n"
                             "done\n"
                             "exec "
                          << system_ffmpeg.string() << " \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

// The top-level boxes of an MP4 file, in order.
std::vector<std::string> top_level_boxes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> boxes;
    std::uint64_t at = 0;
    const std::uint64_t end = std::filesystem::file_size(file);
    // A box header takes at least 8 bytes, a 4-byte size and a 4-byte type, so fewer bytes than
    // that at the end can't be a box.
    while (at + 8 <= end) {
        std::array<unsigned char, 16> head{};
        in.seekg(static_cast<std::streamoff>(at));
        // Sixteen bytes cover the long form of the header as well. The read can come up short only
        // when fewer than 16 bytes are left; the missing bytes then stay zero, and the next step
        // of at least 8 bytes ends the loop, so the failed stream isn't read again.
        in.read(reinterpret_cast<char*>(head.data()), 16);
        // The size is big-endian and counts the header: bytes 00 00 00 20 give 32, and the next
        // box starts 32 bytes further on.
        std::uint64_t size = (std::uint64_t{head[0]} << 24) | (std::uint64_t{head[1]} << 16) |
                             (std::uint64_t{head[2]} << 8) | head[3];
        // A size of 1 is a marker: the real size is the 64-bit big-endian number that follows the
        // type.
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | head[static_cast<std::size_t>(i)];
        }
        // The type is four characters with no terminating null, so the length is given.
        boxes.emplace_back(reinterpret_cast<const char*>(head.data() + 4), 4);
        // Size 0 means that the box runs to the end of the file, and 2 to 7 are not valid sizes.
        // Such a box is still listed, but without this break a size of 0 would repeat the same
        // position for ever.
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

// ffprobe prints one codec name a line in stream order, so comparing the whole text checks the
// codecs, their order and that there are no further streams. A failed run gives an empty string,
// which can't match.
std::string codecs_of(const std::filesystem::path& file) {
    const auto out = run_collected(EncoderCommand{
        system_ffprobe,
        {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file.string()}});
    EXPECT_TRUE(out.has_value());
    return out ? out->stdout_bytes : "";
}

struct SizeCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    std::string label;
    const Clip* clip;
    // Either "original" or the wanted height in pixels as text.
    std::string resolution;
    std::uint64_t target;
};

// GoogleTest finds this overload by argument type and prints the label where it would otherwise
// dump the struct's raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.label;
}

class RealSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RealSize, FitsTheTargetClosely) {
    const SizeCase& c = GetParam();
    const auto input = clip_path(*c.clip);
    ASSERT_GT(std::filesystem::file_size(input), c.target);
    TempDir work;
    place_ffmpeg(work.path());
    const TempDir scratch;
    JobRequest request;
    request.input_path = input.string();
    request.output_path = (work.path() / "out.mp4").string();
    request.goal = TargetSizeGoal{c.target};
    request.resolution = c.resolution;
    request.preset = "veryfast";
    request.duration_secs = c.clip->seconds;
    CompressProcess state;
    MessageLog log;
    const auto result = run_job(clipsqueeze::testing::app_in(work.path()), state, log.sink(),
                                request, scratch.path());
    ASSERT_TRUE(result.has_value()) << result.error();

    const auto messages = log.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().status, JobStatus::done) << describe(messages.back());
    // One bar: each pass stays in its own part, and the bar never goes back but when the encode
    // runs once more and fills the encode's part again. (ffmpeg's first reports of a pass can
    // stand one frame before its start; the pass is then at its start.)
    double last_progress = 0.0;
    std::uint32_t last_pass = 1;
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        SCOPED_TRACE(describe(messages[i]));
        ASSERT_EQ(messages[i].status, JobStatus::compressing);
        const std::uint32_t pass = messages[i].pass.value_or(0);
        const double progress = messages[i].progress;
        EXPECT_GE(pass, last_pass);
        EXPECT_GE(progress, pass == 1 ? 0.0 : analysis_share);
        EXPECT_LE(progress, pass == 1 ? analysis_share : 1.0);
        if (!(pass == 3 && last_pass == 2)) {
            EXPECT_GE(progress, last_progress);
        }
        last_pass = pass;
        last_progress = progress;
    }
    EXPECT_GE(last_pass, 2u);

    const auto size = std::filesystem::file_size(request.output_path);
    RecordProperty("output_bytes", std::to_string(size));
    RecordProperty("target_bytes", std::to_string(c.target));
    std::cout << c.label << ": " << size << " of " << c.target << " bytes ("
              << 100.0 * static_cast<double>(size) / static_cast<double>(c.target) << " %), "
              << (last_pass == 3 ? "encoded twice" : "encoded once") << "\n";
    EXPECT_LE(size, c.target);
    EXPECT_GE(static_cast<double>(size), 0.9 * static_cast<double>(c.target));
    EXPECT_EQ(codecs_of(request.output_path), "h264\naac\n");
    const auto boxes = top_level_boxes(request.output_path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, RealSize,
    ::testing::Values(SizeCase{"five_seconds_original_1MB", &five_seconds, "original", 1 * MB},
                      SizeCase{"five_seconds_120p_2MB", &five_seconds, "120", 2 * MB},
                      SizeCase{"one_minute_original_tight_2MB", &one_minute, "original", 2 * MB},
                      SizeCase{"one_minute_120p_5MB", &one_minute, "120", 5 * MB},
                      SizeCase{"ten_minutes_original_tight_12MB", &ten_minutes, "original",
                               12 * MB},
                      SizeCase{"ten_minutes_original_25MB", &ten_minutes, "original", 25 * MB},
                      SizeCase{"grainy_720p_floor_1MB", &grainy_720p, "original", 1 * MB},
                      SizeCase{"grainy_720p_2MB", &grainy_720p, "original", 2 * MB},
                      SizeCase{"grainy_720p_3_5MB", &grainy_720p, "original", 7 * MB / 2},
                      SizeCase{"grainy_720p_5MB", &grainy_720p, "original", 5 * MB},
                      SizeCase{"clean_720p_2MB", &clean_720p, "original", 2 * MB},
                      SizeCase{"clean_720p_5MB", &clean_720p, "original", 5 * MB}),
    [](const auto& info) { return info.param.label; });

// Cancel in either pass: the job ends with the cancel's error and leaves no pass log.
TEST(RealSizeCancel, InEitherPassLeavesNoPassLog) {
    const auto input = clip_path(one_minute);
    for (const std::uint32_t pass : {1u, 2u}) {
        SCOPED_TRACE(pass);
        TempDir work;
        std::filesystem::create_symlink(system_ffmpeg, work.path() / "ffmpeg");
        const TempDir scratch;
        JobRequest request;
        request.input_path = input.string();
        request.output_path = (work.path() / "out.mp4").string();
        request.goal = TargetSizeGoal{4 * MB};
        request.resolution = "original";
        request.preset = "veryfast";
        request.duration_secs = one_minute.seconds;
        CompressProcess state;
        MessageLog log;
        // The job blocks its thread until it ends, so it runs on another one while this one
        // cancels. launch::async matters: a deferred call would not start before get(), and the
        // wait below would see no message.
        auto running = std::async(std::launch::async, [&] {
            return run_job(clipsqueeze::testing::app_in(work.path()), state, log.sink(), request,
                           scratch.path());
        });
        // Waits for a report of the wanted pass, so the cancel hits a pass known to have started.
        clipsqueeze::testing::wait_until([&] {
            const auto messages = log.messages();
            return !messages.empty() && messages.back().pass.value_or(0u) == pass;
        });
        // Shows that there were pass logs to remove, without which the same check after the cancel
        // would prove nothing.
        EXPECT_FALSE(std::filesystem::is_empty(scratch.path()));
        ASSERT_TRUE(cancel_compress(state).has_value());
        // A cancelled job still returns a value; its failure is told by the last message.
        ASSERT_TRUE(running.get().has_value());
        EXPECT_EQ(log.messages().back().error, "ffmpeg exited with code 1");
        EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    }
}

} // namespace
} // namespace clipsqueeze::engine
