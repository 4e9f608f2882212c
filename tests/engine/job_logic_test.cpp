/*
 * Checks the steps between a job request and its last message without starting ffmpeg. On the way
 * in, a quality becomes a CRF and a request becomes an exact argument list. On the way out,
 * ProgressReader gathers position and speed from report lines and makes a message at each progress
 * line. JobReport sits above it: it passes the compressing messages on at once, but holds back the
 * end until the exit or a failure is known. Its final_message therefore comes after the job's last
 * event. Most tests are tables, with a fresh reader or report for each row because both keep state
 * between calls.
 */
#include "engine/job/compress_job.hpp"
#include "engine/job/job_report.hpp"
#include "engine/report/progress_reader.hpp"
#include "engine/report/reason_line.hpp"
#include "engine_test_support.hpp"
#include "support/shared_fixtures.hpp"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::describe;

TEST(CrfForQuality, MapsTheSlidersQualitiesAsThePageDoes) {
    // The page's test reads the same table.
    const auto cases = testing::shared_fixture("quality_crf.json").at("cases");
    // An empty or shortened table would let the loop below pass while checking little or nothing,
    // so the number of rows is checked first.
    ASSERT_GE(cases.size(), 10u);
    for (const auto& c : cases) {
        const auto quality = c.at("quality").get<std::uint32_t>();
        SCOPED_TRACE("quality " + std::to_string(quality));
        EXPECT_EQ(crf_for_quality(quality), c.at("crf").get<std::uint32_t>());
    }
}

// Above 100 the difference 100 - quality is negative. In 32-bit unsigned arithmetic it would wrap:
// for 4294967295 it would become 101 and give CRF 53 instead of 0. In floating point, 150 gives
// -50 * 33 / 95 + 18 = 0.63, which rounds to 1, and 200 gives about -16.7, which is held at 0.
TEST(CrfForQuality, MapsQualityInFloatingPoint) {
    // Beyond the slider's range, where only the backend has to hold.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {101, 18},
        {150, 1},
        {200, 0},
        {4294967295u, 0},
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
        // The literal 100.0 makes the subtraction floating point, so q above 100 gives a negative
        // number rather than a wrapped one. For q = 65 this is 35 * 33 / 95 + 18 = 30.16, and so
        // CRF 30.
        const double exact = (100.0 - q) * 33.0 / 95.0 + 18.0;
        // Values at or below zero, from q = 152 on, are held at 0 first, because converting a
        // negative double to an unsigned type is undefined. An exact half would need 66 * (100 -
        // q) to equal 95 times an odd number, an even number equal to an odd one, so it cannot
        // occur.
        const double expected = exact <= 0.0 ? 0.0 : std::floor(exact + 0.5);
        EXPECT_EQ(crf_for_quality(q), static_cast<std::uint32_t>(expected));
    }
}

TEST(IsPlainResolution, AcceptsHeightsAndRefusesFilterSyntax) {
    // Plain does not mean numeric. The empty text, an expression such as ih/2 and a negative
    // number all pass, since none of them can end the height's place in the scale filter.
    for (const char* plain : {"original", "Original", "720", "1080", "", "ih/2", "-2"}) {
        SCOPED_TRACE(plain);
        EXPECT_TRUE(is_plain_resolution(plain));
    }
    // The text lands behind "scale=-2:" in a filter argument. There a comma starts another filter,
    // a semicolon another chain, a colon or equals sign another option, brackets name a stream,
    // and quotes and backslashes change how the rest is read. Blanks and line feeds are refused as
    // well.
    for (const char* unsafe : {"720,hflip", "720;[in]null", "720:flags=lanczos", "720[out]",
                               "'720'", "720\\,x", "720 ", "720=x", "7\n20"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_FALSE(is_plain_resolution(unsafe));
    }
}

// The input name holds blanks, double quotes and a non-ASCII letter, so the argument tests also
// show that such a path stays one list element, with no quoting or escaping added.
JobRequest request_for(std::uint32_t quality, std::string resolution) {
    JobRequest request;
    request.input_path = "/in/My Clip \"1\" ñ.mov";
    request.output_path = "/out/My Clip_compressed.mp4";
    request.goal = QualityGoal{quality};
    request.resolution = std::move(resolution);
    request.preset = "veryfast";
    request.duration_secs = 10.0;
    return request;
}

TEST(CompressArguments, BuildsTheExactList) {
    using Args = std::vector<std::string>;
    // Both paths reach ffmpeg as local files only.
    const std::string in = "file:/in/My Clip \"1\" ñ.mov";
    const std::string out = "file:/out/My Clip_compressed.mp4";
    // What follows the input and the optional filter is the same for all rows but for the CRF. The
    // output path has to stay last, since ffmpeg applies the options before an output to that
    // output.
    const auto tail = [&](const std::string& crf) {
        return Args{"-c:v", "libx264", "-crf", crf,         "-preset",    "veryfast", "-c:a",
                    "aac",  "-b:a",    "128k", "-movflags", "+faststart", out};
    };
    // Takes head by value, so that the shared beginning below is copied and one row cannot change
    // it for the next.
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
    // Only the exact text "original" leaves the filter out. "Original" and the empty text go into
    // the scale filter as they are, so the comparison is case-sensitive and an empty resolution is
    // not a request for the original size. The width -2 lets ffmpeg pick an even width that keeps
    // the proportions.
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
        EXPECT_EQ(encode_arguments(
                      quality_plan(request_for(c.quality, c.resolution), QualityGoal{c.quality})),
                  c.expected);
    }
    // Five arguments up to the input and thirteen from -c:v to the output path make 18; with a
    // resolution the filter adds two more.
    EXPECT_EQ(encode_arguments(quality_plan(request_for(65, "original"), QualityGoal{65})).size(),
              18u);
}

TEST(CompressArguments, PassesThePresetUnchanged) {
    JobRequest request = request_for(65, "original");
    request.preset = "slow -x";
    const auto args = encode_arguments(quality_plan(request, QualityGoal{65}));
    // Without a filter, positions 0 to 4 run up to the input, 5 to 8 hold the codec and the CRF,
    // and the preset pair follows at 9 and 10. The blank in "slow -x" must not split it into a
    // further option.
    EXPECT_EQ(args[9], "-preset");
    EXPECT_EQ(args[10], "slow -x");
}

// The parts of a message that differ from row to row. The output path and the error are left out
// because expect_messages derives what they must be from the status.
struct Expected {
    std::string status;
    double progress;
    std::string speed;
    double out_time_secs;
};

void expect_messages(const std::vector<CompressProgress>& got, const std::vector<Expected>& want,
                     const std::string& output_path = "/out/x.mp4") {
    // Ends this helper at a wrong count, so that the loop cannot read past the end of the shorter
    // list. The calling test carries on, as a fatal check leaves just the function it stands in.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(status_name(got[i].status), want[i].status);
        EXPECT_DOUBLE_EQ(got[i].progress, want[i].progress);
        EXPECT_EQ(got[i].speed, want[i].speed);
        EXPECT_DOUBLE_EQ(got[i].out_time_secs, want[i].out_time_secs);
        EXPECT_FALSE(got[i].error.has_value());
        // The output path travels with the finished message alone, so a compressing message that
        // carries one fails here.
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
    // Positions arrive in microseconds: 2500000 is 2.5 seconds, and over a duration of 10 gives
    // 0.25. Position and speed keep their last readable value until a new one comes, and a
    // duration of zero or less gives progress 0 instead of a division. Some literals are split
    // after a hexadecimal escape because the digit that follows would otherwise be read as part of
    // it.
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
        // The reader remembers position and speed, so one shared between rows would carry values
        // from one row into the next.
        ProgressReader reader(c.duration, "/out/x.mp4");
        std::vector<CompressProgress> messages;
        for (const std::string& event : c.events)
            reader.feed(event, messages);
        expect_messages(messages, c.expected);
    }
}

// An infinite or NaN position still gives progress 1, so the bar gets a number in range, while
// out_time_secs hands on the raw value. NaN is unequal to itself, which is why isnan is used
// instead of a comparison.
TEST(ProgressReader, NonFinitePositionCapsAtOne) {
    ProgressReader reader(10.0, "/out/x.mp4");
    std::vector<CompressProgress> messages;
    reader.feed("out_time_us=inf\nprogress=continue\n", messages);
    reader.feed("out_time_us=nan\nprogress=continue\n", messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].progress, 1.0);
    EXPECT_TRUE(std::isinf(messages[0].out_time_secs));
    EXPECT_EQ(messages[1].progress, 1.0);
    EXPECT_TRUE(std::isnan(messages[1].out_time_secs));
}

TEST(ProgressReader, ReadsARealReport) {
    // Binary mode keeps the line ends as they are in the file. getline then removes the line feed,
    // so the reader gets lines without one, as in the first row of the table above.
    std::ifstream file(std::string(CLIPSQUEEZE_ENGINE_FIXTURES) + "/progress_h264_720p.txt",
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    ProgressReader reader(2.0, "/out/x.mp4");
    std::vector<CompressProgress> messages;
    std::string line;
    while (std::getline(file, line))
        reader.feed(line, messages);
    // With a duration of 2 seconds, 0.02322 / 2 gives 0.01161. The last position, 2.020136, lies
    // past the duration, yet the finished message reports exactly 1 and keeps the true position.
    expect_messages(messages,
                    {{"compressing", 0.01161, "2.22x", 0.02322}, {"done", 1.0, "5.25x", 2.020136}});
}

// One job's events in order, and the one final message they add up to.
TEST(JobReport, FinalMessageByHowTheProcessEnded) {
    struct Case {
        std::string name;
        std::vector<ToolEvent> events;
        // Whether the user cancelled is not an event in the stream; the caller hands it to
        // final_message at the end.
        bool cancelled;
        std::string status;
        std::string error;  // of an "error"
        std::string detail; // empty: none
    };
    const StdoutLine end{"progress=end"};
    // Done needs both the end line on standard output and exit code 0. A Failure wins even when an
    // exit follows it. The detail comes from standard error, passing over closing lines such as
    // "Conversion failed!" that give no cause. A cancel drops the detail, since lines written
    // while being stopped explain nothing, but it does not undo a job that had already finished.
    const std::vector<Case> cases = {
        {"end, then exit 0", {end, Exited{0, std::nullopt}}, false, "done", "", ""},
        {"exit 0 without end",
         {StdoutLine{"progress=continue"}, Exited{0, std::nullopt}},
         false,
         "error",
         "ffmpeg ended before the end of the video",
         ""},
        {"end, then exit 1 (full disk)",
         {end, StderrLine{"Error closing file o.mp4: No space left on device"},
          StderrLine{"Conversion failed!"}, Exited{1, std::nullopt}},
         false,
         "error",
         "ffmpeg exited with code 1",
         "Error closing file o.mp4: No space left on device"},
        {"exit 255",
         {Exited{255, std::nullopt}},
         false,
         "error",
         "ffmpeg exited with code 255",
         ""},
        {"negative code",
         {Exited{-1073741510, std::nullopt}},
         false,
         "error",
         "ffmpeg exited with code -1073741510",
         ""},
        {"ended by a signal",
         {Exited{std::nullopt, 9}},
         false,
         "error",
         "ffmpeg exited with code signal 9",
         ""},
        {"no code, no signal",
         {Exited{std::nullopt, std::nullopt}},
         false,
         "error",
         "ffmpeg exited with code unknown",
         ""},
        {"cancelled: the reason is not shown",
         {StderrLine{"out.mp4: Invalid argument"}, Exited{1, std::nullopt}},
         true,
         "error",
         "ffmpeg exited with code 1",
         ""},
        {"cancelled after the end: done all the same",
         {end, Exited{0, std::nullopt}},
         true,
         "done",
         "",
         ""},
        {"failure text unchanged, and it wins over the exit",
         {Failure{"Reading failed: Broken pipe"}, Exited{1, std::nullopt}},
         false,
         "error",
         "Reading failed: Broken pipe",
         ""},
        {"a failed wait gives no exit",
         {end, Failure{"waiting failed"}},
         false,
         "error",
         "waiting failed",
         ""},
        {"a stream that ends without either",
         {end},
         false,
         "error",
         "ffmpeg ended without reporting how",
         ""},
        {"standard error never ends the report",
         {StderrLine{"progress=end"}, Exited{0, std::nullopt}},
         false,
         "error",
         "ffmpeg ended before the end of the video",
         "progress=end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobReport report(10.0, "/out/x.mp4");
        std::vector<CompressProgress> sent;
        for (const ToolEvent& event : c.events)
            report.on_event(event, sent);
        // The end line is held back because ffmpeg can still fail after writing it, as in the full
        // disk row, where a done message sent at once would have been wrong.
        for (const CompressProgress& early : sent) // nothing final goes out before the end
            EXPECT_EQ(early.status, JobStatus::compressing);
        const CompressProgress last = report.final_message(c.cancelled);
        if (c.status == std::string("done")) {
            // The two blanks in a row surround the empty speed, as no row here reports one.
            EXPECT_EQ(describe(last), "done 1  0 output_path=/out/x.mp4");
        } else {
            EXPECT_EQ(describe(last), "error 0  0 error=" + std::string(c.error) +
                                          (std::string(c.detail).empty()
                                               ? ""
                                               : " error_detail=" + std::string(c.detail)));
        }
    }
}

TEST(JobReport, CompressingMessagesGoOutAtOnce) {
    JobReport report(4.0, "/out/x.mp4");
    std::vector<CompressProgress> sent;
    report.on_event(StdoutLine{"out_time_us=1000000"}, sent);
    report.on_event(StdoutLine{"progress=continue"}, sent);
    // The position and the end arrive in one event. Nothing is sent for it, but the position is
    // kept and comes back in the final message as 4 seconds.
    report.on_event(StdoutLine{"out_time_us=4000000\nprogress=end"}, sent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, JobStatus::compressing);
    EXPECT_DOUBLE_EQ(sent[0].progress, 0.25);
    report.on_event(Exited{0, std::nullopt}, sent);
    EXPECT_EQ(sent.size(), 1u);
    const CompressProgress done = report.final_message(false);
    EXPECT_EQ(done.status, JobStatus::done);
    EXPECT_DOUBLE_EQ(done.out_time_secs, 4.0);
}

// Real closing lines of ffmpeg 5.1: which of them can say why it failed.
TEST(JobReport, ReasonsAmongFfmpegsLastLines) {
    // A colon followed by text is not enough to make a reason: encoder statistics, stream details
    // and file headings have one too. A wrong yes here would show the user such a line as the
    // cause of the failure.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/nonexist/out.mp4: No such file or directory", true},
        {"missing.mp4: No such file or directory", true},
        {"out: Invalid argument", true},
        {"Error closing file small/out.mp4: No space left on device", true},
        {"av_interleaved_write_frame(): No space left on device", true},
        {"Conversion failed!", false},
        {"[libx264 @ 0x55bdfb9bd6c0] kb/s:26.86", false},
        {"[aac @ 0x55bdfb9b2300] Qavg: 62831.434", false},
        {"frame=  466 fps=156 q=-1.0 Lsize=       0kB time=00:00:18.69 speed=6.26x", false},
        {"video:62kB audio:205kB subtitle:0kB other streams:0kB global headers:0kB", false},
        {"    Last message repeated 19 times", false},
        {"      handler_name    : SoundHandler", false},
        {"Press [q] to stop, [?] for help", false},
        {"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'in.mp4':", false},
        {"Output #0, mp4, to 'out.mp4':", false},
        {"Stream mapping:", false},
        {"ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers", false},
        {"", false},
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(reads_as_reason(line), reason);
    }
}

TEST(JobReport, ALongReasonIsCutAtACharacter) {
    JobReport report(1.0, "/o.mp4");
    std::vector<CompressProgress> sent;
    std::string line = "x";
    for (int i = 0; i < 400; ++i)
        line += "\xC3\xA9"; // 801 bytes
    report.on_event(StderrLine{line}, sent);
    report.on_event(Exited{1, std::nullopt}, sent);
    const auto reason = report.final_message(false).error_detail;
    ASSERT_TRUE(reason.has_value());
    // One byte for the x and 249 characters of two bytes make 499. One more whole character would
    // make 501, and a cut at 500 would leave half of it, which is invalid UTF-8.
    EXPECT_EQ(reason->size(), 499u);
    EXPECT_EQ(*reason, line.substr(0, 499));
}

TEST(JobReport, AReasonNamesThePathWithoutTheFileProtocol) {
    JobReport report(1.0, "/o.mp4");
    std::vector<CompressProgress> sent;
    // The arguments name both files with "file:" in front, so ffmpeg repeats that prefix in its
    // errors. The user chose a plain path and is shown one.
    report.on_event(StderrLine{"file:/v/in.mp4: Invalid data found when processing input"}, sent);
    report.on_event(Exited{1, std::nullopt}, sent);
    EXPECT_EQ(report.final_message(false).error_detail,
              "/v/in.mp4: Invalid data found when processing input");
}

TEST(ProgressReader, ACompressingMessageCarriesNoPathNorError) {
    ProgressReader reader(10.0, "/out/x.mp4");
    std::vector<CompressProgress> messages;
    reader.feed("out_time_us=2500000\nspeed=1.5x\nprogress=continue\n", messages);
    ASSERT_EQ(messages.size(), 1u);
    // describe writes output_path= and error= when a message has them, so comparing the whole text
    // also shows that both are absent.
    EXPECT_EQ(describe(messages[0]), "compressing 0.25 1.5x 2.5");
}

// A code is given as a bare number, negative ones included, and a signal with its word in front.
// This text is what follows "ffmpeg exited with code" in the final message, hence the wording
// "code signal 9" there.
TEST(DescribeExit, NamesTheCodeOrTheSignal) {
    EXPECT_EQ(describe_exit(Exited{0, std::nullopt}), "0");
    EXPECT_EQ(describe_exit(Exited{1, std::nullopt}), "1");
    EXPECT_EQ(describe_exit(Exited{-2, std::nullopt}), "-2");
    EXPECT_EQ(describe_exit(Exited{std::nullopt, 15}), "signal 15");
    EXPECT_EQ(describe_exit(Exited{std::nullopt, std::nullopt}), "unknown");
}

} // namespace
} // namespace clipsqueeze::engine
