// A source without video through every route that would encode or measure its picture: refused
// before ffmpeg runs when the probe's facts say so, told from ffmpeg's own words when they did
// not. Against the scripted fake ffmpeg.
#include "engine/job/job_registry.hpp"
#include "engine/report/no_video.hpp"
#include "engine/sample/compare_frames.hpp"
#include "engine/sample/compare_room.hpp"
#include "engine/sample/estimate_slot.hpp"
#include "engine/sample/look_check.hpp"
#include "engine/sample/same_look_job.hpp"
#include "engine/sample/size_estimate.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::FakeFfmpeg;
using clipsqueeze::testing::MessageLog;
using clipsqueeze::testing::TempDir;

// What the probe reads of an audio file: a duration and one sound track. A job's look and the
// probe of a finished output play these lines and stop; nothing else runs in this script.
const std::string audio_only_report =
    "err   Duration: 00:00:05.00, start: 0.000000, bitrate: 130 kb/s\\n\n"
    "err   Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, "
    "128 kb/s (default)\\n\n"
    "only-with -progress\n"
    "exit 0\n";

// ffmpeg's words when it was asked for a video stream that is not there, the probe having told
// nothing before (a job's look gets no report from a script without "only-with").
const std::string map_refused = "err Stream map '0:v:0' matches no streams.\\n\n"
                                "err To ignore this, add a trailing '?' to the map.\\n\n"
                                "exit 1\n";
const std::string filter_refused =
    "err   Duration: 00:00:05.00, start: 0.000000\\n\n"
    "err   Stream #0:0: Video: h264 (High), yuv420p, 320x240\\n\n"
    "err [fc#0 @ 0x55d1] Stream specifier ':v:0' in filtergraph description "
    "[0:v:0]trim=start=1 matches no streams.\\n\n"
    "exit 1\n";

struct Files {
    explicit Files(const FakeFfmpeg& fake) {
        std::ofstream(fake.dir() / "song.m4a", std::ios::binary) << "sound";
        std::ofstream(fake.dir() / "song_compressed.mp4", std::ios::binary) << "earlier result";
        request.input_path = platform::path_to_utf8_lossy(fake.dir() / "song.m4a");
        request.output_path = platform::path_to_utf8_lossy(fake.dir() / "song_compressed.mp4");
        request.resolution = "original";
        request.preset = "veryfast";
        request.duration_secs = 5.0;
    }
    JobRequest request;
};

// What the user is told: a call's refusal, or a job's last message (its error, and its detail
// after " | ").
using Route = std::function<std::string(const FakeFfmpeg&, JobRequest)>;

std::string told(const std::expected<void, std::string>& call, const MessageLog& log) {
    if (!call)
        return call.error();
    if (log.size() == 0)
        return "no message";
    const CompressProgress last = log.messages().back();
    return last.error.value_or("no error") + " | " + last.error_detail.value_or("no detail");
}

template <typename T> std::string told(const std::expected<T, std::string>& answer) {
    return answer ? std::string("an answer") : answer.error();
}

std::string quality_job(const FakeFfmpeg& fake, JobRequest request) {
    CompressProcess state;
    MessageLog log;
    request.goal = QualityGoal{65};
    request.output_path = platform::path_to_utf8_lossy(fake.dir() / "new.mp4");
    return told(clipsqueeze::testing::run_job(fake.app(), state, log.sink(), request), log);
}

std::string size_job(const FakeFfmpeg& fake, JobRequest request) {
    CompressProcess state;
    MessageLog log;
    TempDir scratch;
    request.goal = TargetSizeGoal{1000000};
    request.output_path = platform::path_to_utf8_lossy(fake.dir() / "new.mp4");
    return told(
        clipsqueeze::testing::run_job(fake.app(), state, log.sink(), request, scratch.path()), log);
}

std::string same_look_job(const FakeFfmpeg& fake, JobRequest request) {
    CompressProcess state;
    MessageLog log;
    request.output_path = platform::path_to_utf8_lossy(fake.dir() / "new.mp4");
    return told(compress_same_look(fake.app(), state.open_job(), log.sink(), request,
                                   SameLookGoal{0.95, "very_close"}),
                log);
}

std::string estimate(const FakeFfmpeg& fake, JobRequest request) {
    EstimateSlot slot;
    TempDir scratch;
    return told(estimate_size(fake.app(), slot.begin(), request, QualityGoal{65}, scratch.path()));
}

std::string look(const FakeFfmpeg& fake, JobRequest request) {
    return told(check_look(fake.app(), request));
}

std::string compare(const FakeFfmpeg& fake, JobRequest request) {
    TempDir parent;
    CompareRoom room(parent.path());
    return told(take_compare_frames(fake.app(), room, room.begin(), request, 1.0));
}

// Every run was a look at one of the two files ("-i file:..." with or without the banner left
// out): nothing was encoded or measured.
bool only_probes(const FakeFfmpeg& fake, const JobRequest& request) {
    for (const std::string& run : fake.runs()) {
        const bool probe = run == "-i file:" + request.input_path ||
                           run == "-hide_banner -i file:" + request.input_path ||
                           run == "-i file:" + request.output_path;
        if (!probe)
            return false;
    }
    return true;
}

TEST(NoVideo, KnownFromTheProbeEveryRouteRefusesBeforeFfmpegRuns) {
    const std::vector<std::pair<std::string, Route>> routes = {
        {"quality job", quality_job}, {"size job", size_job}, {"same-look job", same_look_job},
        {"estimate", estimate},       {"look check", look},   {"compare", compare},
    };
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        FakeFfmpeg fake(audio_only_report);
        const Files files(fake);
        EXPECT_EQ(route(fake, files.request), "This file has no video");
        EXPECT_FALSE(fake.runs().empty()); // the look that told
        EXPECT_TRUE(only_probes(fake, files.request));
        EXPECT_FALSE(std::filesystem::exists(fake.dir() / "new.mp4"));
    }
}

TEST(NoVideo, UnknownBeforehandFfmpegsOwnWordsAreToldAsTheUsersOnes) {
    struct Case {
        std::string name;
        std::string script;
        Route route;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // The job's own error stays ffmpeg's exit; its detail was "To ignore this, add a
        // trailing '?' to the map.", the last line ffmpeg wrote. A job's detail then says that
        // nothing was saved.
        {"quality job", map_refused, quality_job,
         "ffmpeg exited with code 1 | This file has no video\nNothing was saved"},
        {"same-look job", map_refused, same_look_job, "This file has no video | Nothing was saved"},
        {"estimate", map_refused, estimate, "This file has no video"},
        {"look check", filter_refused, look, "This file has no video"},
        {"compare", filter_refused, compare, "This file has no video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFfmpeg fake(c.script);
        const Files files(fake);
        EXPECT_EQ(c.route(fake, files.request), c.expected);
        EXPECT_FALSE(only_probes(fake, files.request)); // ffmpeg ran and said it
    }
}

TEST(NoVideo, OtherFailuresOfTheSameRunsKeepTheirWords) {
    FakeFfmpeg fake("err Stream map '0:a:1' matches no streams.\\n\nexit 1\n");
    const Files files(fake);
    EXPECT_EQ(estimate(fake, files.request),
              "Could not estimate the size: ffmpeg exited with code 1: Stream map '0:a:1' "
              "matches no streams.");
    EXPECT_EQ(
        quality_job(fake, files.request),
        "ffmpeg exited with code 1 | Stream map '0:a:1' matches no streams.\nNothing was saved");
}

} // namespace
} // namespace clipsqueeze::engine
