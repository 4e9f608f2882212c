// Every kind of source people hand the program, through the real job and Debian's ffmpeg, and
// what comes out checked with ffprobe: a file every player takes, upright, in SDR, with its
// sound, subtitles and recording date. Plus the colour checks of the HDR conversion.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/output_format.hpp"
#include "engine/report/probe.hpp"
#include "engine_test_support.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::describe;
using clipsqueeze::testing::run_job;
using nlohmann::json;

const std::filesystem::path system_ffmpeg = "/usr/bin/ffmpeg";
const std::filesystem::path system_ffprobe = "/usr/bin/ffprobe";

// Failures are recorded with EXPECT, because a fatal assertion cannot be used in a function that
// returns a value. A tool that could not be run gives an empty string, while one that ended with
// an error still gives what it printed. ffmpeg logs its filter reports to stderr, which is what
// want_stderr is for.
std::string run_tool(const std::filesystem::path& tool, const std::vector<std::string>& args,
                     bool want_stderr = false) {
    const auto run = run_collected(EncoderCommand{tool, args});
    EXPECT_TRUE(run.has_value());
    if (!run)
        return {};
    EXPECT_EQ(run->exit_code, 0) << run->stderr_bytes;
    return want_stderr ? run->stderr_bytes : run->stdout_bytes;
}

// A cache folder whose name each parser of a filter chain would otherwise cut or take apart.
const std::string awkward_folder = "cache it's: a,b[c];d\\e";

// The corpus, made once into the build tree by its own script (which makes only what is
// missing), and a folder with ffmpeg beside a stand-in executable for the jobs, with its
// tone-map tables in a folder of an awkward name.
class Corpus {
public:
    Corpus() : m_app(clipsqueeze::testing::app_in(m_dir.path())) {
        std::filesystem::create_symlink(system_ffmpeg, m_dir.path() / "ffmpeg");
        m_app.cache_dir = [cache = m_dir.path() / awkward_folder]()
            -> std::expected<std::filesystem::path, std::string> { return cache; };
        const std::string made = run_tool("/usr/bin/python3", {CLIPSQUEEZE_CORPUS_SCRIPT});
        const json manifest = json::parse(made);
        for (const auto& [kind, path] : manifest.items())
            m_paths[kind] = path.get<std::string>();
    }

    // Made on the first call and kept until the process ends, so the tests of one process share
    // the corpus and the temp folder. Outputs are named by kind and resolution, so two tests that
    // encode the same pair use the same path.
    static Corpus& shared() {
        static Corpus corpus;
        return corpus;
    }

    std::string path(const std::string& kind) const {
        const auto found = m_paths.find(kind);
        EXPECT_NE(found, m_paths.end()) << kind;
        return found == m_paths.end() ? std::string() : found->second;
    }

    JobRequest request(const std::string& kind, const std::string& resolution) const {
        const std::string input = path(kind);
        return JobRequest{.input_path = input,
                          .output_path =
                              (m_dir.path() / (kind + "@" + resolution + ".mp4")).string(),
                          .goal = QualityGoal{65},
                          .resolution = resolution,
                          .preset = "veryfast",
                          .duration_secs = duration_of(input)};
    }

    // What the job on `kind` adds, and why.
    std::string note(const std::string& kind) const {
        return format_note(format_for_source(m_app, request(kind, "original")));
    }

    // Compresses `kind` at the program's default quality; the output's path, empty on failure.
    std::string compress(const std::string& kind, const std::string& resolution) {
        const JobRequest job = request(kind, resolution);
        const std::filesystem::path output = job.output_path;
        CompressProcess state;
        clipsqueeze::testing::MessageLog log;
        const auto result = run_job(m_app, state, log.sink(), job);
        EXPECT_TRUE(result.has_value()) << result.error();
        const auto messages = log.messages();
        EXPECT_FALSE(messages.empty());
        if (messages.empty() || messages.back().status != JobStatus::done) {
            ADD_FAILURE() << (messages.empty() ? "no message" : describe(messages.back()));
            return {};
        }
        return output.string();
    }

    static json probe(const std::string& file) {
        return json::parse(run_tool(
            system_ffprobe, {"-v", "error", "-show_streams", "-show_format", "-of", "json", file}));
    }

    // ffprobe writes the duration as a JSON string, hence the stod; the job needs it in its
    // request, and the tests compare input and output by it.
    static double duration_of(const std::string& file) {
        return std::stod(probe(file)["format"]["duration"].get<std::string>());
    }

private:
    // Has to stay declared before m_app, which is initialised from this folder's path; members are
    // initialised in the order of declaration.
    clipsqueeze::testing::TempDir m_dir;
    AppContext m_app;
    std::map<std::string, std::string> m_paths;
};

// A missing key gives "-", so that an expected value can say that a tag is absent. A key holding
// something other than a string throws.
std::string text_or_dash(const json& object, const std::string& key) {
    return object.contains(key) ? object[key].get<std::string>() : "-";
}

// One source at one resolution, with the facts its output must show. The joined fields are
// compared as whole strings, so they have to be written just as the test builds them:
// "48000/2/eng" is 48000 Hz, two channels, language eng.
struct KindCase {
    std::string kind;
    std::string resolution;
    std::string size;      // as shown: no rotation is left on the output
    std::string colour;    // primaries/transfer/matrix as tagged
    std::string audio;     // rate/channels/language
    std::string subtitles; // codecs of the subtitle streams kept
    std::string recorded;  // creation_time, or "-"
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the case in its output
// instead of dumping the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* out) {
    *out << c.kind << "@" << c.resolution;
}

class CorpusJob : public ::testing::TestWithParam<KindCase> {};

// The stream counts are asserted before front() is used; the checks after them are expectations,
// so one run shows everything that is wrong with an output.
TEST_P(CorpusJob, OutputPlaysEverywhere) {
    const KindCase& c = GetParam();
    Corpus& corpus = Corpus::shared();
    const std::string output = corpus.compress(c.kind, c.resolution);
    ASSERT_FALSE(output.empty());
    const json facts = Corpus::probe(output);

    std::vector<json> videos, audios;
    std::string subtitles;
    // Streams of other types are passed over. Subtitle codecs are joined by spaces, so two kept
    // tracks would read "mov_text mov_text" and fail a case that expects one.
    for (const json& stream : facts["streams"]) {
        const std::string type = stream["codec_type"];
        if (type == "video")
            videos.push_back(stream);
        else if (type == "audio")
            audios.push_back(stream);
        else if (type == "subtitle")
            subtitles += (subtitles.empty() ? "" : " ") + stream["codec_name"].get<std::string>();
    }
    // ffprobe lists an attached picture as a video stream too, so a cover image carried into the
    // output would make this 2.
    ASSERT_EQ(videos.size(), 1u);
    ASSERT_EQ(audios.size(), 1u);
    const json& v = videos.front();
    EXPECT_EQ(v["codec_name"], "h264");
    // Profiles such as High 10 or High 4:4:4 Predictive, which many players refuse, are left out
    // and fail here.
    const std::set<std::string> players_take{"High", "Main", "Constrained Baseline", "Baseline"};
    EXPECT_TRUE(players_take.contains(v["profile"].get<std::string>())) << v["profile"];
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_GT(v["level"].get<int>(), 0);
    EXPECT_EQ(std::to_string(v["width"].get<int>()) + "x" + std::to_string(v["height"].get<int>()),
              c.size);
    // ffprobe puts the rotation matrix in this list, along with HDR metadata such as mastering
    // display values, so its absence shows that none was carried over. The message reads the key
    // only after the check failed, when it is known to exist.
    EXPECT_FALSE(v.contains("side_data_list")) << v["side_data_list"].dump();
    EXPECT_EQ(text_or_dash(v, "color_primaries") + "/" + text_or_dash(v, "color_transfer") + "/" +
                  text_or_dash(v, "color_space"),
              c.colour);

    const json& a = audios.front();
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["profile"], "LC");
    // An empty object stands in for missing tags, so that the language then reads "-" instead of
    // raising an error. The same is done for the container's tags below.
    const json tags = a.value("tags", json::object());
    EXPECT_EQ(a["sample_rate"].get<std::string>() + "/" + std::to_string(a["channels"].get<int>()) +
                  "/" + text_or_dash(tags, "language"),
              c.audio);
    EXPECT_EQ(subtitles, c.subtitles);
    EXPECT_EQ(text_or_dash(facts["format"].value("tags", json::object()), "creation_time"),
              c.recorded);

    // The tolerance grows with the clip: 2% allows 0.2 s on a 10 s source.
    const double in = Corpus::duration_of(corpus.path(c.kind));
    const double out = std::stod(facts["format"]["duration"].get<std::string>());
    EXPECT_NEAR(out, in, in * 0.02);
}

// The expected colour of an output without any colour tags; sources converted from HDR must carry
// the full set of BT.709 tags instead.
const std::string sdr = "-/-/-";
const std::string bt709 = "bt709/bt709/bt709";
const std::string phone_date = "2023-06-14T16:32:08.000000Z";

// The resolution is the length of the short side: 1080x1920 at "720" gives 720x1280. The other
// side keeps the shape and stays even, as 4:2:0 needs: 720x1280 at "480" would be 853.3 high and
// comes out as 854.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CorpusJob,
    ::testing::Values(
        KindCase{"plain", "original", "640x360", sdr, "48000/2/und", "", "-"},
        KindCase{"phone_portrait", "original", "1080x1920", sdr, "48000/2/eng", "", phone_date},
        KindCase{"phone_portrait", "720", "720x1280", sdr, "48000/2/eng", "", phone_date},
        KindCase{"phone_hdr_hlg", "original", "720x1280", bt709, "48000/2/eng", "", phone_date},
        KindCase{"phone_hdr_hlg", "480", "480x854", bt709, "48000/2/eng", "", phone_date},
        KindCase{"phone_dolby_vision", "original", "720x1280", bt709, "48000/2/eng", "",
                 phone_date},
        KindCase{"hdr10_pq", "original", "640x360", bt709, "48000/2/und", "", "-"},
        KindCase{"prores_422_10", "original", "640x360", sdr, "48000/2/und", "", "-"},
        KindCase{"screen_444", "original", "640x400", sdr, "48000/2/und", "", "-"},
        KindCase{"odd_size", "original", "640x360", "-/-/bt470bg", "48000/2/und", "", "-"},
        KindCase{"interlaced_ts", "original", "720x576", sdr, "48000/2/deu", "", "-"},
        KindCase{"mkv_subtitles", "original", "640x360", sdr, "48000/2/eng", "mov_text",
                 "2021-02-03T04:05:06.000000Z"},
        KindCase{"cover_art", "original", "480x270", sdr, "48000/2/und", "", "-"},
        KindCase{"audio_96k_24bit", "original", "640x360", sdr, "48000/2/und", "", "-"},
        KindCase{"audio_7_1", "original", "640x360", sdr, "48000/6/und", "", "-"},
        KindCase{"vp9_opus", "original", "640x360", sdr, "48000/2/und", "", "-"}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so the "@" of
        // the printed form cannot be used. The resolution keeps kinds that appear twice apart.
        return info.param.kind + "_" + info.param.resolution;
    });

// ffmpeg's field-order detector over a file's pictures: how many it takes for interlaced (top or
// bottom field first) and how many for whole pictures.
struct FieldCount {
    int interlaced = 0;
    int progressive = 0;
};

FieldCount detect_fields(const std::string& file) {
    const std::string report = run_tool(
        system_ffmpeg, {"-hide_banner", "-i", file, "-vf", "idet", "-f", "null", "-"}, true);
    // "[Parsed_idet_0 @ 0x...] Multi frame detection: TFF:    50 BFF:     0 Progressive:     0"
    const std::size_t multi = report.find("Multi frame detection:");
    EXPECT_NE(multi, std::string::npos) << report;
    if (multi == std::string::npos)
        return {};
    std::istringstream line(
        report.substr(multi + std::string_view("Multi frame detection:").size()));
    std::string label;
    int tff = 0;
    int bff = 0;
    int progressive = 0;
    line >> label >> tff >> label >> bff >> label >> progressive;
    return {tff + bff, progressive};
}

// A field-interleaved source comes out as whole pictures. The detector calls every picture of
// the source interlaced; a deinterlacer's output still trips it now and then on sharp edges in
// motion (4 of 50 with Debian's ffmpeg 5.1.9), so "whole pictures" is nine in ten or more.
TEST(CorpusJobPicture, InterlacedSourceComesOutProgressive) {
    Corpus& corpus = Corpus::shared();
    const FieldCount source = detect_fields(corpus.path("interlaced_ts"));
    EXPECT_GT(source.interlaced, 9 * source.progressive) << "the source must be interlaced";
    const std::string output = corpus.compress("interlaced_ts", "original");
    ASSERT_FALSE(output.empty());
    const FieldCount result = detect_fields(output);
    EXPECT_GT(result.progressive, 0);
    EXPECT_LE(10 * result.interlaced, result.progressive + result.interlaced)
        << result.interlaced << " interlaced, " << result.progressive << " progressive";
}

// The BT.709 bars sent through HLG and through PQ (SDR white at 100 nits) come back close to
// the bars themselves, through the sampled tables the jobs use.
TEST(CorpusJobColour, SdrContentOfHdrSourcesComesBack) {
    Corpus& corpus = Corpus::shared();
    for (const std::string kind : {"pattern_hlg", "pattern_pq"}) {
        SCOPED_TRACE(kind);
        const std::string output = corpus.compress(kind, "original");
        ASSERT_FALSE(output.empty());
        EXPECT_NE(corpus.note(kind).find("through the sampled table"), std::string::npos)
            << corpus.note(kind);
        const std::string report =
            run_tool(system_ffmpeg,
                     {"-hide_banner", "-i", output, "-i", corpus.path("pattern_sdr"), "-lavfi",
                      "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr", "-f",
                      "null", "-"},
                     true);
        const std::size_t at = report.find("average:");
        ASSERT_NE(at, std::string::npos) << report;
        const double average = std::stod(report.substr(at + 8));
        std::cout << kind << " PSNR average " << average << " dB\n";
        EXPECT_GE(average, 30.0) << report.substr(report.rfind("PSNR", at));
    }
}

// A 100-1000 nit grey ramp keeps many steps below SDR white instead of one flat clipped white.
// (Two rows: a 4:2:0 picture is cropped by whole chroma rows.)
TEST(CorpusJobColour, HighlightsAreCompressedNotClipped) {
    Corpus& corpus = Corpus::shared();
    for (const std::string kind : {"ramp_pq", "ramp_hlg"}) {
        SCOPED_TRACE(kind);
        const std::string output = corpus.compress(kind, "original");
        ASSERT_FALSE(output.empty());
        // Takes two full-width rows from the middle of the first frame and keeps only their luma,
        // so stdout holds one byte per pixel and nothing else.
        const std::string row =
            run_tool(system_ffmpeg,
                     {"-hide_banner", "-loglevel", "error", "-i", output, "-vf",
                      "crop=iw:2:0:ih/2,extractplanes=y", "-frames:v", "1", "-f", "rawvideo", "-"});
        ASSERT_FALSE(row.empty());
        std::set<unsigned char> levels;
        for (const char c : row) {
            // Where char is signed, bright samples would be negative and slip under the limit
            // below; the cast restores 0 to 255. 235 is white in limited-range video, so levels
            // above it are not counted as steps. A ramp clipped to white would leave a single
            // level in the set.
            const auto level = static_cast<unsigned char>(c);
            if (level <= 235)
                levels.insert(level);
        }
        std::cout << kind << " distinct levels " << levels.size() << "\n";
        EXPECT_GE(levels.size(), 20u);
    }
}

} // namespace
} // namespace clipsqueeze::engine
