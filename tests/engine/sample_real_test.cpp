// The samples with Debian's real ffmpeg, on small clips of different kinds made once into
// build/test-media/look: the estimate against the real job's size, the look check at two
// qualities, the same-look job's choice against the whole clip's SSIM, the stops (a newer
// estimate, a cancel during the search), and the two pictures of a comparison.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/report/probe.hpp"
#include "engine/sample/compare_frames.hpp"
#include "engine/sample/estimate_slot.hpp"
#include "engine/sample/look_check.hpp"
#include "engine/sample/look_levels.hpp"
#include "engine/sample/same_look_job.hpp"
#include "engine/sample/sample_commands.hpp"
#include "engine/sample/sample_source.hpp"
#include "engine/sample/size_estimate.hpp"
#include "engine_test_support.hpp"
#include "platform/files.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::describe;
using clipsqueeze::testing::MessageLog;
using clipsqueeze::testing::run_job;

// The measuring helpers below run this absolute path directly, so their figures do not depend on
// the app context the tests hand to the engine.
const std::filesystem::path system_ffmpeg = "/usr/bin/ffmpeg";

// The clips, made by their script (only what is missing), and a folder with ffmpeg beside a
// stand-in executable.
class LookClips {
public:
    // A gtest ASSERT cannot be used in a constructor, so failures here are EXPECTs and an early
    // return; the map then stays empty and path() fails the test that asks for a clip.
    LookClips() : m_app(clipsqueeze::testing::app_in(m_dir.path())) {
        std::filesystem::create_symlink(system_ffmpeg, m_dir.path() / "ffmpeg");
        const auto made = run_collected(
            EncoderCommand{"/usr/bin/python3", {CLIPSQUEEZE_LOOK_SET_SCRIPT, "--set", "test"}});
        EXPECT_TRUE(made.has_value());
        if (!made)
            return;
        EXPECT_EQ(made->exit_code, 0) << made->stderr_bytes;
        // The script prints one JSON object of kind to path. With exceptions turned off, bad
        // output parses to a discarded value, which is not an object, and the map is left empty
        // instead of a throw.
        const auto manifest = nlohmann::json::parse(made->stdout_bytes, nullptr, false);
        if (manifest.is_object())
            for (const auto& [kind, path] : manifest.items())
                m_paths[kind] = path.get<std::string>();
    }

    // Built on first use and kept until the program ends, so the script runs once per test
    // process. The tests share one folder: "never_written.mp4" must stay unwritten, since two
    // tests rely on its absence.
    static LookClips& shared() {
        static LookClips clips;
        return clips;
    }

    const AppContext& app() const { return m_app; }
    const std::filesystem::path& dir() const { return m_dir.path(); }

    // An unknown kind fails the test without ending it and gives an empty path, so the caller runs
    // on to its own checks.
    std::string path(const std::string& kind) const {
        const auto found = m_paths.find(kind);
        EXPECT_NE(found, m_paths.end()) << kind;
        return found == m_paths.end() ? std::string() : found->second;
    }

    // The 12 seconds are stated here, not probed; the checks on the measured length and on the
    // last moment of a comparison count on that number.
    JobRequest request(const std::string& kind, const std::string& output, JobGoal goal) const {
        return JobRequest{.input_path = path(kind),
                          .output_path = (dir() / output).string(),
                          .goal = goal,
                          .resolution = "original",
                          .preset = "veryfast",
                          .duration_secs = 12.0};
    }

private:
    // Declared before m_app because members are built in this order and m_app is made from this
    // folder's path.
    clipsqueeze::testing::TempDir m_dir;
    AppContext m_app;
    std::map<std::string, std::string> m_paths;
};

// The whole job's output, or a failed expectation.
void compress(const JobRequest& request) {
    // An ASSERT that fails in this helper returns from the helper alone; the calling test goes on
    // without an output file.
    CompressProcess state;
    MessageLog log;
    ASSERT_TRUE(run_job(LookClips::shared().app(), state, log.sink(), request).has_value());
    ASSERT_FALSE(log.messages().empty());
    ASSERT_EQ(log.messages().back().status, JobStatus::done) << describe(log.messages().back());
}

// ffmpeg's ssim filter over every frame of the whole clip.
double whole_clip_ssim(const std::string& output, const std::string& source) {
    // The filter writes its summary to stderr, hence the null output and -nostats, which keeps
    // progress lines out of it. It needs two inputs of equal size, which the "original" resolution
    // gives.
    const auto run =
        run_collected(EncoderCommand{system_ffmpeg,
                                     {"-hide_banner", "-nostats", "-i", output, "-i", source,
                                      "-lavfi", "[0:v][1:v]ssim", "-f", "null", "-"}});
    EXPECT_TRUE(run.has_value());
    if (!run)
        return 0.0;
    // One ssim filter in the graph gives one figure; another count means the text was not read as
    // expected.
    const auto figures = parse_ssim_filter(run->stderr_bytes);
    EXPECT_EQ(figures.size(), 1u) << run->stderr_bytes;
    return figures.empty() ? 0.0 : figures.front();
}

class EstimateAgainstJob : public ::testing::TestWithParam<std::string> {};

// Moving test pictures with a tone, a still picture without sound, a talking head with speech-like
// sound: three kinds whose bytes sit in different places (frames, keyframes, sound).
TEST_P(EstimateAgainstJob, IsWithinFifteenPercentOfTheRealSize) {
    // The same request goes to the estimate and then to the real job, so the two sizes differ by
    // the estimate's error alone.
    auto& clips = LookClips::shared();
    const auto request = clips.request(GetParam(), GetParam() + ".mp4", QualityGoal{65});
    EstimateSlot slot;
    const auto estimate =
        estimate_size(clips.app(), slot.begin(), request, QualityGoal{65}, clips.dir());
    ASSERT_TRUE(estimate.has_value()) << estimate.error();
    // Quality 65 stands for CRF 30 here; a change of that mapping fails this line before the sizes
    // are compared.
    EXPECT_EQ(estimate->crf, 30u);
    EXPECT_EQ(estimate->samples, 3u);
    EXPECT_EQ(estimate->bytes,
              estimate->video_bytes + estimate->audio_bytes + estimate->container_bytes);
    compress(request);
    // The throwing form of file_size: if the job left no output, the exception fails the test, so
    // no division by a zero size follows from a missing file.
    const double actual = static_cast<double>(std::filesystem::file_size(request.output_path));
    // Signed, so the printed line tells too high from too low: 1,100,000 estimated against
    // 1,000,000 real is +0.10 and passes, 800,000 is -0.20 and fails.
    const double error = (static_cast<double>(estimate->bytes) - actual) / actual;
    std::cout << GetParam() << ": estimate " << estimate->bytes << ", actual " << actual
              << ", error " << 100.0 * error << " %\n";
    EXPECT_LE(std::fabs(error), 0.15);
    EXPECT_EQ(slot.running(), 0u); // the ticket went with the estimate
}

// The names are keys of the script's manifest and also name the outputs, such as test_busy.mp4.
INSTANTIATE_TEST_SUITE_P(Kinds, EstimateAgainstJob,
                         ::testing::Values("test_busy", "test_still", "test_talking"));

TEST(EstimateStops, ANewerEstimateOrAJobStopsTheOneRunning) {
    auto& clips = LookClips::shared();
    const auto request = clips.request("test_busy", "unused.mp4", QualityGoal{65});
    EstimateSlot slot;
    // Both tickets are drawn before either is used, so the older one is already replaced when its
    // estimate starts. That makes the answer certain, with no race against a running ffmpeg.
    EstimateTicket older = slot.begin();
    EstimateTicket newer = slot.begin();
    EXPECT_EQ(
        estimate_size(clips.app(), std::move(older), request, QualityGoal{65}, clips.dir()).error(),
        estimate_replaced_text);
    slot.stop_all(); // what a job's start does
    EXPECT_EQ(
        estimate_size(clips.app(), std::move(newer), request, QualityGoal{65}, clips.dir()).error(),
        estimate_stopped_text);
    // While one runs: its ffmpeg is killed and the call answers with the reason.
    auto running = std::async(std::launch::async, [&] {
        // The async policy forces a thread of its own; a deferred call would not start until get()
        // and the wait below would see no running estimate. The captured references stay valid
        // because get() is called before they go out of scope.
        return estimate_size(clips.app(), slot.begin(), request, QualityGoal{65}, clips.dir());
    });
    // A stop sent before the ticket is drawn would miss it, and the estimate would run to its end.
    // The two earlier tickets went with their calls, so the count here is this one's.
    clipsqueeze::testing::wait_until([&] { return slot.running() == 1; });
    slot.stop_all();
    const auto stopped = running.get();
    // The estimate may have finished before the stop reached it; never any other answer.
    if (!stopped) {
        EXPECT_EQ(stopped.error(), estimate_stopped_text);
    }
    // Holds for both outcomes: stopped or finished, the call gives its ticket back.
    EXPECT_EQ(slot.running(), 0u);
}

// The clip with its movie's and tracks' headers ("mvhd", "mdhd") stating `factor` times its
// length; the sample tables are left as they are.
void state_longer(const std::string& from, const std::filesystem::path& to, std::uint64_t factor) {
    // An unreadable file becomes an empty string and fails the next line, so no empty copy is
    // written.
    std::string bytes = platform::read_whole_file(from).value_or(std::string());
    ASSERT_FALSE(bytes.empty());
    // Reads a big-endian number, multiplies it and writes it back in the same bytes. With four
    // bytes, 00 00 2E E0 (12,000) times 3000 becomes 02 25 51 00 (36,000,000). The top of a
    // product too large for the field is dropped, so at factor 3000 a four-byte length must stay
    // below about 1.43 million units.
    const auto scale_field = [&](std::size_t at, std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        value *= factor;
        // Fills from the last byte to the first, taking the low eight bits each time; the test
        // before the decrement lets an unsigned index stop after 0.
        for (std::size_t i = width; i-- > 0; value >>= 8)
            bytes[at + i] = static_cast<char>(value & 0xff);
    };
    for (const std::string_view type : {"mvhd", "mdhd"}) {
        // There is one "mdhd" per track, so the search goes on past each hit; stepping four bytes
        // over the name keeps it from finding the same one again.
        for (std::size_t at = bytes.find(type); at != std::string::npos;
             at = bytes.find(type, at + 4)) {
            const std::size_t body = at + 4;
            const bool wide = bytes[body] == 1; // version 1: 64-bit times
            // Both boxes begin alike: four bytes of version and flags, two times, the timescale,
            // then the length. With 32-bit times that is 4+4+4+4 = 16 bytes before the length,
            // with 64-bit times 4+8+8+4 = 24. The timescale is left alone, so the stated seconds
            // grow by the factor.
            scale_field(body + (wide ? 24 : 16), wide ? 8 : 4);
        }
    }
    // The edits kept the file's length, so the offsets in the sample tables still point at the
    // right data. The temporary stream closes at the end of this statement, before the caller
    // opens the copy.
    std::ofstream(to, std::ios::binary) << bytes;
}

// A header that claims hours for seconds: the page's probe reads the claim; the estimate reads the
// tables, samples the clip as it truly is, and says for what length it is made.
TEST(EstimateOfAClipWhoseFileStatesTheWrongLength, IsMadeForTheLengthOfItsTables) {
    auto& clips = LookClips::shared();
    const auto request = clips.request("test_busy", "unused.mp4", QualityGoal{65});
    const auto claiming = clips.dir() / "claims_hours.mp4";
    // 12 seconds times 3000 is 36,000 seconds, ten hours, well over the hour asked for below.
    state_longer(request.input_path, claiming, 3000);
    const auto probed = probe_video(clips.app(), claiming.string());
    ASSERT_TRUE(probed.has_value()) << probed.error();
    EXPECT_GT(probed->duration_secs, 3600.0); // what the page is told, and asks for
    EstimateSlot slot;
    const auto plain =
        estimate_size(clips.app(), slot.begin(), request, QualityGoal{65}, clips.dir());
    ASSERT_TRUE(plain.has_value()) << plain.error();
    // No measured length is reported when the requested one agrees with the clip; a value here is
    // the sign that the two differ.
    EXPECT_FALSE(plain->measured_secs.has_value());
    JobRequest claimed = request;
    claimed.input_path = claiming.string();
    claimed.duration_secs = probed->duration_secs;
    const auto estimate =
        estimate_size(clips.app(), slot.begin(), claimed, QualityGoal{65}, clips.dir());
    ASSERT_TRUE(estimate.has_value()) << estimate.error();
    ASSERT_TRUE(estimate->measured_secs.has_value());
    EXPECT_NEAR(*estimate->measured_secs, 12.0, 0.5);
    // The plain clip's estimate is the yardstick, as both files hold the same media. An estimate
    // made for the stated ten hours would come out thousands of times larger, not within a tenth.
    const double ratio = static_cast<double>(estimate->bytes) / static_cast<double>(plain->bytes);
    std::cout << "stated " << probed->duration_secs << " s: estimate " << estimate->bytes
              << " against " << plain->bytes << "\n";
    EXPECT_NEAR(ratio, 1.0, 0.1);
}

TEST(EstimateRefusals, AreTheJobsOwn) {
    auto& clips = LookClips::shared();
    EstimateSlot slot;
    // Every case starts from a fresh request and spoils one field, so the refusal can come from
    // that field alone.
    auto request = clips.request("test_busy", "unused.mp4", QualityGoal{65});
    // A comma separates filters in an ffmpeg filter chain, so this text would add a filter of its
    // own if it reached the command.
    request.resolution = "720,drawtext=text=x";
    EXPECT_EQ(
        estimate_size(clips.app(), slot.begin(), request, QualityGoal{65}, clips.dir()).error(),
        "Invalid resolution: 720,drawtext=text=x");
    request = clips.request("test_busy", "unused.mp4", QualityGoal{65});
    request.input_path = "relative.mp4";
    EXPECT_TRUE(estimate_size(clips.app(), slot.begin(), request, QualityGoal{65}, clips.dir())
                    .error()
                    .starts_with("Invalid input path: "));
    request = clips.request("test_busy", "unused.mp4", QualityGoal{65});
    request.duration_secs = 0.0;
    EXPECT_EQ(
        estimate_size(clips.app(), slot.begin(), request, QualityGoal{65}, clips.dir()).error(),
        "Could not estimate the size: the clip has no playing time");
    request = clips.request("test_busy", "unused.mp4", QualityGoal{65});
    // An absolute path gets through the check that refuses the relative one, so this failure comes
    // from ffmpeg. Its exit code is left out of the comparison.
    request.input_path = (clips.dir() / "missing.mp4").string();
    EXPECT_TRUE(estimate_size(clips.app(), slot.begin(), request, QualityGoal{65}, clips.dir())
                    .error()
                    .starts_with("Could not estimate the size: ffmpeg exited with code "));
}

TEST(LookCheckOfAnOutput, ShowsALowerFigureForALowerQuality) {
    auto& clips = LookClips::shared();
    // Keyed by quality, so the comparison after the loop does not depend on the order of the runs.
    std::map<std::uint32_t, double> figures;
    for (const std::uint32_t quality : {95u, 20u}) {
        const auto request = clips.request(
            "test_talking", "look_" + std::to_string(quality) + ".mp4", QualityGoal{quality});
        compress(request);
        const auto check = check_look(clips.app(), request);
        ASSERT_TRUE(check.has_value()) << check.error();
        EXPECT_EQ(check->samples, 3u);
        // Three samples of two seconds each, half of the 12-second clip.
        EXPECT_DOUBLE_EQ(check->sampled_secs, 6.0);
        EXPECT_GT(check->ssim, 0.5);
        EXPECT_LE(check->ssim, 1.0);
        EXPECT_EQ(check->level, level_reached(check->ssim));
        figures[quality] = check->ssim;
        std::cout << "quality " << quality << ": SSIM " << check->ssim << " (" << check->level
                  << ")\n";
    }
    // The margin asks for a real difference: 0.980 against 0.960 passes, 0.980 against 0.975 does
    // not.
    EXPECT_LT(figures[20], figures[95] - 0.01);
    EXPECT_GE(figures[95], 0.97); // CRF 20 on a talking head looks very close at least
}

TEST(LookCheckOfAnOutput, SaysWhatIsWrongWithItsPaths) {
    auto& clips = LookClips::shared();
    // The source exists and the output was not made, so the answer is about the output.
    auto request = clips.request("test_busy", "never_written.mp4", QualityGoal{65});
    EXPECT_EQ(check_look(clips.app(), request).error(), "The file is gone");
    request.output_path = "relative.mp4";
    EXPECT_TRUE(check_look(clips.app(), request).error().starts_with("Invalid output path: "));
}

struct SameLookCase {
    std::string kind;
    std::string look;
};

// gtest finds this by the argument's type, so it must stay in the same namespace as SameLookCase;
// without it a failure prints the raw bytes of the struct.
void PrintTo(const SameLookCase& c, std::ostream* out) {
    *out << c.kind << " " << c.look;
}

class SameLookJob : public ::testing::TestWithParam<SameLookCase> {};

TEST_P(SameLookJob, ChoosesARateFactorWhoseWholeClipKeepsTheLook) {
    const SameLookCase& c = GetParam();
    auto& clips = LookClips::shared();
    const auto level = find_look_level(c.look);
    ASSERT_TRUE(level.has_value());
    // The level's SSIM floor goes into the request and again into the call below, and both must be
    // the same number.
    const auto request =
        clips.request(c.kind, c.kind + "_" + c.look + ".mp4", SameLookGoal{level->min_ssim});
    CompressProcess state;
    MessageLog log;
    ASSERT_TRUE(compress_same_look(clips.app(), state.open_job(), log.sink(), request,
                                   SameLookGoal{level->min_ssim})
                    .has_value());
    const auto messages = log.messages();
    ASSERT_GE(messages.size(), 3u);
    // Search first, then the encode: the stage never goes back.
    EXPECT_EQ(messages.front().stage, JobStage::search);
    bool encoding = false;
    for (const auto& message : messages) {
        // Fatal, because the next line reads the optional and an empty one must not be
        // dereferenced.
        ASSERT_TRUE(message.stage.has_value()) << describe(message);
        if (*message.stage == JobStage::encode)
            encoding = true;
        else
            EXPECT_FALSE(encoding) << describe(message);
    }
    const CompressProgress& done = messages.back();
    ASSERT_EQ(done.status, JobStatus::done) << describe(done);
    ASSERT_TRUE(done.crf.has_value());
    ASSERT_TRUE(done.sample_ssim.has_value());
    // The samples must reach the floor exactly, as the search chose by them.
    EXPECT_GE(*done.sample_ssim, level->min_ssim);
    const double whole = whole_clip_ssim(request.output_path, request.input_path);
    std::cout << c.kind << " " << c.look << ": CRF " << *done.crf << ", samples "
              << *done.sample_ssim << ", whole clip " << whole << "\n";
    // The whole clip holds frames the samples did not see, so it may fall a little short: for a
    // floor of 0.97, down to 0.965.
    EXPECT_GE(whole, level->min_ssim - 0.005);
}

INSTANTIATE_TEST_SUITE_P(Clips, SameLookJob,
                         ::testing::Values(SameLookCase{"test_busy", "very_close"},
                                           SameLookCase{"test_talking", "indistinguishable"}),
                         [](const ::testing::TestParamInfo<SameLookCase>& info) {
                             // gtest allows letters, digits and underscores in these names and
                             // wants them unique; kind and look together give both, as in
                             // test_busy_very_close.
                             return info.param.kind + "_" + info.param.look;
                         });

TEST(SameLookCancel, DuringTheSearchEndsTheJobWithItsOwnText) {
    auto& clips = LookClips::shared();
    const auto request = clips.request("test_busy", "cancelled_search.mp4", SameLookGoal{0.97});
    CompressProcess state;
    MessageLog log;
    auto job = std::async(std::launch::async, [&] {
        return compress_same_look(clips.app(), state.open_job(), log.sink(), request,
                                  SameLookGoal{0.97});
    });
    // The job is opened on the other thread. A cancel sent before that would find nothing to stop
    // and answer with the error expected on the last line of this test.
    log.wait_for_count(1); // the search has begun
    EXPECT_TRUE(cancel_compress(state).has_value());
    // A cancelled job still returns a value; the cancel shows in the last message's status and
    // text.
    ASSERT_TRUE(job.get().has_value());
    const CompressProgress last = log.messages().back();
    EXPECT_EQ(last.status, JobStatus::error);
    EXPECT_EQ(last.error, std::string(cancelled_while_searching_text)) << describe(last);
    EXPECT_EQ(last.stage, JobStage::search);
    EXPECT_FALSE(std::filesystem::exists(request.output_path));
    // The ended job has left the state, so a second cancel finds nothing.
    EXPECT_EQ(cancel_compress(state).error(), "No compression process running");
}

// ffmpeg's PSNR of two pictures, over all planes.
double psnr(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The filter prints its averages to stderr and needs pictures of equal size; the test checks
    // the sizes before it calls this.
    const auto run =
        run_collected(EncoderCommand{system_ffmpeg,
                                     {"-hide_banner", "-nostats", "-i", a.string(), "-i",
                                      b.string(), "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"}});
    EXPECT_TRUE(run.has_value());
    if (!run)
        return 0.0;
    const auto at = run->stderr_bytes.find("average:");
    EXPECT_NE(at, std::string::npos) << run->stderr_bytes;
    // Eight is the length of "average:". atof stops at the first character that is not part of a
    // number, and reads the "inf" of two identical pictures as infinity.
    return at == std::string::npos ? 0.0 : std::atof(run->stderr_bytes.c_str() + at + 8);
}

// A PNG's picture size, from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& file) {
    const auto bytes = platform::read_whole_file(file);
    // The first byte of a PNG is not a letter, so the name is looked for from the second. 24 bytes
    // reach to the end of the height; anything less gives 0 by 0, which matches no expected size.
    if (!bytes || bytes->size() < 24 || bytes->substr(1, 3) != "PNG")
        return {0, 0};
    const auto be32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>((*bytes)[at + i]);
        return value;
    };
    // Eight bytes of signature, four of chunk length and four of chunk type come before the width
    // at 16 and the height at 20. The bytes 00 00 01 00 read as 256.
    return {be32(16), be32(20)};
}

// The room's folders under `parent`, and in them the pairs' folders.
std::vector<std::filesystem::path> folders_in(const std::filesystem::path& parent) {
    // A folder that does not exist gives an empty list. The order of entries is unspecified, so
    // the exact comparisons below are made with one folder at most.
    std::vector<std::filesystem::path> found;
    if (std::filesystem::is_directory(parent))
        for (const auto& entry : std::filesystem::directory_iterator(parent))
            found.push_back(entry.path());
    return found;
}

TEST(ComparePictures, AreTheSameMomentAtTheOutputsSizeAndGoWhenReplacedOrClosed) {
    auto& clips = LookClips::shared();
    auto request = clips.request("test_busy", "compare.mp4", QualityGoal{95});
    request.resolution = "144";
    compress(request);
    clipsqueeze::testing::TempDir parent;
    // Kept outside the room's scope so that its removal can be checked after the room is
    // destroyed.
    std::filesystem::path room_folder;
    {
        CompareRoom room(parent.path());
        const auto first = take_compare_frames(clips.app(), room, room.begin(), request, 5.0);
        ASSERT_TRUE(first.has_value()) << first.error();
        EXPECT_EQ(first->width, 256u); // 320x180 at a height of 144
        EXPECT_EQ(first->height, 144u);
        EXPECT_DOUBLE_EQ(first->at_secs, 5.0);
        EXPECT_EQ(first->token.size(), 32u);
        const auto rooms = folders_in(parent.path());
        ASSERT_EQ(rooms.size(), 1u);
        room_folder = rooms.front();
        // Owner rights and none for group or others; the mask drops the special bits, which are
        // not part of the question.
        EXPECT_EQ(std::filesystem::status(room_folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        ASSERT_EQ(folders_in(room_folder), std::vector{room_folder / first->token});
        const auto pair = room_folder / first->token;
        for (const auto name : compare_picture_names)
            EXPECT_EQ(png_size(pair / std::string(name)), std::pair(256u, 144u)) << name;
        // The result is close to the original of its own moment, and much less so to another's.
        const double same = psnr(pair / "result.png", pair / "original.png");
        // Copied out of the room because the next call removes the first pair, and the first
        // result is still needed against the second original.
        const auto kept = parent.path() / "first_result.png";
        std::filesystem::copy_file(pair / "result.png", kept);

        const auto second = take_compare_frames(clips.app(), room, room.begin(), request, 9.0);
        ASSERT_TRUE(second.has_value()) << second.error();
        EXPECT_NE(second->token, first->token);
        EXPECT_EQ(folders_in(room_folder), std::vector{room_folder / second->token});
        // The result from 5 seconds against the original from 9 seconds: were the two pictures of
        // a pair taken at different moments, the first figure would be about as low as this one.
        const double other = psnr(kept, room_folder / second->token / "original.png");
        std::cout << "PSNR at the same moment " << same << " dB, at another " << other << " dB\n";
        EXPECT_GT(same, 30.0);
        // Six decibels are about four times the mean squared error, so with 38 dB at the same
        // moment the other must stay below 32.
        EXPECT_LT(other, same - 6.0);

        // Moments outside the clip are taken at its ends: the last frame, the first.
        const auto late = take_compare_frames(clips.app(), room, room.begin(), request, 1e6);
        ASSERT_TRUE(late.has_value()) << late.error();
        // One and a half frames of 0.04 seconds before the end, so 11.94 for the 12-second clip.
        EXPECT_NEAR(late->at_secs, 12.0 - 0.06, 0.01); // 25 frames a second
        const auto early = take_compare_frames(clips.app(), room, room.begin(), request, -3.0);
        ASSERT_TRUE(early.has_value()) << early.error();
        EXPECT_EQ(early->at_secs, 0.0);
        EXPECT_EQ(folders_in(room_folder), std::vector{room_folder / early->token});

        // A call overtaken by a newer one leaves nothing; a close takes the pair away.
        const std::uint64_t older = room.begin();
        (void)room.begin();
        EXPECT_EQ(take_compare_frames(clips.app(), room, older, request, 2.0).error(),
                  compare_moot_text);
        EXPECT_EQ(folders_in(room_folder), std::vector{room_folder / early->token});
        room.close();
        EXPECT_TRUE(folders_in(room_folder).empty());
        EXPECT_FALSE(room.picture(early->token, compare_result_name).has_value());
        // A closed room can be used again. This also leaves a pair in it, so the room's end has
        // something to remove.
        ASSERT_TRUE(take_compare_frames(clips.app(), room, room.begin(), request, 3.0));
    }
    // The room's end (the program's) takes its folder.
    EXPECT_FALSE(std::filesystem::exists(room_folder));
}

TEST(ComparePictures, SayWhatIsWrongWithTheOutput) {
    auto& clips = LookClips::shared();
    clipsqueeze::testing::TempDir parent;
    CompareRoom room(parent.path());
    auto request = clips.request("test_busy", "never_written.mp4", QualityGoal{65});
    EXPECT_EQ(take_compare_frames(clips.app(), room, room.begin(), request, 1.0).error(),
              "The file is gone");
    request.output_path = "relative.mp4";
    EXPECT_TRUE(take_compare_frames(clips.app(), room, room.begin(), request, 1.0)
                    .error()
                    .starts_with("Invalid output path: "));
    // ffmpeg cannot read the source: no picture, and nothing left behind.
    request = clips.request("test_busy", "compare_broken.mp4", QualityGoal{95});
    // A real output is made first, so the failure that follows can come from the missing source
    // alone.
    compress(request);
    request.input_path = (clips.dir() / "missing.mp4").string();
    EXPECT_TRUE(take_compare_frames(clips.app(), room, room.begin(), request, 1.0)
                    .error()
                    .starts_with("Could not take the pictures: ffmpeg exited with code "));
    // The room's own folder may remain while the room lives; what must be gone is a pair's folder
    // inside it.
    for (const auto& folder : folders_in(parent.path()))
        EXPECT_TRUE(folders_in(folder).empty()) << folder;
}

} // namespace
} // namespace clipsqueeze::engine
