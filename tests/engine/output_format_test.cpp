// The source facts read from real reports of every corpus kind, and what each kind adds to the
// job's argument list; a plain source's list stays the compression's own.
#include "engine/job/compress_job.hpp"
#include "engine/job/output_format.hpp"
#include "engine/job/two_pass.hpp"
#include "engine/report/report_structure.hpp"
#include "engine/report/source_facts.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

// Returns a fixture's bytes unchanged: binary mode stops line endings from being translated. A
// file that can't be opened fails the test without ending it, so the caller goes on with an empty
// report and further mismatches follow. The trace and the file name in the first failure tell the
// real cause.
std::string read_fixture(const std::string& name) {
    std::ifstream file(std::string(CLIPSQUEEZE_ENGINE_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One sample source. Both parts go into the fixture's name and into the input address looked for
// inside it: {"plain", "mp4"} reads report_corpus_plain_mp4.txt and expects the input
// file:/videos/plain.mp4.
struct Corpus {
    std::string kind;
    std::string ext;
};

// The report as the probe reads it: after the input's own line.
SourceFacts facts_of(const Corpus& c) {
    // The address must be spelled as in the recorded report, since the facts are read only from
    // what follows the line that names it.
    const std::string report = read_fixture("report_corpus_" + c.kind + "_" + c.ext + ".txt");
    const std::string url = "file:/videos/" + c.kind + "." + c.ext;
    return parse_source_facts(report_after_input_line(report, url));
}

// Flattens the sound tracks into one string, so that a single comparison covers their number,
// order and fields. Each is index:rate/layout/channels, then the language and "default" where
// present, with a space between tracks: "1:48000/stereo/2/jpn 2:48000/stereo/2/eng/default". A
// missing language leaves no empty slot.
std::string audio_text(const SourceFacts& facts) {
    std::string out;
    for (const AudioTrack& a : facts.audio) {
        out += (out.empty() ? "" : " ") + std::to_string(a.index) + ":" +
               std::to_string(a.sample_rate) + "/" + a.layout + "/" + std::to_string(a.channels) +
               (a.language.empty() ? "" : "/" + a.language) + (a.is_default ? "/default" : "");
    }
    return out;
}

// Lists the stream indexes of the text subtitles, separated by spaces. No subtitles give an empty
// string, which the caller's brackets turn into a visible "[]".
std::string subtitles_text(const SourceFacts& facts) {
    std::string out;
    for (const std::uint32_t index : facts.text_subtitles)
        out += (out.empty() ? "" : " ") + std::to_string(index);
    return out;
}

// Each report is boiled down to four strings, so a wrong fact shows up next to its neighbours in
// the failure text. Spacing counts: a source that names no colours still prints the slash, as in
// "yuv420p / progressive".
TEST(SourceFacts, ReadsEveryCorpusReport) {
    struct Case {
        Corpus corpus;
        // The size is the stored one, before rotation: the portrait phone clip is "1920x1080 -90"
        // although it is shown upright.
        std::string picture; // stored size, rotation, pixel format, primaries/transfer, fields
        std::string audio;
        // "1 0 [3] 2" reads as one video stream, no cover picture, a text subtitle at stream 3 and
        // two streams of other kinds. A cover is counted apart from the video, so cover_art gives
        // "1 1" and not "2 0".
        std::string streams; // video, cover, text subtitles, others, dolby vision
        // Empty when the report holds no recording date for the file as a whole.
        std::string creation_time;
    };
    const std::vector<Case> cases = {
        {{"plain", "mp4"},
         "640x360 0 yuv420p / progressive",
         "1:48000/stereo/2/default",
         "1 0 [] 0",
         ""},
        {{"phone_portrait", "mp4"},
         "1920x1080 -90 yuv420p / progressive",
         "1:48000/stereo/2/eng/default",
         "1 0 [] 0",
         "2023-06-14T16:32:08.000000Z"},
        {{"phone_hdr_hlg", "mov"},
         "1280x720 -90 yuv420p10le bt2020/arib-std-b67 progressive",
         "1:48000/stereo/2/eng/default",
         "1 0 [] 0",
         "2023-06-14T16:32:08.000000Z"},
        {{"phone_dolby_vision", "mov"},
         "1280x720 -90 yuv420p10le bt2020/arib-std-b67 progressive",
         "1:48000/stereo/2/eng/default",
         "1 0 [] 0 dolby",
         "2023-06-14T16:32:08.000000Z"},
        {{"hdr10_pq", "mkv"},
         "640x360 0 yuv420p10le bt2020/smpte2084 progressive",
         "1:48000/stereo/2",
         "1 0 [] 0",
         ""},
        {{"prores_422_10", "mov"},
         "640x360 0 yuv422p10le / progressive",
         "1:48000/stereo/2/default",
         "1 0 [] 0",
         ""},
        {{"screen_444", "mp4"},
         "640x400 0 yuv444p / progressive",
         "1:48000/stereo/2/default",
         "1 0 [] 0",
         ""},
        {{"odd_size", "webm"},
         "641x361 0 yuv420p / progressive",
         "1:48000/stereo/2",
         "1 0 [] 0",
         ""},
        {{"interlaced_ts", "ts"},
         "720x576 0 yuv420p / top first",
         "1:48000/stereo/2/deu 2:48000/stereo/2/eng",
         "1 0 [] 0",
         ""},
        {{"mkv_subtitles", "mkv"},
         "640x360 0 yuv420p / progressive",
         "1:48000/stereo/2/jpn 2:48000/stereo/2/eng/default",
         "1 0 [3] 2",
         "2021-02-03T04:05:06.000000Z"},
        {{"cover_art", "mp4"},
         "480x270 0 yuv420p / progressive",
         "1:48000/stereo/2/default",
         "1 1 [] 0",
         ""},
        {{"audio_96k_24bit", "mov"},
         "640x360 0 yuv420p / progressive",
         "1:96000/stereo/2/default",
         "1 0 [] 0",
         ""},
        {{"audio_7_1", "mkv"}, "640x360 0 yuv420p / progressive", "1:48000/7.1/8", "1 0 [] 0", ""},
        {{"vp9_opus", "webm"},
         "640x360 0 yuv420p / progressive",
         "1:48000/stereo/2",
         "1 0 [] 0",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corpus.kind);
        const SourceFacts facts = facts_of(c.corpus);
        EXPECT_EQ(std::to_string(facts.stored_width) + "x" + std::to_string(facts.stored_height) +
                      " " + std::to_string(facts.rotation) + " " + facts.pixel_format + " " +
                      facts.color_primaries + "/" + facts.color_transfer + " " + facts.field_order,
                  c.picture);
        EXPECT_EQ(audio_text(facts), c.audio);
        EXPECT_EQ(std::to_string(facts.video_streams) + " " +
                      std::to_string(facts.attached_pictures) + " [" + subtitles_text(facts) +
                      "] " + std::to_string(facts.other_streams) +
                      (facts.dolby_vision ? " dolby" : ""),
                  c.streams);
        EXPECT_EQ(facts.creation_time, c.creation_time);
    }
}

// A tag's text is the file's to choose: it must never pass for ffmpeg's own facts.
TEST(SourceFacts, TagsAndOtherBlocksNeverCount) {
    // Every decoy here looks like a real fact but stands in the wrong place: a stream line inside
    // a continued title, a rotation in a comment, dates under a program and under a stream, and a
    // rotation in the side data of a sound track. Indentation and the enclosing block tell them
    // apart, so the leading spaces are part of the test.
    const std::string report =
        "  Metadata:\n"
        "    title           : x\n"
        "                    : Stream #0:9: Audio: pcm, 192000 Hz, 7.1\n"
        "    comment         : displaymatrix: rotation of 90.00 degrees\n"
        "  Duration: 00:00:01.00, start: 0.000000, bitrate: 1 kb/s\n"
        "  Program 1\n"
        "    Metadata:\n"
        "      creation_time   : 1999-01-01T00:00:00.000000Z\n"
        "  Stream #0:0: Video: h264 (High), yuv420p(tv, top coded first (swapped)), 640x360\n"
        "    Metadata:\n"
        "      creation_time   : 2000-01-01T00:00:00.000000Z\n"
        "  Stream #0:1: Audio: aac (LC), 44100 Hz, 5.1(side), fltp (default)\n"
        "    Side data:\n"
        "      displaymatrix: rotation of 90.00 degrees\n"
        "  Stream #0:2: Data: bin_data (text / 0x74786574)\n";
    const SourceFacts facts = parse_source_facts(report);
    // Neither the comment's rotation nor the one under the audio stream may turn the picture.
    EXPECT_EQ(facts.rotation, 0);
    EXPECT_EQ(facts.creation_time, "");
    // The field order has parentheses of its own within those of the pixel format, so reading up
    // to the first closing one would cut it short.
    EXPECT_EQ(facts.field_order, "top coded first (swapped)");
    // Just one track, at index 1: the title's false stream 9 with its 192000 Hz is not there. The
    // layout keeps its "(side)".
    EXPECT_EQ(audio_text(facts), "1:44100/5.1(side)/6/default");
    EXPECT_EQ(facts.other_streams, 1u);
}

// Dotted layouts add up their parts: 5.1 gives 6 and 22.2 gives 24, with a suffix such as "(side)"
// ignored. "3 channels" gives its leading number. A name that yields no count gives 0, meaning
// unknown, and not a guess.
TEST(SourceFacts, ChannelsOfLayouts) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"mono", 1},       {"stereo", 2}, {"5.1(side)", 6}, {"7.1", 8},
        {"3 channels", 3}, {"22.2", 24},  {"surround", 0},  {"x channels", 0},
    };
    for (const auto& [layout, channels] : cases)
        EXPECT_EQ(channels_of_layout(layout), channels) << layout;
}

// Joins the arguments that a format can change, leaving out the first five, which end with the
// input, and the last, which is the output. A change to the number of leading arguments shifts
// every expectation that uses this helper.
std::string between_input_and_output(const std::vector<std::string>& args) {
    std::string out;
    // Adding to i instead of subtracting from size() keeps an empty list from wrapping round to a
    // huge unsigned bound.
    for (std::size_t i = 5; i + 1 < args.size(); ++i)
        out += (out.empty() ? "" : " ") + args[i];
    return out;
}

// A request that is the same for every corpus kind, whatever its container. Differences between
// the expected lists therefore come from the source facts and the resolution alone.
JobRequest request_at(const std::string& resolution) {
    return JobRequest{.input_path = "/videos/in.mov",
                      .output_path = "/videos/out.mp4",
                      .goal = QualityGoal{65},
                      .resolution = resolution,
                      .preset = "veryfast",
                      .duration_secs = 1.0};
}

// The order matters: tonemap works on linear light in floating point, so the picture is made
// linear and turned into gbrpf32le first, and goes back to BT.709, limited range and 8-bit yuv420p
// afterwards. npl and peak belong together: 203 x 4.926 is about 1000, as is 100 x 10 in the PQ
// chain.
constexpr std::string_view hlg_chain =
    "zscale=t=linear:npl=203:p=709,format=gbrpf32le,tonemap=mobius:param=0.55:peak=4.926:"
    "desat=0,zscale=t=709:m=709:r=tv,format=yuv420p";
constexpr std::string_view pq_chain =
    "zscale=t=linear:npl=100:p=709,format=gbrpf32le,tonemap=mobius:param=0.55:peak=10:desat=0,"
    "zscale=t=709:m=709:r=tv,format=yuv420p";

// Runs every corpus kind at its own size and at 720, comparing the whole middle of the argument
// list, so an argument that is missing, extra or out of place fails. Filters have a fixed order:
// deinterlacing comes before scaling, which would otherwise blend the two fields, and the HDR
// conversion comes after it, on the resized picture.
TEST(OutputFormat, WhatEachKindAdds) {
    // These pieces are joined in the order of the real list: video, colour tags, audio, subtitles,
    // date, end. All but the first begin with a space, since only the video part can open the
    // string.
    const std::string video = "-c:v libx264 -crf 30 -preset veryfast";
    const std::string tags = " -color_primaries bt709 -color_trc bt709 -colorspace bt709";
    const std::string audio = " -c:a aac -b:a 128k";
    const std::string end = " -movflags +faststart";
    const std::string date = " -map_metadata 0";
    struct Case {
        Corpus corpus;
        std::string original;
        std::string at_720;
    };
    // Maps appear when ffmpeg's own choice of streams won't do, and then everything wanted must be
    // named, because one -map turns automatic selection off. The capital V skips cover pictures.
    // mkv_subtitles takes track 2, the default one, while interlaced_ts has no default and takes
    // track 1. The 641x361 source is cropped to 640x360 at its own size, but needs no crop at 720,
    // where -2 makes the width even. Sound above 48000 Hz or 6 channels is brought down to those
    // limits.
    const std::vector<Case> cases = {
        {{"plain", "mp4"}, video + audio + end, "-vf scale=-2:720 " + video + audio + end},
        {{"vp9_opus", "webm"}, video + audio + end, "-vf scale=-2:720 " + video + audio + end},
        {{"phone_portrait", "mp4"},
         video + audio + date + end,
         "-vf scale=720:-2 " + video + audio + date + end},
        {{"phone_hdr_hlg", "mov"},
         "-vf " + std::string(hlg_chain) + " " + video + tags + audio + date + end,
         "-vf scale=720:-2," + std::string(hlg_chain) + " " + video + tags + audio + date + end},
        {{"phone_dolby_vision", "mov"},
         "-vf " + std::string(hlg_chain) + " " + video + tags + audio + date + end,
         "-vf scale=720:-2," + std::string(hlg_chain) + " " + video + tags + audio + date + end},
        {{"hdr10_pq", "mkv"},
         "-vf " + std::string(pq_chain) + " " + video + tags + audio + end,
         "-vf scale=-2:720," + std::string(pq_chain) + " " + video + tags + audio + end},
        {{"prores_422_10", "mov"},
         "-vf format=yuv420p " + video + audio + end,
         "-vf scale=-2:720,format=yuv420p " + video + audio + end},
        {{"screen_444", "mp4"},
         "-vf format=yuv420p " + video + audio + end,
         "-vf scale=-2:720,format=yuv420p " + video + audio + end},
        {{"odd_size", "webm"},
         "-vf crop=trunc(iw/2)*2:trunc(ih/2)*2 " + video + audio + end,
         "-vf scale=-2:720 " + video + audio + end},
        {{"interlaced_ts", "ts"},
         "-map 0:V:0 -map 0:1 -vf bwdif=mode=send_frame " + video + audio + end,
         "-map 0:V:0 -map 0:1 -vf bwdif=mode=send_frame,scale=-2:720 " + video + audio + end},
        {{"mkv_subtitles", "mkv"},
         "-map 0:V:0 -map 0:2 -map 0:3 " + video + audio + " -c:s mov_text" + date + end,
         "-map 0:V:0 -map 0:2 -map 0:3 -vf scale=-2:720 " + video + audio + " -c:s mov_text" +
             date + end},
        {{"cover_art", "mp4"},
         "-map 0:V:0 -map 0:1 " + video + audio + end,
         "-map 0:V:0 -map 0:1 -vf scale=-2:720 " + video + audio + end},
        {{"audio_96k_24bit", "mov"},
         video + audio + " -ar 48000" + end,
         "-vf scale=-2:720 " + video + audio + " -ar 48000" + end},
        {{"audio_7_1", "mkv"},
         video + audio + " -ac 6" + end,
         "-vf scale=-2:720 " + video + audio + " -ac 6" + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corpus.kind);
        const SourceFacts facts = facts_of(c.corpus);
        // Both sizes use the same facts, so the two lists differ only in the scaling and in what
        // scaling makes needless.
        for (const auto& [resolution, expected] : {std::pair{std::string("original"), c.original},
                                                   std::pair{std::string("720"), c.at_720}}) {
            SCOPED_TRACE(resolution);
            const JobRequest request = request_at(resolution);
            // The resolution goes in twice, here and in the request, and both must agree: the
            // format decides the filters from this one.
            const OutputFormat format = decide_output_format(facts, resolution);
            const auto args = encode_arguments(quality_plan(request, QualityGoal{65}, format));
            EXPECT_EQ(between_input_and_output(args), expected);
            // The helper drops the last argument, so it is checked here. The file: prefix makes
            // ffmpeg take the rest as a local path, even if it holds a colon.
            EXPECT_EQ(args.back(), "file:/videos/out.mp4");
            // The log says why exactly when something was added.
            EXPECT_EQ(format_note(format).empty(),
                      args == encode_arguments(quality_plan(request, QualityGoal{65})));
        }
    }
}

// Only a report that lists the file's streams says there is no video among them; cover art is
// no video.
TEST(OutputFormat, NoVideoWhenTheListedStreamsHoldNoMovingPicture) {
    // The last case is the one to keep in mind: a report with a duration but no stream lines gives
    // false. no_video thus means "known to have none", and false can also mean that nothing is
    // known.
    const std::string duration = "  Duration: 00:00:05.00, start: 0.000000, bitrate: 130 kb/s\n";
    const std::string sound = "  Stream #0:0: Audio: aac (LC), 48000 Hz, stereo, fltp\n";
    const std::vector<std::pair<std::string, bool>> cases = {
        {duration + sound, true},
        {duration + sound +
             "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc), 600x600, 90k tbn "
             "(attached pic)\n",
         true},
        {duration + "  Stream #0:0: Subtitle: subrip\n", true},
        {duration + "  Stream #0:0: Video: h264 (High), yuv420p, 320x240, 25 fps\n" + sound, false},
        {duration, false},
    };
    for (const auto& [report, no_video] : cases) {
        SCOPED_TRACE(report);
        EXPECT_EQ(decide_output_format(parse_source_facts(report), "720").no_video, no_video);
    }
}

// The plain source's list is the compression's own, element for element, at either size.
TEST(OutputFormat, PlainSourceKeepsTheListExactly) {
    for (const Corpus& corpus : {Corpus{"plain", "mp4"}, Corpus{"vp9_opus", "webm"}}) {
        // "ih/2" is an ffmpeg expression and not a plain number; it too must pass through without
        // the format adding anything.
        for (const std::string resolution : {"original", "720", "ih/2"}) {
            const JobRequest request = request_at(resolution);
            const OutputFormat format = decide_output_format(facts_of(corpus), resolution);
            // Scaling to 720 is not an addition in this sense: for a plain landscape source the
            // compression writes that filter itself.
            EXPECT_TRUE(format.adds_nothing());
            EXPECT_EQ(encode_arguments(quality_plan(request, QualityGoal{65}, format)),
                      encode_arguments(quality_plan(request, QualityGoal{65})));
        }
    }
}

// The analysis pass writes no sound: it gets the picture's parts and the video map only.
TEST(OutputFormat, AnalysisPassGetsThePictureOnly) {
    // This source has a second sound track, a subtitle and a recording date, so anything that
    // leaks into the analysis pass would show.
    const SourceFacts facts = facts_of({"mkv_subtitles", "mkv"});
    JobRequest request = request_at("720");
    request.goal = TargetSizeGoal{1000000};
    // The limits follow from the video rate: 500 kb/s gives a maxrate and a bufsize of 1000k,
    // twice as much, in both passes.
    const BitratePlan plan{.video_kbps = 500, .audio_kbps = 96};
    const OutputFormat format = decide_output_format(facts, "720");
    // The analysis pass gets an empty output path, as its result is the statistics file. Both
    // passes must name the same "/tmp/x264", since the second reads what the first wrote there.
    const auto analyse =
        encode_arguments(pass_plan(request, Pass::analyse, plan, "/tmp/x264", "", format));
    EXPECT_EQ(between_input_and_output(analyse),
              "-map 0:V:0 -vf scale=-2:720 -c:v libx264 -b:v 500k -maxrate 1000k -bufsize 1000k "
              "-preset veryfast -pass 1 -passlogfile /tmp/x264 -an -f null");
    const auto encode = encode_arguments(
        pass_plan(request, Pass::encode, plan, "/tmp/x264", "/videos/out.mp4", format));
    // The picture's filters and rates repeat those of the first pass, because its statistics only
    // fit the same frames. Sound, subtitles, date and faststart join in here.
    EXPECT_EQ(between_input_and_output(encode),
              "-map 0:V:0 -map 0:2 -map 0:3 -vf scale=-2:720 -c:v libx264 -b:v 500k -maxrate "
              "1000k -bufsize 1000k -preset veryfast -pass 2 -passlogfile /tmp/x264 -c:a aac -b:a "
              "96k -c:s mov_text "
              "-map_metadata 0 -movflags +faststart");
}

// At 361 the width follows as an even 642, but the height stays odd, and 4:2:0 video needs both
// even. The crop therefore comes after the scale, where trunc(361/2)*2 gives 360.
TEST(OutputFormat, OddChosenHeightIsCroppedToEven) {
    // Facts built by hand: the fields left at their defaults add no arguments, so the crop stands
    // alone.
    SourceFacts facts;
    facts.stored_width = 1920;
    facts.stored_height = 1080;
    facts.pixel_format = "yuv420p";
    EXPECT_EQ(between_input_and_output(encode_arguments(quality_plan(
                  request_at("361"), QualityGoal{65}, decide_output_format(facts, "361")))),
              "-vf scale=-2:361,crop=trunc(iw/2)*2:trunc(ih/2)*2 -c:v libx264 -crf 30 -preset "
              "veryfast -c:a aac -b:a 128k -movflags +faststart");
}

// The note has two halves: the reasons, separated by semicolons, and after " | added: " the
// arguments they led to. The stored 1280x720 turned by -90 is reported as shown, 720x1280, which
// is why 720 sets the width. Codec and sound settings are absent, as they are not the format's
// doing.
TEST(OutputFormat, NoteSaysWhatAndWhy) {
    const OutputFormat format = decide_output_format(facts_of({"phone_hdr_hlg", "mov"}), "720");
    EXPECT_EQ(format_note(format),
              "portrait 720x1280: 720 is the width; HDR HLG bt2020 -> SDR BT.709; pixel format "
              "yuv420p10le -> yuv420p; recording date 2023-06-14T16:32:08.000000Z kept | added: "
              "-vf scale=720:-2," +
                  std::string(hlg_chain) +
                  " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -map_metadata 0");
}

// With a sampled table the conversion is the table's chain in the same place; without one
// that was wanted, the exact chain, and the note says why.
TEST(OutputFormat, HdrThroughTheTableOrTheExactChain) {
    const SourceFacts facts = facts_of({"hdr10_pq", "mkv"});
    // A table path selects the table's chain; the apostrophe in it is there to test escaping.
    const OutputFormat table =
        decide_output_format(facts, "720", SdrConversion{.table_path = "/c/it's.cube"});
    // The path is escaped twice, once for the filter's option and once for the filter graph: '
    // becomes \' and then \\\', which the C++ literal doubles again. setparams relabels the frames
    // as BT.709 after the table, which changes the values but not the labels, so that the last
    // zscale does not convert them once more.
    EXPECT_EQ(between_input_and_output(
                  encode_arguments(quality_plan(request_at("720"), QualityGoal{65}, table))),
              "-vf scale=-2:720,zscale=r=full:threads=1,format=gbrp16le,"
              "lut3d=file=/c/it\\\\\\'s.cube,setparams=color_primaries=bt709:color_trc=bt709,"
              "zscale=m=709:r=tv:threads=1,format=yuv420p "
              "-c:v libx264 -crf 30 -preset veryfast -color_primaries bt709 -color_trc bt709 "
              "-colorspace bt709 -c:a aac -b:a 128k -movflags +faststart");
    EXPECT_NE(format_note(table).find("HDR PQ bt2020 -> SDR BT.709 through the sampled table;"),
              std::string::npos)
        << format_note(table);

    // No table path but a reason: the exact chain is used, and the reason is carried along for the
    // note.
    const OutputFormat exact =
        decide_output_format(facts, "720", SdrConversion{.why_exact = "no tone-map table: x"});
    // Ending the prefix with " -c:v" proves that no further filter follows the chain.
    EXPECT_TRUE(between_input_and_output(
                    encode_arguments(quality_plan(request_at("720"), QualityGoal{65}, exact)))
                    .starts_with("-vf scale=-2:720," + std::string(pq_chain) + " -c:v"));
    EXPECT_NE(format_note(exact).find(
                  "HDR PQ bt2020 -> SDR BT.709 by the exact chain (no tone-map table: x);"),
              std::string::npos)
        << format_note(exact);
}

// A height choice such as 1080 means the shorter side of the picture as shown, so upright and
// landscape clips of the same format give the same answer. An unknown 0x0 size gives 0.
TEST(OutputFormat, ShortSideIsWhatTheHeightChoiceMeans) {
    const auto shown = [](std::uint32_t width, std::uint32_t height) {
        VideoInfo info;
        info.width = width;
        info.height = height;
        return info;
    };
    EXPECT_EQ(short_side(shown(1080, 1920)), 1080u);
    EXPECT_EQ(short_side(shown(1920, 1080)), 1080u);
    EXPECT_EQ(short_side(shown(0, 0)), 0u);
}

} // namespace
} // namespace clipsqueeze::engine
