// The user's files under compress_video: an output that is the input is refused, an existing
// output is replaced only by a finished file, and every job stays cancellable from the moment
// its call arrived. Real files in a temp folder, the scripted fake ffmpeg as the tool.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/output/output_target.hpp"
#include "engine/output/temporary_tag.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"
#include "tiny_movie.hpp"

#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::finishing;
using clipsqueeze::testing::run_job;

namespace fs = std::filesystem;
using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::MessageLog;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Requests and messages carry paths as UTF-8 strings, so paths are turned into the same form
// before they are compared with them.
std::string text(const fs::path& path) {
    return platform::path_to_utf8_lossy(path);
}

// Reads the bytes without changing line ends. A file that cannot be opened reads as empty, so
// comparing with known contents also shows that the file is still there.
std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next step looks at it.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder with an input and an existing output beside the fake ffmpeg's own folder.
struct Videos {
    // Has to stay above the two paths: members are initialised in the order they are declared, and
    // both paths are built from this folder.
    clipsqueeze::testing::TempDir dir;
    fs::path input = dir.path() / "holiday.mov";
    fs::path output = dir.path() / "holiday_compressed.mp4";
    Videos() {
        write(input, "the original video");
        write(output, "last year's result");
    }
    // The input is fixed and the output is chosen by each test: the existing file to test
    // replacing, a new name to test creating.
    JobRequest request(const fs::path& out) const {
        JobRequest r;
        r.input_path = text(input);
        r.output_path = text(out);
        r.goal = QualityGoal{65};
        r.resolution = "original";
        r.preset = "veryfast";
        r.duration_secs = 10.0;
        return r;
    }
    // The folder's names other than the two files above.
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        // The iterator builds its entries from the same folder path as input and output, so
        // comparing the paths directly is enough. A temporary file left behind by a job shows up
        // here.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path() != input && entry.path() != output)
                names.push_back(text(entry.path().filename()));
        return names;
    }
};

std::vector<std::string> statuses(const MessageLog& log) {
    std::vector<std::string> out;
    for (const auto& message : log.messages())
        out.emplace_back(status_name(message.status));
    return out;
}

// Runs compress_video on a thread of its own, as the dispatcher does.
struct RunningJob {
    // Declared before the future so that it is destroyed after it. A future from std::async waits
    // for its thread when destroyed, so the log outlives the job that writes to it through the
    // sink.
    MessageLog log;
    std::future<std::expected<void, std::string>> result;
    RunningJob(const FakeFfmpeg& fake, CompressProcess& state, JobRequest r) {
        // The async policy matters: a deferred task would not start before get(), and a test
        // waiting for the first message would wait for ever. The sink and the request are copied
        // into the task, while fake and state are references and must outlive the job, so tests
        // declare them first.
        result = std::async(std::launch::async, [&fake, &state, sink = log.sink(), r] {
            return run_job(fake.app(), state, sink, r);
        });
    }
};

TEST(ReplacingAnOutput, CancelLeavesTheOriginalAndNoPartialFile) {
    const Videos videos;
    FakeFfmpeg fake("write-text half a video\nout progress=continue\\n\nhang\n");
    CompressProcess state;
    RunningJob job(fake, state, videos.request(videos.output));
    // The script writes its half file before it reports progress, so the first message means that
    // there is a partial file to clean up and a running tool to stop.
    job.log.wait_for_count(1);
    ASSERT_TRUE(cancel_compress(state).has_value());
    // A cancelled job still returns success. An error return is for requests refused before the
    // start; how a started job ended is told by its last message.
    ASSERT_TRUE(job.result.get().has_value());

    EXPECT_EQ(read(videos.output), "last year's result");
    // The output is ffmpeg's last argument. It names a hidden temporary file in the same folder
    // rather than the chosen file, which is why the old result survives a stop halfway.
    EXPECT_THAT(fake.recorded_args().back(),
                StartsWith("file:" + text(videos.dir.path() / ".holiday_compressed.clipsqueeze-")));
    EXPECT_TRUE(videos.others().empty());

    EXPECT_THAT(statuses(job.log), ElementsAre("compressing", "error"));
    const auto last = job.log.messages().back();
    EXPECT_EQ(last.error, "ffmpeg exited with code 1");
    // An output that existed before gets this text. A cancelled job with a new name says
    // "Cancelled; nothing was saved" instead.
    EXPECT_EQ(last.error_detail, "The original is unchanged");
}

TEST(ReplacingAnOutput, FailureLeavesTheOriginalAndSaysWhy) {
    const Videos videos;
    FakeFfmpeg fake("write-text broken\nout progress=end\\n\n"
                    "err Error closing file x.mp4: No space left on device\\n\n"
                    "err Conversion failed!\\n\nexit 1\n");
    CompressProcess state;
    MessageLog log;
    // The script reports the end and then exits with 1, so the end line alone must not let the
    // broken file replace the old one. The detail joins the cause from standard error and the
    // state of the original with a line feed.
    ASSERT_TRUE(run_job(fake.app(), state, log.sink(), videos.request(videos.output)));
    EXPECT_EQ(read(videos.output), "last year's result");
    EXPECT_TRUE(videos.others().empty());
    EXPECT_THAT(statuses(log), ElementsAre("error"));
    EXPECT_EQ(log.messages().back().error, "ffmpeg exited with code 1");
    EXPECT_EQ(log.messages().back().error_detail,
              "Error closing file x.mp4: No space left on device\nThe original is unchanged");
}

TEST(ReplacingAnOutput, SuccessRenamesTheNewFileOverTheOld) {
    const Videos videos;
    FakeFfmpeg fake(finishing("write-text this year's result\nout progress=end\\n\nexit 0\n"));
    CompressProcess state;
    MessageLog log;
    ASSERT_TRUE(run_job(fake.app(), state, log.sink(), videos.request(videos.output)));
    EXPECT_EQ(read(videos.output), "this year's result");
    EXPECT_TRUE(videos.others().empty());
    EXPECT_THAT(statuses(log), ElementsAre("done"));
    // The message names the path the user chose, not the temporary name ffmpeg was given.
    EXPECT_EQ(log.messages().back().output_path, text(videos.output));
}

// A finished MP4 whose own boxes show it whole is done without a second ffmpeg looking at it:
// this script's ffmpeg could not answer that look.
TEST(FinishedFile, AWholeMovieIsDoneWithoutASecondLookAtIt) {
    const Videos videos;
    const std::string movie = clipsqueeze::testing::tiny_movie();
    std::string escaped;
    // The script is made of text lines, and a movie's bytes may include zeros and line feeds, so
    // each byte is written as an escape: 0x6d becomes \x6d from its high half 6 and its low half
    // 13, the digit d. The unsigned type keeps bytes from 0x80 up from giving a negative index.
    for (const unsigned char byte : movie) {
        constexpr char digits[] = "0123456789abcdef";
        escaped += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    }
    FakeFfmpeg fake("only-with -progress\nwrite-text " + escaped +
                    "\nout progress=end\\n\nexit 0\n");
    CompressProcess state;
    MessageLog log;
    ASSERT_TRUE(run_job(fake.app(), state, log.sink(), videos.request(videos.output)));
    EXPECT_THAT(statuses(log), ElementsAre("done"));
    EXPECT_EQ(read(videos.output), movie);
    const std::vector<std::string> runs = fake.runs();
    ASSERT_FALSE(runs.empty());
    // A second look would come after the encoding, so it is enough that the last run is the
    // encoding itself.
    EXPECT_THAT(runs.back(), HasSubstr("-progress"));
}

// Written beside it, by this job alone; a failed job's unfinished file goes, so that nothing
// that cannot play takes the chosen name.
TEST(ReplacingAnOutput, ANewOutputIsWrittenBesideAndAFailedOneLeavesNothing) {
    const Videos videos;
    const fs::path fresh = videos.dir.path() / "new.mp4";
    FakeFfmpeg fake("write-text partial\nexit 1\n");
    CompressProcess state;
    MessageLog log;
    ASSERT_TRUE(run_job(fake.app(), state, log.sink(), videos.request(fresh)));
    EXPECT_THAT(fake.recorded_args().back(),
                StartsWith("file:" + text(videos.dir.path() / ".new.clipsqueeze-")));
    EXPECT_FALSE(fs::exists(fresh));
    // Neither listed file is the new output, so this covers both the temporary file and the chosen
    // name. The script prints no cause, which leaves "Nothing was saved" as the whole detail.
    EXPECT_TRUE(videos.others().empty());
    EXPECT_EQ(log.messages().back().error_detail, "Nothing was saved");
}

// Paths that name the input by spelling alone; the links are in the POSIX suite.
TEST(SameFile, OutputSpelledAsTheInputIsRefusedBeforeAnythingStarts) {
    const Videos videos;
    const fs::path folder = videos.dir.path();
    // The folder sub is not created, so the last spelling must be recognised although a part of it
    // does not exist.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"exact path", text(videos.input)},
        {"./ spelling", text(folder) + "/./holiday.mov"},
        {"// spelling", text(folder) + "//holiday.mov"},
        {".. spelling", text(folder) + "/sub/../holiday.mov"},
    };
    for (const auto& [name, spelling] : cases) {
        SCOPED_TRACE(name);
        FakeFfmpeg fake("write-text ruined\nout progress=end\\n\nexit 0\n");
        CompressProcess state;
        MessageLog log;
        JobRequest r = videos.request(videos.output);
        // Set as text rather than through a path object, so that the spelling reaches the check
        // exactly as written.
        r.output_path = spelling;
        const auto result = run_job(fake.app(), state, log.sink(), r);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "The output is the same file as the input; choose another name");
        EXPECT_EQ(read(videos.input), "the original video");
        EXPECT_EQ(log.size(), 0u);
        EXPECT_FALSE(fake.has_file("fake_args.txt")); // ffmpeg never ran
    }
}

TEST(OutputChecks, RefusedBeforeAnythingStartsWithAClearText) {
    const Videos videos;
    // The first text is only a beginning, with more detail after the colon, so the check below
    // compares the start of the error.
    const std::vector<std::tuple<std::string, fs::path, std::string>> cases = {
        {"a missing folder", videos.dir.path() / "gone" / "x.mp4",
         "Cannot write to the output folder: "},
        {"a folder", videos.dir.path(), "The output path is a folder"},
    };
    for (const auto& [name, out, error] : cases) {
        SCOPED_TRACE(name);
        FakeFfmpeg fake("exit 0\n");
        CompressProcess state;
        MessageLog log;
        const auto result = run_job(fake.app(), state, log.sink(), videos.request(out));
        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error(), StartsWith(error));
        EXPECT_FALSE(fake.has_file("fake_args.txt"));
        EXPECT_EQ(log.size(), 0u);
    }
}

TEST(TemporaryName, HiddenKeepsTheExtensionAndFitsIn255Bytes) {
    EXPECT_EQ(temporary_name("clip.mp4", "0a1b2c3d"), ".clip.clipsqueeze-0a1b2c3d.mp4");
    EXPECT_EQ(temporary_name("clip", "0a1b2c3d"), ".clip.clipsqueeze-0a1b2c3d");
    // 13 bytes for ".clipsqueeze-", 8 for the tag and 4 for the extension make the 25 used in the
    // sum below. Only the stem is shortened; tag and extension stay whole.
    const std::string suffix = ".clipsqueeze-0a1b2c3d.mp4";
    // 2-byte characters whose cut would fall inside one.
    std::string long_name;
    for (int i = 0; i < 126; ++i)
        long_name += "\xC3\xA9";
    long_name += ".mp4";
    const std::string name = temporary_name(long_name, "0a1b2c3d");
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
    const std::string stem = name.substr(1, name.size() - 1 - suffix.size());
    // All characters of this stem take two bytes, so an odd length would mean that one was cut in
    // half.
    EXPECT_EQ(stem.size() % 2, 0u);
    EXPECT_EQ(stem.size(), 228u); // 255 - 1 - 25 = 229 bytes of room, one less to stay whole
}

// The tag fills the name's eight hex digits, and one program never draws the same tag twice, so
// that its own jobs (and the tone map's tables) never contend for a name.
TEST(TemporaryTag, EightHexDigitsNewAtEachCall) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string tag = temporary_tag();
        ASSERT_EQ(tag.size(), 8u) << tag;
        EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
        // insert reports false when the tag was drawn before.
        EXPECT_TRUE(seen.insert(tag).second) << tag;
    }
}

TEST(CancelCompress, ACancelBeforeFfmpegStartedStopsThatJob) {
    const Videos videos;
    FakeFfmpeg fake("write-text ruined\nout progress=end\\n\nexit 0\n");
    CompressProcess state;
    MessageLog log;
    auto job = state.open_job(); // the call has arrived; its task has not run yet
    ASSERT_TRUE(cancel_compress(state).has_value());
    // Called directly, with the job opened above, because the cancel has to fall between opening
    // the job and running it. The cancel is remembered in the job, which then ends with a message
    // instead of starting the tool.
    ASSERT_TRUE(compress_video(fake.app(), std::move(job), log.sink(),
                               videos.request(videos.dir.path() / "new.mp4"), QualityGoal{65}));
    EXPECT_THAT(statuses(log), ElementsAre("error"));
    EXPECT_EQ(log.messages().back().error, "Compression cancelled before ffmpeg started");
    EXPECT_FALSE(fake.has_file("fake_args.txt"));
    EXPECT_EQ(cancel_compress(state).error(), "No compression process running");
}

TEST(CancelCompress, AChildRegisteredAfterTheCancelIsKilledAtOnce) {
    FakeFfmpeg fake("hang\n");
    CompressProcess state;
    auto job = state.open_job();
    ASSERT_TRUE(cancel_compress(state).has_value());
    auto started = spawn_streaming(fake.command());
    ASSERT_TRUE(started.has_value());
    // False tells the caller that the job was already cancelled. The handle has been taken over
    // and the child killed; without that kill the drain below would not end, since the script
    // hangs.
    EXPECT_FALSE(job.register_child(std::move(started->handle)));
    const auto split = clipsqueeze::testing::split(clipsqueeze::testing::drain(started->events));
    EXPECT_EQ(split.exits.at(0).code, 1);
}

TEST(CancelCompress, TwoOverlappingJobsCanEachBeCancelled) {
    const Videos videos;
    FakeFfmpeg first_tool("out progress=continue\\n\nhang\n");
    FakeFfmpeg second_tool("out progress=continue\\n\nhang\n");
    CompressProcess state;
    RunningJob first(first_tool, state, videos.request(videos.dir.path() / "a.mp4"));
    // Waiting here fixes the order in which the two jobs open, on which the cancels below depend.
    first.log.wait_for_count(1);
    RunningJob second(second_tool, state, videos.request(videos.dir.path() / "b.mp4"));
    second.log.wait_for_count(1);
    // A cancel reaches the job opened last. Were it to stop the first instead, the wait for the
    // second would not end. Once the second has finished, the next cancel finds the first still
    // open.
    ASSERT_TRUE(cancel_compress(state).has_value());
    ASSERT_TRUE(second.result.get().has_value());
    ASSERT_TRUE(cancel_compress(state).has_value());
    ASSERT_TRUE(first.result.get().has_value());
    for (const MessageLog* log : {&first.log, &second.log}) {
        EXPECT_THAT(statuses(*log), ElementsAre("compressing", "error"));
        EXPECT_EQ(log->messages().back().error, "ffmpeg exited with code 1");
        EXPECT_EQ(log->messages().back().error_detail, "Cancelled; nothing was saved");
    }
    EXPECT_EQ(cancel_compress(state).error(), "No compression process running");
}

} // namespace
} // namespace clipsqueeze::engine
