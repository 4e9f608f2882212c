// compress_to_size against the scripted fake ffmpeg: the order of the passes, the retry, the
// refusals and the pass-log folder's removal, on any platform.
#include "engine/job/job_registry.hpp"
#include "engine/job/size_job.hpp"
#include "engine/job/size_plan.hpp"
#include "engine/output/scratch_folder.hpp"
#include "engine_test_support.hpp"
#include "job_registry_test_helper.hpp"
#include "platform/paths.hpp"

#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::run_job;

using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::MessageLog;
using clipsqueeze::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs a size job against a fake ffmpeg that plays a script, and checks the job from three sides:
// the messages it sends, the command lines it starts and the files it leaves. Each test builds a
// Job from the script lines for its passes and calls run, or the same entry point with an altered
// request. A refusal before the first pass comes back as the call's own error. Once a pass has
// started, the call succeeds and a failure shows only in the last message. The cancelling tests
// run the job on a second thread and act on its state from the test's thread.
constexpr std::uint64_t MB = bytes_per_megabyte;

// What the probe reads (a minute of 640x360), then, for the passes only, a progress report.
std::string job_script(const std::string& passes) {
    // Every run prints the two stream lines, but what follows only-with is played only for a run
    // that has -pass among its arguments, so the probe never reports progress. The report stands
    // at 30 s of the 60 s video, half of a pass: the bar shows 0.2 in the analysis and 0.7 in an
    // encode.
    return "err   Duration: 00:01:00.00, start: 0.000000, bitrate: 9000 kb/s\\n\n"
           "err   Stream #0:0(und): Video: h264 (High), yuv420p, 640x360, 25 fps\\n\n"
           "only-with -pass\n"
           "out out_time_us=30000000\\nspeed=3x\\nprogress=continue\\n\n" +
           passes;
}

// One job with its own folders, state and log, so that no test sees another's files or messages.
struct Job {
    explicit Job(const std::string& passes, std::uint64_t input_bytes = 50 * MB)
        : fake(job_script(passes)) {
        input = fake.dir() / "in.mov";
        std::ofstream(input, std::ios::binary).put('v');
        // Gives the file its length without writing that many bytes. The content does not matter,
        // since duration and streams come from the script; the length does, because a target above
        // it is refused.
        std::filesystem::resize_file(input, input_bytes);
    }

    // Builds an equal request at each call, so a test can ask for job.request().output_path after
    // the run and get the path the job was given.
    JobRequest request(std::uint64_t target = 10 * MB) const {
        JobRequest r;
        r.input_path = platform::path_to_utf8_lossy(input);
        r.output_path = platform::path_to_utf8_lossy(fake.dir() / "in_compressed.mp4");
        r.goal = TargetSizeGoal{target};
        r.resolution = "original";
        r.preset = "veryfast";
        r.duration_secs = 60.0;
        return r;
    }

    std::expected<void, std::string> run(std::uint64_t target = 10 * MB) {
        return run_job(fake.app(), state, log.sink(), request(target), scratch.path());
    }

    // Each ffmpeg run's arguments, the probe's first.
    std::vector<std::string> runs() const {
        // The fake's record has one line per run with the arguments parted by single spaces, so
        // the number of lines is the number of ffmpeg starts.
        std::ifstream file(fake.dir() / "fake_runs.txt", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // Looks at the parent folder handed to the job, which itself stays: what must disappear is
    // whatever the job made inside it for its pass logs.
    bool scratch_is_empty() const { return std::filesystem::is_empty(scratch.path()); }

    FakeFfmpeg fake;
    std::filesystem::path input;
    TempDir scratch;
    // Shared between threads in the cancelling tests: run uses it on one while the test calls
    // cancel_compress or holds_child on the other.
    CompressProcess state;
    MessageLog log;
};

// "status pass progress" of each message, for a compact comparison.
std::vector<std::string> outline(const MessageLog& log) {
    std::vector<std::string> out;
    for (const auto& message : log.messages()) {
        std::ostringstream line;
        line << status_name(message.status);
        // The closing done or error message carries no pass, so its line is the status alone.
        // Default stream formatting rounds to six digits, which keeps a progress such as 0.7 free
        // of floating-point tails.
        if (message.pass)
            line << " " << *message.pass << " " << message.progress;
        out.push_back(line.str());
    }
    return out;
}

std::string bitrate_of(const std::string& run) {
    const auto at = run.find("-b:v ");
    // Skips the five characters of "-b:v " and stops at the next space: "-b:v 1237k -maxrate"
    // gives "1237k". A run without the option, such as the probe, gives an empty string.
    return at == std::string::npos ? "" : run.substr(at + 5, run.find(' ', at + 5) - at - 5);
}

TEST(CompressToSize, TwoPassesThenDoneWhenTheResultFits) {
    // write-output makes a file of 8000 bytes for each kb/s asked for: 1237 x 8000 is 9,896,000
    // bytes, under the 10,485,760 of 10 MB, so one encode is enough.
    Job job("out progress=end\\n\nwrite-output 8000\nexit 0\n");
    ASSERT_TRUE(job.run().has_value());
    EXPECT_THAT(outline(job.log), ElementsAre("compressing 1 0.2", "compressing 2 0.7", "done"));
    const auto done = job.log.messages().back();
    EXPECT_EQ(done.output_path, job.request().output_path);
    EXPECT_EQ(done.progress, 1.0);
    // The closing report of the script names no speed; 3x is kept from the report before it.
    EXPECT_EQ(done.speed, "3x");
    const auto runs = job.runs();
    ASSERT_EQ(runs.size(), 4u); // the probe, two passes, and a look at the finished file
    EXPECT_EQ(runs[0], "-i file:" + job.request().input_path);
    // The last look must be at the very file the second pass wrote, which is that run's last
    // argument. Cutting at the last space works only while the path has no space in it.
    EXPECT_EQ(runs[3], "-i " + runs[2].substr(runs[2].rfind(' ') + 1));
    EXPECT_THAT(runs[1],
                HasSubstr("-b:v 1237k -maxrate 2474k -bufsize 2474k -preset veryfast -pass 1 "
                          "-passlogfile "));
    // The analysis is there for its log alone: it drops the sound and throws the picture away, so
    // only the second pass writes a video.
    EXPECT_THAT(runs[1], HasSubstr(" -an -f null -"));
    EXPECT_THAT(runs[2],
                HasSubstr("-b:v 1237k -maxrate 2474k -bufsize 2474k -preset veryfast -pass 2 "
                          "-passlogfile "));
    EXPECT_THAT(runs[2], HasSubstr("-c:a aac -b:a 128k -movflags +faststart"));
    EXPECT_LE(std::filesystem::file_size(job.request().output_path), 10 * MB);
    EXPECT_TRUE(job.scratch_is_empty());
    // The state must let go of its child once the job is over, whichever way it ended.
    EXPECT_FALSE(holds_child(job.state));
}

// An existing output is replaced only by a file that fits; otherwise it stays as it was, the
// attempt is removed and the error says the original is unchanged.
TEST(CompressToSize, AnExistingOutputIsReplacedOnlyByAFileThatFits) {
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits ? "fits" : "over the target");
        // The second form writes 0 bytes per kb/s plus a fixed 11,534,336, which is 11 MB at any
        // bitrate, so the retry cannot bring it under the target either.
        Job job(std::string("out progress=end\\n\nwrite-output ") + (fits ? "8000" : "0 11534336") +
                "\nexit 0\n");
        const std::filesystem::path output = job.request().output_path;
        std::ofstream(output, std::ios::binary) << "last year's result";
        ASSERT_TRUE(job.run().has_value());
        const auto last = job.log.messages().back();
        std::vector<std::string> names;
        // Attempts are written beside the output under a hidden name with this prefix. None may
        // remain in either case: a fitting one takes the output's name, one too large is deleted.
        for (const auto& entry : std::filesystem::directory_iterator(job.fake.dir()))
            if (entry.path().filename().string().starts_with(".in_compressed.clipsqueeze-"))
                names.push_back(entry.path().filename().string());
        if (fits) {
            EXPECT_EQ(last.status, JobStatus::done);
            EXPECT_EQ(last.output_path, job.request().output_path);
            EXPECT_LE(std::filesystem::file_size(output), 10 * MB);
            EXPECT_TRUE(names.empty());
        } else {
            EXPECT_EQ(last.status, JobStatus::error);
            std::ifstream kept(output, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "last year's result");
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(last.error_detail, "The original is unchanged");
        }
    }
}

TEST(CompressToSize, OverTheTargetEncodesOnceMoreAtALowerBitrate) {
    // 1237 kb/s x 8500 bytes is over 10 MB; the second attempt at 1196 kb/s fits.
    Job job("out progress=end\\n\nwrite-output 8500\nexit 0\n");
    ASSERT_TRUE(job.run().has_value());
    EXPECT_THAT(outline(job.log),
                ElementsAre("compressing 1 0.2", "compressing 2 0.7", "compressing 3 0.7", "done"));
    const auto runs = job.runs();
    // The probe, the analysis, two encodes and the look at the finished file. The analysis is not
    // repeated: the retry is pass 3 in the messages but runs ffmpeg with -pass 2 again.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(bitrate_of(runs[2]), "1237k");
    EXPECT_EQ(bitrate_of(runs[3]), "1196k");
    // The ceiling follows the bitrate down.
    EXPECT_THAT(runs[3], HasSubstr("-b:v 1196k -maxrate 2392k -bufsize 2392k "));
    EXPECT_THAT(runs[3], HasSubstr("-pass 2"));
    // The exact size, 10,166,000 bytes, shows that the second attempt became the output and not
    // the first, which was 10,514,500.
    EXPECT_EQ(std::filesystem::file_size(job.request().output_path), 1196u * 8500u);
    EXPECT_TRUE(job.scratch_is_empty());
}

TEST(CompressToSize, StillOverAfterTheSecondAttemptIsAnError) {
    Job job("out progress=end\\n\nwrite-output 0 11534336\nexit 0\n");
    ASSERT_TRUE(job.run().has_value());
    EXPECT_THAT(outline(job.log), ElementsAre("compressing 1 0.2", "compressing 2 0.7",
                                              "compressing 3 0.7", "error"));
    EXPECT_EQ(job.log.messages().back().error,
              "Could not fit the 10 MB target: the new file is 11.0 MB, 1.0 MB too large");
    // One run fewer than after a retry that fits: with no file to keep, there is no last look, and
    // no third encode is tried.
    EXPECT_EQ(job.runs().size(), 4u);
    EXPECT_TRUE(job.scratch_is_empty());
    EXPECT_FALSE(holds_child(job.state));
}

// A pass counts as done only when ffmpeg both reports progress=end and exits with 0. Each case
// breaks one of these or both in the analysis, so the runs stay at two, the probe and that pass,
// and no encode follows.
TEST(CompressToSize, EndingsOfAPass) {
    struct Case {
        std::string name;
        std::string passes;
        std::vector<std::string> outline;
        std::string error;
        std::size_t runs;
    };
    const std::vector<Case> cases = {
        {"analysis fails",
         "exit 1\n",
         {"compressing 1 0.2", "error"},
         "ffmpeg exited with code 1",
         2},
        {"exit 0 without the report's end",
         "exit 0\n",
         {"compressing 1 0.2", "error"},
         "ffmpeg ended before the end of the video",
         2},
        {"error after the end",
         "out progress=end\\n\nexit 3\n",
         {"compressing 1 0.2", "error"},
         "ffmpeg exited with code 3",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.passes);
        ASSERT_TRUE(job.run().has_value());
        EXPECT_EQ(outline(job.log), c.outline);
        EXPECT_EQ(job.log.messages().back().error, c.error);
        EXPECT_EQ(job.runs().size(), c.runs);
        EXPECT_TRUE(job.scratch_is_empty());
        EXPECT_FALSE(holds_child(job.state));
    }
}

// Refusals come back from the call itself and send no message, unlike the failures of a pass that
// has started.
TEST(CompressToSize, RefusesBeforeAnyPassStarts) {
    struct Case {
        std::string name;
        std::uint64_t input_bytes;
        std::uint64_t target;
        std::string resolution;
        std::string error;
    };
    // 1 MB over 60 s leaves about 140 kb/s for picture and sound together, which is below the
    // floor. The last two resolutions would mean something inside an ffmpeg filter, where a comma
    // begins a further filter, so anything of that kind is turned away before it reaches a command
    // line.
    const std::vector<Case> cases = {
        {"target above the source", 8 * MB, 10 * MB, "original",
         "The video is already 8.0 MB, within the 10 MB target: there is nothing to gain"},
        {"below the floor", 50 * MB, 1 * MB, "original",
         "Target too small for a 1:00 video: choose at least 2 MB"},
        {"a resolution that is not a height", 50 * MB, 10 * MB, "ih/2", "Invalid resolution: ih/2"},
        {"filter syntax", 50 * MB, 10 * MB, "360,hflip", "Invalid resolution: 360,hflip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job("out progress=end\\n\nexit 0\n", c.input_bytes);
        JobRequest request = job.request(c.target);
        request.resolution = c.resolution;
        const auto result =
            run_job(job.fake.app(), job.state, job.log.sink(), request, job.scratch.path());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(job.log.size(), 0u);
        EXPECT_LE(job.runs().size(), 1u); // the probe at most
        EXPECT_TRUE(job.scratch_is_empty());
    }
}

TEST(CompressToSize, ProbeFailureIsTheCallsError) {
    Job job("");
    // Replaces the whole script, including the Duration line that job_script puts first, so the
    // probe finds no duration to plan a bitrate with.
    job.fake.set_script("err nothing to read\\n\nexit 1\n");
    const auto result = job.run();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Could not determine video duration");
    EXPECT_TRUE(job.scratch_is_empty());
}

// The page probed the input; it was deleted before the job's own look.
TEST(CompressToSize, AnInputGoneSinceThePageLookedIsSaidToBeGone) {
    Job job("");
    job.fake.set_script("err nothing to read\\n\nexit 1\n");
    // The probe fails just as in the test above; the missing file alone changes the error from an
    // unknown duration to a file that is gone.
    std::filesystem::remove(job.input);
    const auto result = job.run();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The file is gone");
    EXPECT_EQ(job.log.size(), 0u);
    EXPECT_TRUE(job.scratch_is_empty());
}

TEST(CompressToSize, CancelDuringAPassEndsTheJobAndRemovesItsLogs) {
    Job job("hang\n");
    auto running = std::async(std::launch::async, [&] { return job.run(); });
    // The first message shows that the analysis is running, and the hang keeps it there, so the
    // cancel cannot land before or after the pass.
    clipsqueeze::testing::wait_until([&] { return job.log.size() == 1; });
    EXPECT_FALSE(job.scratch_is_empty());
    ASSERT_TRUE(cancel_compress(job.state).has_value());
    // Waits for the job's thread to finish before the log and folder are read; the closing message
    // and the removal of the logs come after the cancel returns.
    ASSERT_TRUE(running.get().has_value());
    EXPECT_THAT(outline(job.log), ElementsAre("compressing 1 0.2", "error"));
    EXPECT_EQ(job.log.messages().back().error, "ffmpeg exited with code 1");
    EXPECT_EQ(job.runs().size(), 2u);
    EXPECT_TRUE(job.scratch_is_empty());
}

TEST(CompressToSize, ScratchFoldersStillThereAreRemovedAtProgramEnd) {
    Job job("hang\n");
    auto running = std::async(std::launch::async, [&] { return job.run(); });
    clipsqueeze::testing::wait_until([&] { return holds_child(job.state); });
    ASSERT_FALSE(job.scratch_is_empty());
    // Takes no folder: it must know by itself which ones are still in use. It is called here while
    // the job runs, as when the program ends in the middle of a pass.
    remove_scratch_folders();
    EXPECT_TRUE(job.scratch_is_empty());
    ASSERT_TRUE(cancel_compress(job.state).has_value());
    // The job then ends and does its own clean-up with the folder already gone, which must not
    // turn into an error.
    ASSERT_TRUE(running.get().has_value());
    EXPECT_TRUE(job.scratch_is_empty());
}

} // namespace
} // namespace clipsqueeze::engine
