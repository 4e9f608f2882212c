// What a job that did not finish leaves of its output, for every kind of job and every stage
// that can end it early: nothing at all beside the user's files, the file it was to replace as it
// was, and a detail line that says so. The scripted fake ffmpeg plays each ending.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/size_job.hpp"
#include "engine/sample/same_look_job.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

namespace fs = std::filesystem;
using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::MessageLog;
using clipsqueeze::testing::names_in;
using clipsqueeze::testing::TempDir;
using ::testing::StartsWith;

std::string text(const fs::path& path) {
    return platform::path_to_utf8_lossy(path);
}

std::string read(const fs::path& path) {
    return clipsqueeze::testing::file_bytes(path);
}

// How ffmpeg ends the stage: the user's cancel (it runs until killed), a plain failure, or a
// disk that filled up as it wrote.
enum class Ending { cancel, failure, full_disk };

std::string ending_lines(Ending ending) {
    switch (ending) {
    case Ending::cancel:
        return "hang\n";
    case Ending::failure:
        return "exit 1\n";
    case Ending::full_disk:
        return "err Error closing file out.mp4: No space left on device\\n\n"
               "err Conversion failed!\\n\nexit 1\n";
    }
    return {};
}

const std::string disk_full_reason = "Error closing file out.mp4: No space left on device";

// A job that writes some of its file before its stage ends.
constexpr std::string_view writes_half = "write-text half a video\nout progress=continue\\n\n";
// What the size job's probe reads.
constexpr std::string_view size_probe =
    "err   Duration: 00:01:00.00, start: 0.000000, bitrate: 9000 kb/s\\n\n"
    "err   Stream #0:0(und): Video: h264 (High), yuv420p, 640x360, 25 fps\\n\n";
// Every sample of a look search reaches any level: the search runs to its end.
constexpr std::string_view every_sample_alike =
    "errs-per -ssim [libx264 @ 0x{}] SSIM Mean Y:0.999000 (30.000000)\\n\n";

struct Stage {
    const char* name;
    JobGoal goal;
    std::function<std::string(Ending)> script;
    // The message after which the cancel comes: the stage is under way.
    std::function<bool(const CompressProgress&)> under_way;
    // The error the job ends with; a cancel of an ffmpeg ends it as the failure does.
    std::function<void(const std::string& error, Ending)> check_error;
};

void killed_ffmpeg(const std::string& error, Ending) {
    EXPECT_EQ(error, "ffmpeg exited with code 1");
}

std::vector<Stage> stages() {
    const auto compressing = [](const CompressProgress& m) {
        return m.status == JobStatus::compressing;
    };
    return {
        {"quality: the encode", QualityGoal{65},
         [](Ending e) {
             return "only-with -progress\n" + std::string(writes_half) + ending_lines(e);
         },
         compressing, killed_ffmpeg},
        {"size: the analysis", TargetSizeGoal{10'000'000},
         [](Ending e) {
             return std::string(size_probe) + "only-with -pass\nout progress=continue\\n\n" +
                    ending_lines(e);
         },
         [](const CompressProgress& m) { return m.pass == 1u; }, killed_ffmpeg},
        {"size: the encode", TargetSizeGoal{10'000'000},
         [](Ending e) {
             // The analysis ends well at "-movflags", which only the encode has.
             return std::string(size_probe) +
                    "only-with -pass\nout progress=continue\\n\nout progress=end\\n\n"
                    "only-with -movflags\n" +
                    std::string(writes_half) + ending_lines(e);
         },
         [](const CompressProgress& m) { return m.pass == 2u; }, killed_ffmpeg},
        {"same look: the search", SameLookGoal{0.97, "very_close"},
         [](Ending e) { return "only-with -ssim\n" + ending_lines(e); },
         [](const CompressProgress& m) { return m.stage == JobStage::search; },
         [](const std::string& error, Ending e) {
             if (e == Ending::cancel) {
                 EXPECT_EQ(error, cancelled_while_searching_text);
             } else {
                 EXPECT_THAT(error,
                             StartsWith("Could not find the look: ffmpeg exited with code 1"));
             }
         }},
        {"same look: the encode", SameLookGoal{0.97, "very_close"},
         [](Ending e) {
             return std::string(every_sample_alike) + "only-with -progress\n" +
                    std::string(writes_half) + ending_lines(e);
         },
         [](const CompressProgress& m) {
             return m.stage == JobStage::encode && m.status == JobStatus::compressing;
         },
         killed_ffmpeg},
    };
}

std::expected<void, std::string> run(const AppContext& app, JobTicket job, const ProgressSink& sink,
                                     const JobRequest& request, const fs::path& scratch) {
    if (const auto* quality = std::get_if<QualityGoal>(&request.goal))
        return compress_video(app, std::move(job), sink, request, *quality);
    if (const auto* size = std::get_if<TargetSizeGoal>(&request.goal))
        return compress_to_size(app, std::move(job), sink, request, *size, scratch);
    return compress_same_look(app, std::move(job), sink, request,
                              std::get<SameLookGoal>(request.goal));
}

TEST(UnfinishedOutput, EveryEndingOfEveryStageLeavesNothingButTheUsersFiles) {
    for (const Stage& stage : stages()) {
        for (const Ending ending : {Ending::cancel, Ending::failure, Ending::full_disk}) {
            // A search writes no file: a full disk is the encodes' ending.
            if (ending == Ending::full_disk && std::holds_alternative<SameLookGoal>(stage.goal) &&
                std::string_view(stage.name).ends_with("search"))
                continue;
            for (const bool replaces : {false, true}) {
                SCOPED_TRACE(std::string(stage.name) + ", " +
                             (ending == Ending::cancel    ? "cancelled"
                              : ending == Ending::failure ? "failed"
                                                          : "full disk") +
                             (replaces ? ", replacing a file" : ", a new file"));
                FakeFfmpeg fake(stage.script(ending));
                TempDir videos;
                TempDir scratch;
                const fs::path input = videos.path() / "in.mov";
                std::ofstream(input, std::ios::binary).put('v');
                fs::resize_file(input, 50'000'000);
                const fs::path output = videos.path() / "out.mp4";
                if (replaces)
                    std::ofstream(output, std::ios::binary) << "last year's result";
                const JobRequest request{.input_path = text(input),
                                         .output_path = text(output),
                                         .goal = stage.goal,
                                         .resolution = "original",
                                         .preset = "veryfast",
                                         .duration_secs = 60.0};
                CompressProcess state;
                MessageLog log;
                auto job = std::async(std::launch::async, [&] {
                    return run(fake.app(), state.open_job(), log.sink(), request, scratch.path());
                });
                if (ending == Ending::cancel) {
                    clipsqueeze::testing::wait_until([&] {
                        const auto messages = log.messages();
                        return std::any_of(messages.begin(), messages.end(), stage.under_way);
                    });
                    ASSERT_TRUE(cancel_compress(state).has_value());
                }
                const auto ran = job.get();
                ASSERT_TRUE(ran.has_value()) << ran.error();

                const CompressProgress last = log.messages().back();
                ASSERT_EQ(last.status, JobStatus::error);
                stage.check_error(last.error.value_or(""), ending);
                const std::string note = replaces                   ? "The original is unchanged"
                                         : ending == Ending::cancel ? "Cancelled; nothing was saved"
                                                                    : "Nothing was saved";
                const bool reason = ending == Ending::full_disk;
                EXPECT_EQ(last.error_detail, reason ? disk_full_reason + "\n" + note : note);
                // No unfinished file at the chosen name, none hidden beside it.
                const std::vector<std::string> users =
                    replaces ? std::vector<std::string>{"in.mov", "out.mp4"}
                             : std::vector<std::string>{"in.mov"};
                EXPECT_EQ(names_in(videos.path()), users);
                if (replaces) {
                    EXPECT_EQ(read(output), "last year's result");
                }
            }
        }
    }
}

// A finished file that cannot take the place of the one it replaces (a folder now has that name)
// is kept where the user will find it, under a visible numbered name the error gives in full.
TEST(UnfinishedOutput, AFinishedFileThatCannotReplaceIsKeptVisibleAndNamed) {
    FakeFfmpeg fake(clipsqueeze::testing::finishing("wait-file go\nout progress=end\\n\nexit 0\n"));
    TempDir videos;
    const fs::path input = videos.path() / "in.mov";
    std::ofstream(input, std::ios::binary) << "video";
    const fs::path output = videos.path() / "out.mp4";
    std::ofstream(output, std::ios::binary) << "last year's result";
    const JobRequest request{.input_path = text(input),
                             .output_path = text(output),
                             .goal = QualityGoal{65},
                             .resolution = "original",
                             .preset = "veryfast",
                             .duration_secs = 10.0};
    CompressProcess state;
    MessageLog log;
    auto job = std::async(std::launch::async, [&] {
        return compress_video(fake.app(), state.open_job(), log.sink(), request, QualityGoal{65});
    });
    clipsqueeze::testing::wait_until([&] { return fake.has_file("fake_args.txt"); });
    fs::remove(output);
    fs::create_directory(output);
    std::ofstream(output / "keep.txt") << "the folder's own file";
    fake.create_file("go");
    ASSERT_TRUE(job.get().has_value());

    const CompressProgress last = log.messages().back();
    EXPECT_EQ(last.status, JobStatus::error);
    EXPECT_THAT(last.error.value_or(""), StartsWith("Could not replace " + text(output) + ": "));
    const fs::path kept = videos.path() / "out (2).mp4";
    EXPECT_EQ(last.error_detail, "The new file is kept as " + text(kept));
    EXPECT_EQ(read(kept), "a finished video");
    EXPECT_EQ(names_in(videos.path()),
              (std::vector<std::string>{"in.mov", "out (2).mp4", "out.mp4"}));
    EXPECT_EQ(read(output / "keep.txt"), "the folder's own file");
}

} // namespace
} // namespace clipsqueeze::engine
