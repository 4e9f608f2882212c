// The engine against Debian's real ffmpeg, on clips the tests generate themselves.
#include "engine/job/compress_job.hpp"
#include "engine/job/finished_movie.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/report/probe.hpp"
#include "engine_test_support.hpp"
#include "job_registry_test_helper.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::describe;
using clipsqueeze::testing::run_job;

using ::testing::ElementsAre;

const std::filesystem::path system_ffmpeg = "/usr/bin/ffmpeg";
const std::filesystem::path system_ffprobe = "/usr/bin/ffprobe";

// One folder per test process, with ffmpeg linked in beside the clips; each clip is made the
// first time a test asks for it.
class Clips {
public:
    // Members are built in the order they are declared, so the folder exists by the time app_in is
    // given its path. The link target is an absolute path, so it resolves from any folder.
    // create_symlink throws if the name is already taken.
    Clips() : m_app(clipsqueeze::testing::app_in(m_dir.path())) {
        std::filesystem::create_symlink(system_ffmpeg, m_dir.path() / "ffmpeg");
    }

    const AppContext& app() const { return m_app; }
    std::filesystem::path path(const std::string& name) const { return m_dir.path() / name; }

    // The name alone decides whether a clip is made: once the file exists, the recipe is not
    // looked at again. Two tests that use the same name must therefore pass the same recipe, and a
    // changed recipe needs no new name only because the folder is new for each process.
    std::filesystem::path get(const std::string& name, const std::vector<std::string>& recipe) {
        const auto target = path(name);
        if (std::filesystem::exists(target))
            return target;
        std::vector<std::string> args{"-hide_banner", "-loglevel", "error", "-y"};
        args.insert(args.end(), recipe.begin(), recipe.end());
        // The output comes last, after the recipe's inputs and codec options. The folder stands in
        // front of the name, so a clip called "-i.mp4" does not reach ffmpeg as an argument that
        // begins with a dash.
        args.push_back(target.string());
        const auto made = run_collected(EncoderCommand{system_ffmpeg, args});
        EXPECT_TRUE(made.has_value());
        EXPECT_EQ(made->exit_code, 0) << made->stderr_bytes;
        return target;
    }

    // The local static is built on the first call and lives until the process exits, so clips made
    // by one test are still there for the next.
    static Clips& shared() {
        static Clips clips;
        return clips;
    }

private:
    // Must stay declared before m_app, whose initializer reads this folder's path.
    clipsqueeze::testing::TempDir m_dir;
    AppContext m_app;
};

// The first four arguments are the generated input and the codec options follow. with_tone relies
// on that count of four. At 25 frames a second, "0.2" seconds gives 5 frames and "10" gives 250.
std::vector<std::string> video(const std::string& size, const std::string& seconds,
                               std::vector<std::string> codec) {
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  "testsrc=size=" + size + ":rate=25:duration=" + seconds};
    args.insert(args.end(), codec.begin(), codec.end());
    return args;
}

std::vector<std::string> with_tone(std::vector<std::string> args, const std::string& seconds,
                                   std::vector<std::string> audio_codec) {
    const std::vector<std::string> tone{"-f", "lavfi", "-i",
                                        "sine=frequency=440:duration=" + seconds};
    // The tone goes in at index 4, straight after the first input and before the codec options.
    // ffmpeg applies options to the next file named, so a tone placed behind "-c:v" would turn the
    // video encoder's options into options for reading the tone.
    args.insert(args.begin() + 4, tone.begin(), tone.end());
    args.insert(args.end(), audio_codec.begin(), audio_codec.end());
    return args;
}

// testsrc delivers RGB frames, so the pixel format is named here instead of being left for ffmpeg
// to choose. ten_second_source below is built from this list before main runs, so this definition
// has to come first in the file.
const std::vector<std::string> x264_fast{"-c:v",      "libx264",  "-preset",
                                         "ultrafast", "-pix_fmt", "yuv420p"};

// The recipe makes the clip, and the fields from codec on are what the probe must answer. A width
// and height of 0 mean that no size is expected: this holds for the audio clips, and also for the
// 96x96 clip, whose codec is still named.
struct ProbeCase {
    std::string label; // the test's name
    std::string file;
    std::vector<std::string> recipe;
    std::string codec;
    std::uint32_t width;
    std::uint32_t height;
    double duration;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as ProbeCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.label;
}

class RealProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(RealProbe, ReadsTheGeneratedClip) {
    const ProbeCase& c = GetParam();
    auto& clips = Clips::shared();
    const auto file = clips.get(c.file, c.recipe);
    const auto info = probe_video(clips.app(), file.string());
    // Fatal, because the checks below read through info, which holds no value when the probe
    // fails.
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->codec, c.codec);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    // The tolerance leaves room for audio frames and container rounding that do not end exactly on
    // the asked length. It is still small enough that the 0.2 second clip cannot pass with a
    // duration of 0.
    EXPECT_NEAR(info->duration_secs, c.duration, 0.1);
    EXPECT_EQ(info->file_size_bytes, std::filesystem::file_size(file));
    // Only the last part of the path is expected, with its quotes, colons and line feeds
    // unchanged.
    EXPECT_EQ(info->file_name, c.file);
}

// Each file name appears once in this list, because Clips::get would hand a second case the first
// one's clip. The labels become test names, so they must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Clips, RealProbe,
    ::testing::Values(
        ProbeCase{"h264_mp4", "h264.mp4",
                  with_tone(video("320x240", "1", x264_fast), "1", {"-c:a", "aac"}), "h264", 320,
                  240, 1.0},
        ProbeCase{"hevc_mp4", "hevc.mp4",
                  video("320x240", "1",
                        {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                         "log-level=none", "-pix_fmt", "yuv420p"}),
                  "hevc", 320, 240, 1.0},
        ProbeCase{"vp9_webm", "vp9.webm",
                  video("320x240", "1",
                        {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}),
                  "vp9", 320, 240, 1.0},
        ProbeCase{"mpeg4_avi", "mpeg4.avi",
                  with_tone(video("320x240", "1", {"-c:v", "mpeg4"}), "1", {"-c:a", "libmp3lame"}),
                  "mpeg4", 320, 240, 1.0},
        ProbeCase{"audio_only_m4a",
                  "audio.m4a",
                  {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"},
                  "unknown",
                  0,
                  0,
                  2.0},
        ProbeCase{"small_96x96", "tiny.mp4", video("96x96", "1", x264_fast), "h264", 0, 0, 1.0},
        ProbeCase{"portrait_1080x1920", "portrait.mp4", video("1080x1920", "0.2", x264_fast),
                  "h264", 1080, 1920, 0.2},
        ProbeCase{"name_with_spaces_quotes_and_non_ascii",
                  "my clip \"quoted\" 'single' né 日本.mp4", video("320x240", "1", x264_fast),
                  "h264", 320, 240, 1.0},
        // Names that ffmpeg would read as a protocol or an option without the "file:" prefix.
        ProbeCase{"name_like_a_protocol", "http:clip 1:2.mp4", video("320x240", "1", x264_fast),
                  "h264", 320, 240, 1.0},
        ProbeCase{"name_like_an_option", "-i.mp4", video("320x240", "1", x264_fast), "h264", 320,
                  240, 1.0},
        // Tags and names that spell out lines of the report are not read as the report.
        ProbeCase{"title_spoofing_duration_and_stream", "titled.mp4",
                  video("320x240", "1",
                        {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                         "-metadata", "title=Duration: 10:00:00.00, Video: hevc 7680x4320"}),
                  "h264", 320, 240, 1.0},
        ProbeCase{"audio_titled_like_a_stream",
                  "holiday.m4a",
                  {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac", "-metadata",
                   "title=Video: Holiday in Rome"},
                  "unknown",
                  0,
                  0,
                  2.0},
        ProbeCase{"name_with_line_feeds_spoofing_the_report",
                  "a\n  Duration: 10:00:00.00, start: 0.000000\n"
                  "  Stream #0:0: Video: hevc, 7680x4320\n.mp4",
                  video("320x240", "1", x264_fast), "h264", 320, 240, 1.0}),
    [](const auto& info) { return info.param.label; });

// The source has no duration of its own, so "-frames:v 1" is what ends the recipe. The result is a
// readable picture, yet the probe must answer with an error and not with a length of zero.
TEST(RealProbeFailures, StillPictureHasNoDuration) {
    auto& clips = Clips::shared();
    const auto file =
        clips.get("still.png", {"-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1"});
    const auto info = probe_video(clips.app(), file.string());
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "Could not determine video duration");
}

TEST(RealProbeFailures, PathThatNamesNoFile) {
    auto& clips = Clips::shared();
    // path() only joins the name to the folder and creates nothing. A missing file gives the same
    // message as the still picture above, so callers cannot tell the two apart by the text.
    const auto info = probe_video(clips.app(), clips.path("nothing here.mp4").string());
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error(), "Could not determine video duration");
}

// Binary mode keeps the bytes as they are on disk, which the box offsets below depend on. A file
// that cannot be opened gives an empty string.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The top-level box types of an ISO media file, in file order.
std::vector<std::string> top_level_boxes(const std::string& bytes) {
    std::vector<std::string> boxes;
    std::size_t pos = 0;
    // A box starts with a 4-byte big-endian size and a 4-byte type, so fewer than 8 remaining
    // bytes cannot hold another. A size of 00 00 00 20 is 32 and puts the next box 32 bytes after
    // the start of this one, header included.
    while (pos + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        // The cast to unsigned char matters for bytes from 0x80 up: as a signed char they would be
        // negative and would set all the higher bits of size.
        for (int i = 0; i < 4; ++i)
            size =
                (size << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
        boxes.push_back(bytes.substr(pos + 4, 4));
        std::size_t header = 8;
        // A size of 1 says that the real size is the 64-bit number after the type, which makes the
        // header 16 bytes long. If those bytes are not there, size stays 1 and the check below
        // ends the walk.
        if (size == 1 && pos + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) |
                       static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
            header = 16;
        } else if (size == 0) {
            // Size 0 means that the box runs to the end of the file. Taking the remaining bytes
            // puts pos at bytes.size(), which ends the loop.
            size = bytes.size() - pos;
        }
        // A box smaller than its own header would leave pos inside that header, or on the same
        // spot for ever. The type of such a box has already been added to the result.
        if (size < header)
            break;
        pos += static_cast<std::size_t>(size);
    }
    return boxes;
}

// The maximum bit rate that the audio track's decoder configuration (in its "esds" box)
// declares: the rate the AAC encoder was asked for.
std::optional<std::uint32_t> declared_audio_bit_rate(const std::string& bytes) {
    std::size_t pos = bytes.find("esds");
    if (pos == std::string::npos)
        return std::nullopt;
    pos += 8; // type, version and flags
    // Reads past the end give 0 instead of failing. A cut-off file then fails a tag comparison or
    // ends the length loop, since 0 has no high bit.
    const auto byte = [&](std::size_t at) -> unsigned {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
    };
    // Moves pos past the tag and its length only when the tag matches, and leaves it alone
    // otherwise. The length itself is not kept. For 03 80 80 80 22 the loop passes three bytes
    // with the high bit set, the last step passes 22, and pos has moved by 5.
    const auto skip_descriptor_header = [&](unsigned tag) {
        if (byte(pos) != tag)
            return false;
        ++pos;
        while (byte(pos) & 0x80u) // the length takes up to four bytes, 7 bits each
            ++pos;
        ++pos;
        return true;
    };
    if (!skip_descriptor_header(0x03))
        return std::nullopt;
    // Each of the three flags tested below announces an optional field that has to be skipped: two
    // bytes, a string led by its length byte, and two more bytes. With none of them set, pos
    // already stands on the next descriptor.
    const unsigned flags = byte(pos + 2);
    pos += 3; // ES_ID and flags
    if (flags & 0x80u)
        pos += 2;
    if (flags & 0x40u)
        pos += 1 + byte(pos);
    if (flags & 0x20u)
        pos += 2;
    if (!skip_descriptor_header(0x04))
        return std::nullopt;
    pos += 5; // object type, stream type, buffer size
    // The four bytes are big-endian: 00 01 F4 00 gives 1 * 65536 + 244 * 256 = 128000.
    std::uint32_t rate = 0;
    for (int i = 0; i < 4; ++i)
        rate = (rate << 8) | byte(pos + static_cast<std::size_t>(i));
    return rate;
}

struct StreamFacts {
    std::string codec;
    long width = 0;
    long height = 0;
    long bit_rate = 0;
};

// Reads the file with ffprobe, so the checks on an encode do not rest on the engine's own probe.
// The map is keyed by stream type, so a second stream of the same type would replace the first and
// would not show in a count.
std::map<std::string, StreamFacts> ffprobe_streams(const std::filesystem::path& file) {
    const auto output = run_collected(EncoderCommand{
        system_ffprobe,
        {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height,bit_rate",
         "-of", "json", file.string()}});
    EXPECT_TRUE(output.has_value());
    std::map<std::string, StreamFacts> streams;
    if (!output)
        return streams;
    const auto json = nlohmann::json::parse(output->stdout_bytes);
    for (const auto& stream : json["streams"]) {
        StreamFacts facts;
        facts.codec = stream.value("codec_name", "");
        facts.width = stream.value("width", 0L);
        facts.height = stream.value("height", 0L);
        // ffprobe writes bit_rate as a JSON string but width and height as numbers, hence the
        // string default and the conversion. A stream without a stated rate ends up as 0.
        facts.bit_rate = std::stol(stream.value("bit_rate", std::string("0")));
        streams[stream["codec_type"]] = facts;
    }
    return streams;
}

// Only the argument list is built here. The clip is encoded when a test first asks for it, and
// both resolutions then share that one file.
const std::vector<std::string> ten_second_source =
    with_tone(video("640x480", "10", x264_fast), "10", {"-c:a", "aac"});

// The size that the 640x480 source must come out with. "original" leaves it alone, while "720"
// sets the height and keeps the shape: 640 * 720 / 480 = 960.
struct EncodeCase {
    std::string resolution;
    long width;
    long height;
};

void PrintTo(const EncodeCase& c, std::ostream* out) {
    *out << "resolution " << c.resolution;
}

class RealCompress : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(RealCompress, WritesAFastStartMp4WithProgressUpToOne) {
    auto& clips = Clips::shared();
    const auto source = clips.get("source 10s.mp4", ten_second_source);
    // The resolution is part of the name because both cases write into the same shared folder.
    const auto output = clips.path("out " + GetParam().resolution + "_compressed.mp4");
    const JobRequest request{.input_path = source.string(),
                             .output_path = output.string(),
                             .goal = QualityGoal{65},
                             .resolution = GetParam().resolution,
                             .preset = "veryfast",
                             .duration_secs = 10.0};
    CompressProcess state;
    clipsqueeze::testing::MessageLog log;
    ASSERT_TRUE(run_job(clips.app(), state, log.sink(), request).has_value());
    EXPECT_FALSE(holds_child(state));

    const auto messages = log.messages();
    ASSERT_FALSE(messages.empty());
    // Starting below zero lets a first report of 0 pass. The loop stops one short of the end, as
    // the last message is the final one and is checked separately.
    double last = -1.0;
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i].status, JobStatus::compressing);
        const double progress = messages[i].progress;
        EXPECT_GE(progress, last);
        EXPECT_LE(progress, 1.0);
        last = progress;
    }
    EXPECT_EQ(messages.back().status, JobStatus::done);
    // Exact on purpose: the final report must carry 1.0 itself, while the reports before it need
    // only stay at or below it.
    EXPECT_EQ(messages.back().progress, 1.0);
    EXPECT_EQ(messages.back().output_path, output.string());
    EXPECT_NEAR(messages.back().out_time_secs, 10.0, 0.2);

    const auto streams = ffprobe_streams(output);
    // These two are fatal because at() throws for a missing key.
    ASSERT_EQ(streams.count("video"), 1u);
    ASSERT_EQ(streams.count("audio"), 1u);
    EXPECT_EQ(streams.at("video").codec, "h264");
    EXPECT_EQ(streams.at("video").width, GetParam().width);
    EXPECT_EQ(streams.at("video").height, GetParam().height);
    EXPECT_EQ(streams.at("audio").codec, "aac");
    EXPECT_GT(streams.at("audio").bit_rate, 0);
    // An average rate may lie a little above the one asked for, so 10 percent is allowed: 128000 *
    // 11 / 10 = 140800. The multiplication has to come first, since 11 / 10 is 1 in whole numbers.
    EXPECT_LE(streams.at("audio").bit_rate, 128000 * 11 / 10);

    const std::string bytes = read_all(output);
    // The measured rate alone says little about the setting, as an encoder may spend far less on a
    // plain tone. An empty optional is unequal to any number, so a missing "esds" box fails here
    // too.
    EXPECT_EQ(declared_audio_bit_rate(bytes), 128000u);
    const auto boxes = top_level_boxes(bytes);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both must be found before they are compared. With "mdat" missing its iterator would be
    // end(), and the order check below would pass for nothing.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index must come before the media data";
    // x264 writes its settings as text into the stream, so the rate factor can be found in the raw
    // bytes. Quality 65 is expected to become 30.0, so a change to that mapping has to be made
    // here as well.
    EXPECT_NE(bytes.find("crf=30.0"), std::string::npos);

    // What the job's finish reads instead of a second ffmpeg: the output, and a file whose
    // movie box comes last (the source, written without +faststart), are each whole.
    for (const auto& file : {output, source}) {
        SCOPED_TRACE(file.filename().string());
        const auto layout = read_mp4_layout(file);
        ASSERT_TRUE(layout.has_value());
        const auto seconds = whole_movie_seconds(*layout);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(*seconds, 10.0, 0.1);
    }

    // The page probes the finished file for its size.
    const auto info = probe_video(clips.app(), output.string());
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->file_size_bytes, bytes.size());
    EXPECT_EQ(info->codec, "h264");
    EXPECT_EQ(info->height, static_cast<std::uint32_t>(GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(Quality65, RealCompress,
                         ::testing::Values(EncodeCase{"original", 640, 480},
                                           EncodeCase{"720", 960, 720}),
                         [](const auto& info) { return "resolution_" + info.param.resolution; });

// Both paths reach ffmpeg as local files, whatever their names look like.
TEST(RealCompressNames, ReadsAndWritesFilesNamedLikeProtocolsAndOptions) {
    auto& clips = Clips::shared();
    // This recipe has no tone, so the job also runs on a source without an audio track.
    const auto source = clips.get("tcp:in 'q' \"né\".mp4", video("320x240", "1", x264_fast));
    const auto output = clips.path("-y http:out: 日本.mp4");
    const JobRequest request{.input_path = source.string(),
                             .output_path = output.string(),
                             .goal = QualityGoal{65},
                             .resolution = "original",
                             .preset = "ultrafast",
                             .duration_secs = 1.0};
    CompressProcess state;
    clipsqueeze::testing::MessageLog log;
    ASSERT_TRUE(run_job(clips.app(), state, log.sink(), request).has_value());
    const auto messages = log.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().status, JobStatus::done) << describe(messages.back());
    EXPECT_EQ(messages.back().output_path, output.string());
    const auto info = probe_video(clips.app(), output.string());
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->codec, "h264");
    EXPECT_EQ(info->width, 320u);
}

// ffmpeg reads its input from a pipe that is fed only part of the clip, so the job is surely
// still running when it is cancelled.
TEST(RealCancel, RemovesThePartialFileAndReportsTheKill) {
    auto& clips = Clips::shared();
    // Long and large enough that the encode is far from its end at its first report.
    const auto source =
        clips.get("source 30s 720p.mp4",
                  with_tone(video("1280x720", "30", x264_fast), "30", {"-c:a", "aac"}));
    const auto output = clips.path("cancelled_compressed.mp4");
    const JobRequest request{.input_path = source.string(),
                             .output_path = output.string(),
                             .goal = QualityGoal{65},
                             .resolution = "original",
                             .preset = "veryfast",
                             .duration_secs = 30.0};
    CompressProcess state;
    clipsqueeze::testing::MessageLog log;
    const ProgressSink sink = log.sink();
    // Three states: empty until the cancel was tried, then either success or the error text. Being
    // empty is also what limits the cancel to the first report.
    std::optional<std::expected<void, std::string>> cancelled;
    // The cancel comes from inside the first report, while ffmpeg is writing: the job's thread
    // is here, so the encode cannot have been followed to its end.
    const ProgressSink cancelling = [&](const CompressProgress& message) {
        // The report goes into the log before the cancel, so the log starts with a compressing
        // message. The log's own answer is returned, so the cancel is not mistaken for a lost
        // receiver.
        const bool delivered = sink(message);
        if (!cancelled)
            cancelled = cancel_compress(state);
        return delivered;
    };
    // The call itself succeeds even though the encode was killed: how a job ended is told by its
    // last message, not by this return value.
    ASSERT_TRUE(run_job(clips.app(), state, cancelling, request).has_value());

    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->has_value());
    const auto messages = log.messages();
    EXPECT_EQ(messages.front().status, JobStatus::compressing);
    EXPECT_EQ(messages.back().status, JobStatus::error);
    EXPECT_EQ(messages.back().error, "ffmpeg exited with code 1");
    for (const auto& message : messages)
        EXPECT_NE(message.status, JobStatus::done);
    EXPECT_FALSE(holds_child(state));
    EXPECT_EQ(messages.back().error_detail, "Cancelled; nothing was saved");
    // Neither at the chosen name nor hidden beside it: a file that cannot play is no result.
    EXPECT_FALSE(std::filesystem::exists(output));
    // The folder is shared with the other tests' clips, so only names with this output's hidden
    // prefix are looked for.
    for (const auto& entry : std::filesystem::directory_iterator(output.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".cancelled_compressed."));
}

// An existing output is replaced only by a finished encode; a broken input leaves it as it was
// and the error carries ffmpeg's own reason.
TEST(RealReplace, FinishedEncodeReplacesTheOldFileAndABrokenInputSaysWhy) {
    auto& clips = Clips::shared();
    const auto source = clips.get(
        "source 2s.mp4", with_tone(video("320x240", "2", x264_fast), "2", {"-c:a", "aac"}));
    // A folder of its own, so that the listing at the end can be compared in full.
    clipsqueeze::testing::TempDir folder;
    const auto output = folder.path() / "result.mp4";
    // The unnamed stream is destroyed at the end of the statement, which writes and closes the
    // file before any job looks at it.
    std::ofstream(output, std::ios::binary) << "last year's result";
    const auto broken = folder.path() / "broken.mp4";
    std::ofstream(broken, std::ios::binary) << "this is no video at all";

    JobRequest request{.input_path = broken.string(),
                       .output_path = output.string(),
                       .goal = QualityGoal{65},
                       .resolution = "original",
                       .preset = "veryfast",
                       .duration_secs = 2.0};
    // Both jobs use the same state, so the failed one must leave it fit for the next.
    CompressProcess state;
    clipsqueeze::testing::MessageLog failed;
    ASSERT_TRUE(run_job(clips.app(), state, failed.sink(), request).has_value());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.messages()[0].error, "ffmpeg exited with code 1");
    EXPECT_EQ(failed.messages()[0].error_detail,
              broken.string() +
                  ": Invalid data found when processing input\nThe original is unchanged");
    EXPECT_EQ(read_all(output), "last year's result");

    request.input_path = source.string();
    clipsqueeze::testing::MessageLog replaced;
    ASSERT_TRUE(run_job(clips.app(), state, replaced.sink(), request).has_value());
    EXPECT_EQ(replaced.messages().back().status, JobStatus::done);
    // operator[] adds an empty entry when there is no video stream, so that case fails the
    // comparison instead of throwing.
    EXPECT_EQ(ffprobe_streams(output)["video"].codec, "h264");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("broken.mp4", "result.mp4")); // no temporary left behind
}

} // namespace
} // namespace clipsqueeze::engine
