#include "engine/compress_job.hpp"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

TEST(CrfForQuality, MapsQualityInFloatingPoint) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {0, 53},   {5, 51},  {50, 35}, {65, 30}, {95, 20}, {100, 18},
        {101, 18}, {150, 1}, {200, 0}, {10, 49}, {35, 41}, {4294967295u, 0},
    };
    for (const auto& [quality, crf] : cases) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        EXPECT_EQ(crf_for_quality(quality), crf);
    }
}

TEST(CrfForQuality, FollowsTheFloatingPointFormulaOverAWideRange) {
    // Catches integer arithmetic or a changed order of operations; no whole-number quality lands
    // on an exact half, so the rounding direction itself shows only in the table above.
    for (std::uint32_t q = 0; q <= 300; ++q) {
        SCOPED_TRACE(q);
        const double exact = (100.0 - q) * 33.0 / 95.0 + 18.0;
        const double expected = exact <= 0.0 ? 0.0 : std::floor(exact + 0.5);
        EXPECT_EQ(crf_for_quality(q), static_cast<std::uint32_t>(expected));
    }
}

TEST(IsPlainResolution, AcceptsHeightsAndRefusesFilterSyntax) {
    for (const char* plain : {"original", "Original", "720", "1080", "", "ih/2", "-2"}) {
        SCOPED_TRACE(plain);
        EXPECT_TRUE(is_plain_resolution(plain));
    }
    for (const char* unsafe : {"720,hflip", "720;[in]null", "720:flags=lanczos", "720[out]",
                               "'720'", "720\\,x", "720 ", "720=x", "7\n20"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_FALSE(is_plain_resolution(unsafe));
    }
}

CompressRequest request_for(std::uint32_t quality, std::string resolution) {
    CompressRequest request;
    request.input_path = "/in/My Clip \"1\" ñ.mov";
    request.output_path = "/out/My Clip_compressed.mp4";
    request.quality = quality;
    request.resolution = std::move(resolution);
    request.preset = "veryfast";
    request.duration_secs = 10.0;
    return request;
}

TEST(CompressArguments, BuildsTheExactList) {
    using Args = std::vector<std::string>;
    const std::string in = "/in/My Clip \"1\" ñ.mov";
    const std::string out = "/out/My Clip_compressed.mp4";
    const auto tail = [&](const std::string& crf) {
        return Args{"-c:v", "libx264", "-crf", crf,         "-preset",    "veryfast", "-c:a",
                    "aac",  "-b:a",    "128k", "-movflags", "+faststart", out};
    };
    const auto join = [](Args head, const Args& rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    const Args head{"-y", "-progress", "pipe:1", "-i", in};
    struct Case {
        std::uint32_t quality;
        std::string resolution;
        Args expected;
    };
    const std::vector<Case> cases = {
        {65, "original", join(head, tail("30"))},
        {65, "720", join(join(head, {"-vf", "scale=-2:720"}), tail("30"))},
        {65, "Original", join(join(head, {"-vf", "scale=-2:Original"}), tail("30"))},
        {65, "", join(join(head, {"-vf", "scale=-2:"}), tail("30"))},
        {0, "original", join(head, tail("53"))},
        {200, "original", join(head, tail("0"))},
        {100, "1080", join(join(head, {"-vf", "scale=-2:1080"}), tail("18"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality) + ", resolution \"" + c.resolution +
                     "\"");
        EXPECT_EQ(compress_arguments(request_for(c.quality, c.resolution)), c.expected);
    }
    EXPECT_EQ(compress_arguments(request_for(65, "original")).size(), 18u);
}

TEST(CompressArguments, PassesThePresetUnchanged) {
    CompressRequest request = request_for(65, "original");
    request.preset = "slow -x";
    const auto args = compress_arguments(request);
    EXPECT_EQ(args[9], "-preset");
    EXPECT_EQ(args[10], "slow -x");
}

struct Expected {
    std::string status;
    double progress;
    std::string speed;
    double out_time_secs;
};

void expect_messages(const std::vector<CompressProgress>& got, const std::vector<Expected>& want,
                     const std::string& output_path = "/out/x.mp4") {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(got[i].status, want[i].status);
        EXPECT_DOUBLE_EQ(got[i].progress, want[i].progress);
        EXPECT_EQ(got[i].speed, want[i].speed);
        EXPECT_DOUBLE_EQ(got[i].out_time_secs, want[i].out_time_secs);
        EXPECT_FALSE(got[i].error.has_value());
        if (want[i].status == "done") {
            EXPECT_EQ(got[i].output_path, output_path);
        } else {
            EXPECT_FALSE(got[i].output_path.has_value());
        }
    }
}

TEST(ProgressReader, TurnsReportLinesIntoMessages) {
    struct Case {
        std::string name;
        double duration;
        std::vector<std::string> events; // one StdoutLine each
        std::vector<Expected> expected;
    };
    const std::vector<Case> cases = {
        {"three lines, three events",
         10.0,
         {"out_time_us=2500000", "speed=1.5x", "progress=continue"},
         {{"compressing", 0.25, "1.5x", 2.5}}},
        {"three lines in one event with CR LF",
         10.0,
         {"out_time_us=2500000\r\nspeed=1.5x\r\nprogress=continue\r\n"},
         {{"compressing", 0.25, "1.5x", 2.5}}},
        {"line feeds kept on each event",
         10.0,
         {"out_time_us=2500000\n", "speed=1.5x\n", "progress=continue\n"},
         {{"compressing", 0.25, "1.5x", 2.5}}},
        {"N/A keeps the position",
         10.0,
         {"out_time_us=5000000", "progress=continue", "out_time_us=N/A", "progress=continue"},
         {{"compressing", 0.5, "", 5.0}, {"compressing", 0.5, "", 5.0}}},
        {"blanks around key and value",
         10.0,
         {"  speed  =  2.25x  ", "progress=continue"},
         {{"compressing", 0.0, "2.25x", 0.0}}},
        {"unicode blanks around the value",
         10.0,
         {"speed=\xC2\xA0"
          "3x\xE3\x80\x80",
          "progress=continue"},
         {{"compressing", 0.0, "3x", 0.0}}},
        {"capital S is another key",
         10.0,
         {"Speed=9x", "progress=continue"},
         {{"compressing", 0.0, "", 0.0}}},
        {"speed before any speed line is empty",
         10.0,
         {"out_time_us=1000000", "progress=continue"},
         {{"compressing", 0.1, "", 1.0}}},
        {"duration 0 gives progress 0",
         0.0,
         {"out_time_us=1000000", "progress=continue", "out_time_us=2000000", "progress=continue"},
         {{"compressing", 0.0, "", 1.0}, {"compressing", 0.0, "", 2.0}}},
        {"negative duration gives progress 0",
         -5.0,
         {"out_time_us=1000000", "progress=continue"},
         {{"compressing", 0.0, "", 1.0}}},
        {"position past the duration gives 1",
         10.0,
         {"out_time_us=12000000", "progress=continue"},
         {{"compressing", 1.0, "", 12.0}}},
        {"negative position is not capped below",
         10.0,
         {"out_time_us=-1000000", "progress=continue"},
         {{"compressing", -0.1, "", -1.0}}},
        {"end short of the duration is done",
         10.0,
         {"out_time_us=4000000", "speed=2x", "progress=end"},
         {{"done", 1.0, "2x", 4.0}}},
        {"lines without = and unknown keys are skipped",
         10.0,
         {"frame=12", "garbage", "", "=", "progress continue", "progress=continue"},
         {{"compressing", 0.0, "", 0.0}}},
        {"value keeps later = signs",
         10.0,
         {"speed=a=b", "progress=continue"},
         {{"compressing", 0.0, "a=b", 0.0}}},
        {"exponent and sign in out_time_us",
         10.0,
         {"out_time_us=+3e6", "progress=continue"},
         {{"compressing", 0.3, "", 3.0}}},
        {"hexadecimal out_time_us is skipped",
         10.0,
         {"out_time_us=0x10", "progress=continue"},
         {{"compressing", 0.0, "", 0.0}}},
        {"any other progress value is compressing",
         10.0,
         {"progress=END", "progress= end "},
         {{"compressing", 0.0, "", 0.0}, {"done", 1.0, "", 0.0}}},
        {"last piece without a feed counts",
         10.0,
         {"speed=1x\nprogress=continue"},
         {{"compressing", 0.0, "1x", 0.0}}},
        {"invalid UTF-8 is replaced and the line still read",
         10.0,
         {"speed=\xFF"
          "1.5x",
          "progress=continue"},
         {{"compressing", 0.0,
           "\xEF\xBF\xBD"
           "1.5x",
           0.0}}},
        {"each progress line sends one message",
         20.0,
         {"out_time_us=1000000", "progress=continue", "out_time_us=2000000", "speed=1x",
          "progress=continue", "progress=end"},
         {{"compressing", 0.05, "", 1.0},
          {"compressing", 0.1, "1x", 2.0},
          {"done", 1.0, "1x", 2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressReader reader(c.duration, "/out/x.mp4");
        std::vector<CompressProgress> messages;
        for (const std::string& event : c.events)
            reader.feed(event, messages);
        expect_messages(messages, c.expected);
    }
}

TEST(ProgressReader, NonFinitePositionCapsAtOne) {
    ProgressReader reader(10.0, "/out/x.mp4");
    std::vector<CompressProgress> messages;
    reader.feed("out_time_us=inf\nprogress=continue\n", messages);
    reader.feed("out_time_us=nan\nprogress=continue\n", messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].progress, 1.0);
    EXPECT_TRUE(std::isinf(messages[0].out_time_secs));
    EXPECT_EQ(messages[1].progress, 1.0);
    EXPECT_TRUE(to_json(messages[1])["out_time_secs"].is_null());
}

TEST(ProgressReader, ReadsARealReport) {
    std::ifstream file(std::string(CLIPSQUEEZE_ENGINE_FIXTURES) + "/progress_h264_720p.txt",
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    ProgressReader reader(2.0, "/out/x.mp4");
    std::vector<CompressProgress> messages;
    std::string line;
    while (std::getline(file, line))
        reader.feed(line, messages);
    expect_messages(messages,
                    {{"compressing", 0.01161, "2.22x", 0.02322}, {"done", 1.0, "5.25x", 2.020136}});
}

TEST(JobMessages, EventsOtherThanOutputLines) {
    struct Case {
        std::string name;
        ToolEvent event;
        std::vector<std::string> errors; // one "error" message per entry
    };
    const std::vector<Case> cases = {
        {"exit 0", Exited{0, std::nullopt}, {}},
        {"exit 1", Exited{1, std::nullopt}, {"ffmpeg exited with code 1"}},
        {"exit 255", Exited{255, std::nullopt}, {"ffmpeg exited with code 255"}},
        {"negative code",
         Exited{-1073741510, std::nullopt},
         {"ffmpeg exited with code -1073741510"}},
        {"ended by a signal", Exited{std::nullopt, 9}, {"ffmpeg exited with code signal 9"}},
        {"no code, no signal",
         Exited{std::nullopt, std::nullopt},
         {"ffmpeg exited with code unknown"}},
        {"failure text unchanged",
         Failure{"Reading failed: Broken pipe"},
         {"Reading failed: Broken pipe"}},
        {"standard error is ignored", StderrLine{"progress=end"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressReader reader(10.0, "/out/x.mp4");
        std::vector<CompressProgress> messages;
        messages_for_event(c.event, reader, messages);
        ASSERT_EQ(messages.size(), c.errors.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(to_json(messages[i]).dump(),
                      R"({"status":"error","progress":0.0,"speed":"","out_time_secs":0.0,)"
                      R"("error":)" +
                          nlohmann::json(c.errors[i]).dump() + R"(,"output_path":null})");
        }
    }
}

TEST(JobMessages, StdoutLinesGoThroughTheReader) {
    ProgressReader reader(4.0, "/out/x.mp4");
    std::vector<CompressProgress> messages;
    messages_for_event(StdoutLine{"out_time_us=1000000"}, reader, messages);
    messages_for_event(StdoutLine{"progress=end"}, reader, messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(to_json(messages[0]).dump(),
              R"({"status":"done","progress":1.0,"speed":"","out_time_secs":1.0,)"
              R"("error":null,"output_path":"/out/x.mp4"})");
}

TEST(CompressProgressJson, CompressingMessageCarriesAllSixKeys) {
    ProgressReader reader(10.0, "/out/x.mp4");
    std::vector<CompressProgress> messages;
    reader.feed("out_time_us=2500000\nspeed=1.5x\nprogress=continue\n", messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(to_json(messages[0]).dump(),
              R"({"status":"compressing","progress":0.25,"speed":"1.5x","out_time_secs":2.5,)"
              R"("error":null,"output_path":null})");
}

TEST(DescribeExit, NamesTheCodeOrTheSignal) {
    EXPECT_EQ(describe_exit(Exited{0, std::nullopt}), "0");
    EXPECT_EQ(describe_exit(Exited{1, std::nullopt}), "1");
    EXPECT_EQ(describe_exit(Exited{-2, std::nullopt}), "-2");
    EXPECT_EQ(describe_exit(Exited{std::nullopt, 15}), "signal 15");
    EXPECT_EQ(describe_exit(Exited{std::nullopt, std::nullopt}), "unknown");
}

} // namespace
} // namespace clipsqueeze::engine
