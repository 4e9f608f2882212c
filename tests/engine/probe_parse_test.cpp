/*
 * Checks the functions that read ffmpeg's text reports, and those that take a file name from a
 * path, against tables of inputs and expected results; no ffmpeg is run. A report is first cut
 * after its "Input #0" line, since the name echoed there may hold lines that look like the
 * report's own, and the rest is then read for the duration and the first video stream. Text that
 * does not fit the grammar gives an empty optional, so the tests compare presence before they look
 * at a value. Inline strings cover the edge cases, and fixture files hold whole reports.
 */
#include "engine/records.hpp"
#include "engine/report/file_name.hpp"
#include "engine/report/no_video.hpp"
#include "engine/report/probe.hpp"
#include "engine/report/report_structure.hpp"
#include "engine/report/report_text.hpp"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Two forms of the line count: a stream map, and a stream specifier in a filtergraph. The kind
// must be exactly "v" or "V", alone or followed by an index, so '0:vx' fails. '0:1' fails as well,
// because a bare index does not say which kind of stream was wanted. A bracketed prefix or a
// trailing carriage return does no harm, but a tag's label before the words does.
TEST(SaysNoVideo, OnlyFfmpegsRefusalOfAVideoStreamThatIsNotThere) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Stream map '0:v:0' matches no streams.", true},
        {"Stream map '0:V:0' matches no streams.", true},
        {"Stream map '0:v' matches no streams.\r", true},
        {"Stream specifier ':v:0' in filtergraph description [0:v:0]scale=100:-2[o] matches no "
         "streams.",
         true},
        {"[fc#0 @ 0x55d1] Stream specifier ':v' in filtergraph description [0:v][1:v]ssim "
         "matches no streams.",
         true},
        // Another kind of stream, a video stream found, other lines.
        {"Stream map '0:a:0' matches no streams.", false},
        {"Stream map '0:1' matches no streams.", false},
        {"Stream specifier ':s:0' in filtergraph description [0:s:0]x matches no streams.", false},
        {"Stream map '0:vx' matches no streams.", false},
        {"Stream map '0:v:0' is fine", false},
        {"To ignore this, add a trailing '?' to the map.", false},
        {"title : Stream map '0:v:0' mentioned in passing", false},
        {"", false},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(says_no_video(line), expected);
    }
    // One matching line anywhere is enough: here it is the second of three.
    EXPECT_TRUE(report_says_no_video("Input #0, mov\nStream map '0:v:0' matches no streams.\n"
                                     "To ignore this, add a trailing '?' to the map.\n"));
    EXPECT_FALSE(report_says_no_video("Input #0, mov\nConversion failed!\n"));
}

TEST(ParseDecimalFloat, AcceptsTheDecimalGrammarAndNothingElse) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // Numbers out of range are still numbers: too large a value becomes infinity with its sign,
    // and too small a one becomes 0, so "1e999" and "1e-999" must be told apart. The whole text
    // has to fit, with no blanks around it. The no-break space is written as a literal of its own
    // because a hexadecimal escape would take the digit "1" after it as part of itself.
    const std::vector<Case> cases = {
        {"0", 0.0},
        {"12", 12.0},
        {"23.46", 23.46},
        {"+1.5", 1.5},
        {"-2.25", -2.25},
        {"5.", 5.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"1E+3", 1000.0},
        {"2.5e-1", 0.25},
        {"007", 7.0},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-999", 0.0},
        {"0.0000000000000000000000001e-400", 0.0},
        {"100000000000000000000e300", inf},
        {"inf", inf},
        {"INF", inf},
        {"-Infinity", -inf},
        {"+iNfInItY", inf},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1,5", std::nullopt},
        {"infin", std::nullopt},
        {"infinityy", std::nullopt},
        {"nan(1)", std::nullopt},
        {"N/A", std::nullopt},
        {"\xC2\xA0"
         "1",
         std::nullopt},
        {"١", std::nullopt}, // an Arabic-Indic digit is not an ASCII digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input: \"" + c.text + "\"");
        const auto got = parse_decimal_float(c.text);
        // An assertion, not an expectation: the values below are read only when both sides are
        // known to agree on having one.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // Exact equality is meant. It holds for infinities too, and it requires "23.46" to
            // give the same double as the literal in the table.
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

// NaN is not equal even to itself, so these inputs cannot go into the table above and are checked
// with std::isnan. The sign is accepted, but its effect on the result is not checked.
TEST(ParseDecimalFloat, ReadsNanInAnyCaseWithASign) {
    for (const char* text : {"nan", "NaN", "NAN", "-nan", "+nAn"}) {
        SCOPED_TRACE(text);
        const auto got = parse_decimal_float(text);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(std::isnan(*got));
    }
}

// The value runs from the label to the first comma or the end of the line, with the blanks around
// it dropped. It must split at the colons into exactly three numbers, added up as hours * 3600 +
// minutes * 60 + seconds: "00:01:23.46" gives 0 + 60 + 23.46 = 83.46.
TEST(ParseDuration, ReadsTheFirstDurationLine) {
    struct Case {
        std::string name;
        std::string report;
        std::optional<double> expected;
    };
    // Fields have no upper bound and may carry signs, so "00:75:00" is 75 * 60 = 4500. Only blanks
    // may stand before the label, which keeps tags out. The first line with the label decides even
    // when its value is malformed. Two labels on one line fail because the text after the first
    // one then splits into more than three fields.
    const std::vector<Case> cases = {
        {"minutes and seconds", "  Duration: 00:01:23.46, start: 0.000000, bitrate: 1234 kb/s\n",
         83.46},
        {"one hour", "  Duration: 01:00:00.00, start: 0.000000\n", 3600.0},
        {"N/A", "  Duration: N/A, bitrate: N/A\n", std::nullopt},
        {"no duration line", "Input #0, mov\n  Stream #0:0: Video: h264\n", std::nullopt},
        {"empty report", "", std::nullopt},
        {"no comma", "Duration: 00:00:10.5", 10.5},
        {"minutes beyond 59", "Duration: 00:75:00", 4500.0},
        {"negative and signed fields", "Duration: -1:+2:3", -3600.0 + 120.0 + 3.0},
        {"exponent", "Duration: 0:0:1e1, x", 10.0},
        {"two fields", "Duration: 01:23.46, start: 0\n", std::nullopt},
        {"four fields", "Duration: 0:01:01:23.46, start: 0\n", std::nullopt},
        {"empty field", "Duration: 00::01, start: 0\n", std::nullopt},
        {"blank inside a field", "Duration: 00: 01:02, start: 0\n", std::nullopt},
        {"blank before the comma", "Duration: 00:01:02 , start: 0\n", 62.0},
        {"text glued to the label", "Duration:00:00:02.00,", 2.0},
        {"unicode blanks around the value",
         "Duration:\xC2\xA0\xE3\x80\x80"
         "00:00:04\xE2\x80\x83, start",
         4.0},
        {"hexadecimal field", "Duration: 0x1:00:00, start\n", std::nullopt},
        {"malformed first line wins over a good later one",
         "  Duration: garbage, start: 0\n  Duration: 00:00:05.00, start: 0\n", std::nullopt},
        {"a later line is used when the first lacks the label",
         "Input #0\r\n  Duration: 00:00:06.00, start: 0.000000\r\n", 6.0},
        {"first label on the line counts", "Duration: 00:00:01 Duration: 00:00:09", std::nullopt},
        {"case-sensitive label", "  duration: 00:00:05.00,\n  DURATION: 00:00:07.00\n",
         std::nullopt},
        {"last line without a feed", "Input\n  Duration: 00:00:08.00", 8.0},
        {"invalid UTF-8 already replaced", "\xEF\xBF\xBD\n  Duration: 00:00:03.00, start: 0\n",
         3.0},
        {"text before the label", "x Duration: 00:00:03.00, start: 0\n", std::nullopt},
        {"a tag holding the label", "    title           : Duration: 10:00:00.00, x\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_duration(c.report);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // The seconds come from a sum, which may differ from the literal in the last bits, so
            // this comparison allows a few units of rounding.
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

// A result that is present need not be finite: infinity and NaN pass through the sum, and a caller
// that needs a usable length has to test for them itself.
TEST(ParseDuration, AcceptsNonFiniteFields) {
    const auto infinite = parse_duration("Duration: 0:0:inf, start: 0");
    ASSERT_TRUE(infinite.has_value());
    EXPECT_EQ(*infinite, inf);
    // One NaN field is enough: NaN * 3600 + 0 + 1 is still NaN.
    const auto not_a_number = parse_duration("Duration: NaN:00:01");
    ASSERT_TRUE(not_a_number.has_value());
    EXPECT_TRUE(std::isnan(*not_a_number));
}

// The line must begin with "Stream #", two numeric indexes and perhaps an id and a language, and
// the kind must follow directly. The codec is the first word after the label without its commas.
// The size is the first later word of the form WxH whose sides are both above 100 and fit in 32
// bits; if there is none, the stream is still returned, with a size of 0x0.
TEST(ParseVideoStream, ReadsCodecAndSizeFromTheFirstVideoLine) {
    struct Case {
        std::string name;
        std::string report;
        std::optional<VideoStream> expected;
    };
    // A word that fails as a size is passed over and the search goes on. "200x300x400" splits at
    // its first x, "300x400" is no number, and 320x240 is taken. In "4294967295x4294967296" the
    // height is one past the 32-bit limit. A codec of commas only is an empty name but still a
    // word, whereas two labels with nothing between them leave no word at all, and so no stream.
    const std::vector<Case> cases = {
        {"h264 stream line",
         "  Stream #0:0[0x1](und): Video: h264 (High), yuv420p(tv, bt709, progressive), "
         "1920x1080 [SAR 1:1 DAR 16:9], 30 fps\n",
         VideoStream{"h264", 1920, 1080}},
        {"size word with a comma",
         "  Stream #0:0: Video: mpeg4 (Simple Profile), yuv420p, 640x480, 1000 kb/s\n",
         VideoStream{"mpeg4", 640, 480}},
        {"1280x720 with a comma", "Stream #0:0: Video: vp9, 1280x720, SAR 1:1\n",
         VideoStream{"vp9", 1280, 720}},
        {"no video line", "  Stream #0:0: Audio: aac (LC), 44100 Hz\n", std::nullopt},
        {"nothing after the label", "  Stream #0:0: Video:   \n", std::nullopt},
        {"codec word with a comma", "Stream #0:0: Video: png, rgb24(pc), 320x240\n",
         VideoStream{"png", 320, 240}},
        {"codec word of commas only", "Stream #0:0: Video: ,,, 320x240\n",
         VideoStream{"", 320, 240}},
        {"codec ends at a second label", "Stream #0:0: Video:Video: x 300x300", std::nullopt},
        {"second label bounds the codec", "Stream #0:0: Video: av1 Video: 300x300",
         VideoStream{"av1", 300, 300}},
        {"small picture", "Stream #0:0: Video: h264 (High), yuv420p, 96x96, 25 fps\n",
         VideoStream{"h264", 0, 0}},
        {"101 is the smallest size side", "Stream #0:0: Video: a 100x200 101x101",
         VideoStream{"a", 101, 101}},
        {"stream id is no size", "Stream #0:0[0x1](und): Video: hevc\n", VideoStream{"hevc", 0, 0}},
        {"a line that is no stream line", "640x360 Video: h264, 1280x720", std::nullopt},
        {"text before the stream", "x Stream #0:0: Video: h264, 1280x720", std::nullopt},
        {"a tag holding a stream line", "    title : Stream #0:0: Video: hevc, 7680x4320\n",
         std::nullopt},
        {"the kind follows the id", "  Stream #0:1(eng): Audio: aac, Video: hevc 7680x4320\n",
         std::nullopt},
        {"an id without its index", "  Stream #0: Video: h264, 1280x720\n", std::nullopt},
        {"an id with letters", "  Stream #a:0: Video: h264, 1280x720\n", std::nullopt},
        {"program id and language", "    Stream #0:0[0x100](eng): Video: mpeg2video, 320x240\n",
         VideoStream{"mpeg2video", 320, 240}},
        {"upper-case X is no size", "Stream #0:0: Video: h264, 1280X720, 25 fps",
         VideoStream{"h264", 0, 0}},
        {"plus sign allowed once", "Stream #0:0: Video: h264, +1280x+720",
         VideoStream{"h264", 1280, 720}},
        {"two plus signs", "Stream #0:0: Video: h264, ++1280x720, 320x240",
         VideoStream{"h264", 320, 240}},
        {"further x stays in the height", "Stream #0:0: Video: h264, 200x300x400, 320x240",
         VideoStream{"h264", 320, 240}},
        {"trailing commas on the width", "Stream #0:0: Video: h264, 1280,,x720,,",
         VideoStream{"h264", 1280, 720}},
        {"at most 32 bits", "Stream #0:0: Video: h264, 4294967295x4294967296, 4294967295x200",
         VideoStream{"h264", 4294967295u, 200}},
        {"non-ASCII digits", "Stream #0:0: Video: h264, ١٢٣x456, 320x240",
         VideoStream{"h264", 320, 240}},
        {"unicode blanks separate words",
         "Stream #0:0: Video:\xC2\xA0h264,\xE3\x80\x80"
         "800x600\xE2\x80\xA8",
         VideoStream{"h264", 800, 600}},
        {"only the first video line",
         "Stream #0:0: Video: h264, 96x96\nStream #0:1: Video: hevc, 1920x1080\n",
         VideoStream{"h264", 0, 0}},
        {"case-sensitive label", "Stream #0:0: video: h264, 320x240\n", std::nullopt},
        {"CR LF line", "Stream #0:0: Video: h264, 320x240\r\n", VideoStream{"h264", 320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_video_stream(c.report);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // The fields are compared one by one, so a failure names the one that is wrong.
            EXPECT_EQ(got->codec, c.expected->codec);
            EXPECT_EQ(got->width, c.expected->width);
            EXPECT_EQ(got->height, c.expected->height);
        }
    }
}

// ffmpeg prints the display matrix's turn as -90, 90, 180, or past a whole turn; only a quarter
// or three quarters swap the sides.
TEST(ShownSize, SwapsTheSidesForAQuarterTurnEitherWay) {
    struct Case {
        std::int32_t rotation;
        ShownSize expected;
    };
    // Whole turns drop out: 450 - 360 = 90 swaps the sides and 360 leaves them. Negative angles
    // need care, since the remainder in C++ keeps the sign: -270 % 180 is -90, not 90. At 45
    // degrees neither side order is exact, and the stored one is kept.
    const std::vector<Case> cases = {
        {0, {1920, 1080}},    {90, {1080, 1920}},  {-90, {1080, 1920}},  {270, {1080, 1920}},
        {-270, {1080, 1920}}, {180, {1920, 1080}}, {-180, {1920, 1080}}, {450, {1080, 1920}},
        {360, {1920, 1080}},  {45, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        const ShownSize shown = shown_size(1920, 1080, c.rotation);
        EXPECT_EQ(shown.width, c.expected.width);
        EXPECT_EQ(shown.height, c.expected.height);
    }
}

// Opened in binary mode so that line endings reach the parsers unchanged. A fixture that cannot be
// opened is recorded as a failure, but the caller still gets an empty string and goes on.
std::string read_fixture(const std::string& name) {
    std::ifstream file(std::string(CLIPSQUEEZE_ENGINE_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

// Reports that Debian's ffmpeg 5.1 wrote for small generated clips (the folder renamed).
TEST(ProbeParsers, ReadRealReports) {
    struct Case {
        std::string fixture;
        std::optional<double> duration;
        std::optional<VideoStream> stream;
    };
    // The two results are independent of each other: a still picture has a stream and no duration,
    // and an audio file has a duration and no video stream.
    const std::vector<Case> cases = {
        {"report_h264_720p_mp4.txt", 2.0, VideoStream{"h264", 1280, 720}},
        {"report_mpeg4_avi.txt", 1.04, VideoStream{"mpeg4", 640, 480}},
        {"report_vp9_webm.txt", 1.0, VideoStream{"vp9", 320, 240}},
        {"report_tiny_mp4.txt", 1.0, VideoStream{"h264", 0, 0}},
        {"report_audio_m4a.txt", 3.0, std::nullopt},
        {"report_still_png.txt", std::nullopt, VideoStream{"png", 320, 240}},
        {"report_program_ts.txt", 1.0, VideoStream{"mpeg2video", 320, 240}},
        // Tags (titles, names of tags, lines of a value) that spell out the report's own lines
        // are read as what they are: tags.
        {"report_spoofed_title_mp4.txt", 5.0, VideoStream{"h264", 640, 480}},
        {"report_multiline_title_mp4.txt", 1.0, VideoStream{"h264", 640, 480}},
        {"report_spoofed_tags_mkv.txt", 1.0, VideoStream{"mpeg2video", 320, 240}},
        {"report_titled_audio_m4a.txt", 1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Both parsers get the whole report, input line included, so they have to pass over the
        // banner and the tags by themselves.
        const std::string report = read_fixture(c.fixture);
        const auto duration = parse_duration(report);
        ASSERT_EQ(duration.has_value(), c.duration.has_value());
        if (duration) {
            EXPECT_DOUBLE_EQ(*duration, *c.duration);
        }
        const auto stream = parse_video_stream(report);
        ASSERT_EQ(stream.has_value(), c.stream.has_value());
        if (stream) {
            EXPECT_EQ(stream->codec, c.stream->codec);
            EXPECT_EQ(stream->width, c.stream->width);
            EXPECT_EQ(stream->height, c.stream->height);
        }
    }
}

// The input's name is echoed on the "Input #0" line: one holding line feeds writes lines that only
// the URL given to ffmpeg tells apart from the report's own.
TEST(ReportAfterInputLine, SkipsTheEchoedNameWhateverItHolds) {
    // This must equal the name echoed in the fixture byte for byte, line feeds included; otherwise
    // the input line is not recognised and the whole report comes back.
    const std::string url = "file:/videos/evil\n  Duration: 10:00:00.00, start: 0.000000\n"
                            "  Stream #0:0: Video: hevc, 7680x4320\n.mp4";
    const std::string report = read_fixture("report_name_with_line_feeds_mp4.txt");
    // `own` is only a view into `report`, which therefore has to stay alive and unchanged while it
    // is read.
    const std::string_view own = report_after_input_line(report, url);
    EXPECT_TRUE(own.starts_with("  Metadata:\n"));
    EXPECT_EQ(parse_duration(own), 5.0);
    const auto stream = parse_video_stream(own);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->codec, "h264");
    EXPECT_EQ(stream->width, 640u);
    // Read whole, the name's lines come first and win.
    EXPECT_EQ(parse_duration(report), 36000.0);

    struct Case {
        const char* name;
        std::string report;
        std::string url;
        std::string after;
    };
    // The URL cannot be compared as it is. ffmpeg logs each control byte as "?", and the decoded
    // report shows a byte that is not UTF-8 as U+FFFD, so the same changes have to be made to the
    // URL first. The input line must start its line, and when no line matches, the report is
    // returned whole. The "b" after \x1f is a separate literal because the escape would otherwise
    // take it in as a hexadecimal digit.
    const Case cases[] = {
        {"plain", "banner\nInput #0, avi, from 'file:/a.avi':\n  Duration: x\n", "file:/a.avi",
         "  Duration: x\n"},
        {"CR LF", "Input #0, avi, from 'file:/a.avi':\r\nrest", "file:/a.avi", "rest"},
        {"at the very end", "Input #0, avi, from 'file:/a.avi':", "file:/a.avi", ""},
        {"control bytes shown as ffmpeg logs them", "Input #0, avi, from 'file:/a??b':\nrest",
         "file:/a\x01\x1f"
         "b",
         "rest"},
        {"bytes that are not UTF-8 as the report is decoded",
         "Input #0, avi, from 'file:/a\xEF\xBF\xBD':\nrest", "file:/a\xff", "rest"},
        {"another name: the whole report", "Input #0, avi, from 'file:/b.avi':\nrest",
         "file:/a.avi", "Input #0, avi, from 'file:/b.avi':\nrest"},
        {"no input line: the whole report", "  Duration: 1\n", "file:/a.avi", "  Duration: 1\n"},
        {"not at a line start", "x Input #0, avi, from 'file:/a.avi':\nrest", "file:/a.avi",
         "x Input #0, avi, from 'file:/a.avi':\nrest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report_after_input_line(c.report, c.url), c.after);
    }
}

TEST(FileName, FollowsPosixPathRules) {
    // Trailing slashes and "." parts are dropped before the last part is taken, so "/videos/."
    // gives "videos". A path that ends in ".." has no file name, but "..." is an ordinary one. A
    // backslash is just a character here, so a Windows path comes back whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ana/clip.mp4", "clip.mp4"},
        {"clip.mp4", "clip.mp4"},
        {"/videos/", "videos"},
        {"/videos//", "videos"},
        {"/videos/.", "videos"},
        {"a//b/./c.mkv", "c.mkv"},
        {"/videos/..", ""},
        {"..", ""},
        {".", ""},
        {"./", ""},
        {"/", ""},
        {"//", ""},
        {"", ""},
        {"C:\\videos\\clip.mp4", "C:\\videos\\clip.mp4"},
        {"/tmp/my clip \"final\" 日本.mp4", "my clip \"final\" 日本.mp4"},
        {"/tmp/.hidden", ".hidden"},
        {"/tmp/...", "..."},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(file_name_of_posix(path), expected);
    }
}

TEST(FileName, FollowsWindowsPathRules) {
    // Both slashes separate parts, and the drive or the server with its share belongs to the root:
    // "\\\\server\\share" alone has no file name. After the "\\\\?\\" prefix only the backslash
    // separates, so "dir/with slash" stays one name. After "\\\\.\\" the first part belongs to the
    // device, which leaves COM1 without a name, while "C:\\clip.mp4" there still gives "clip.mp4".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Users\\ana\\clip.mp4", "clip.mp4"},
        {"C:/Users/ana/clip.mp4", "clip.mp4"},
        {"C:\\Users/ana\\clip.mp4", "clip.mp4"},
        {"C:\\videos\\", "videos"},
        {"C:\\videos\\\\.\\", "videos"},
        {"C:\\videos\\..", ""},
        {"C:\\", ""},
        {"C:", ""},
        {"c:clip.mp4", "clip.mp4"},
        {"\\", ""},
        {"clip.mp4", "clip.mp4"},
        {"\\\\server\\share", ""},
        {"\\\\server\\share\\", ""},
        {"\\\\server\\share\\clip.mp4", "clip.mp4"},
        {"//server/share/dir/clip.mp4", "clip.mp4"},
        {"\\\\?\\C:\\videos\\clip.mp4", "clip.mp4"},
        {"\\\\?\\C:\\", ""},
        {"\\\\?\\UNC\\server\\share\\clip.mp4", "clip.mp4"},
        {"\\\\?\\UNC\\server\\share", ""},
        {"\\\\?\\C:\\dir/with slash", "dir/with slash"},
        {"\\\\.\\COM1", ""},
        {"\\\\.\\C:\\clip.mp4", "clip.mp4"},
        {"D:\\films\\my clip \"final\" 日本.mp4", "my clip \"final\" 日本.mp4"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        // The Windows rules are called by name, like the POSIX ones above, so both tables can be
        // checked on the same machine.
        SCOPED_TRACE(path);
        EXPECT_EQ(file_name_of_windows(path), expected);
    }
}

} // namespace
} // namespace clipsqueeze::engine
