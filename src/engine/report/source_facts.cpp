/*
 * Walks ffmpeg's report line by line and collects what it says about the source into one
 * SourceFacts. The walk is a small state machine: indentation tells which lines belong to an open
 * metadata or side data block, and the remaining lines are tried as headings, the duration line or
 * stream lines. A stream line is cut at its top-level commas, and the parts go to a reader for its
 * kind. Facts the report does not give keep their defaults, since the readers have no way to fail.
 */
#include "engine/report/source_facts.hpp"

#include "common/utf8.hpp"
#include "engine/report/probe.hpp"
#include "engine/report/report_structure.hpp"
#include "engine/report/report_text.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace clipsqueeze::engine {

namespace {

// The parts of a stream line's text between its commas, commas inside "(...)" or "[...]" not
// counted: "yuv420p(tv, bt709, progressive)" stays whole.
std::vector<std::string_view> top_level_parts(std::string_view text) {
    // The result holds at least one part, an empty one for empty text, so callers may use front()
    // and back() unchecked. A closing bracket without an opening one is ignored, and an unclosed
    // one keeps the rest of the text together.
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '(' || c == '[')
            ++depth;
        else if ((c == ')' || c == ']') && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            parts.push_back(trim_unicode(text.substr(start, at - start)));
            start = at + 1;
        }
    }
    parts.push_back(trim_unicode(text.substr(start)));
    return parts;
}

// "subrip (srt)" gives "subrip". Without a separator the search returns npos and the whole text is
// the word.
std::string_view first_word(std::string_view text) {
    const std::size_t end = text.find_first_of(" ,(");
    return text.substr(0, end);
}

bool is_field_order(std::string_view item) {
    return item == "progressive" || item.starts_with("top ") || item.starts_with("bottom ");
}

// Empty stands for "not said", so ffmpeg's "unknown" becomes the same as an absent colour.
std::string known(std::string_view name) {
    return name == "unknown" ? std::string() : std::string(name);
}

// "yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67, progressive)": the format, then in brackets the
// range, the colours (matrix/primaries/transfer, or one name when all three are the same) and
// the field order, each only when the file says it.
void read_pixel_format(std::string_view part, SourceFacts& facts) {
    const std::size_t open = part.find('(');
    facts.pixel_format = std::string(trim_unicode(part.substr(0, open)));
    if (facts.pixel_format == "none")
        facts.pixel_format.clear();
    // Without a bracket closed at the very end just the format is kept. The test also guarantees
    // that the closing bracket lies after the opening one, so the length below cannot wrap:
    // "yuv420p(tv)" has size 11 and open 7, which leaves the 2 characters "tv".
    if (open == std::string_view::npos || part.back() != ')')
        return;
    const std::string_view inside = part.substr(open + 1, part.size() - open - 2);
    for (const std::string_view item : top_level_parts(inside)) {
        // The range is not recorded, but it has to be skipped here, or the last branch would take
        // "tv" for a colour name.
        if (item == "tv" || item == "pc") {
            continue;
        } else if (is_field_order(item)) {
            facts.field_order = std::string(item);
        } else if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
            // In "bt2020nc/bt2020/arib-std-b67" the slashes are at 8 and 15, so the primaries are
            // the 6 characters from 9 and the transfer is the rest from 16. The matrix before the
            // first slash is dropped.
            const std::size_t second = item.find('/', slash + 1);
            if (second == std::string_view::npos)
                continue;
            facts.color_primaries = known(item.substr(slash + 1, second - slash - 1));
            facts.color_transfer = known(item.substr(second + 1));
        } else {
            // Whatever the earlier tests left is taken as the one name shared by all three, so a
            // new kind of item needs its own test above this branch.
            facts.color_primaries = known(item);
            facts.color_transfer = known(item);
        }
    }
}

// Side data of the video stream: "displaymatrix: rotation of -90.00 degrees" and "DOVI
// configuration record: version: 1.0, profile: 8, ...".
void read_side_data(std::string_view entry, SourceFacts& facts) {
    constexpr std::string_view rotation = "displaymatrix: rotation of ";
    if (entry.starts_with(rotation)) {
        std::string_view number = entry.substr(rotation.size());
        number = number.substr(0, number.find(' '));
        // The number parser accepts inf and nan, which have no whole-degree value. fmod keeps the
        // sign and brings the angle within one turn before it is narrowed: -90.00 stays -90, 450
        // becomes 90.
        if (const auto degrees = parse_decimal_float(number); degrees && std::isfinite(*degrees))
            facts.rotation = static_cast<std::int32_t>(std::lround(std::fmod(*degrees, 360.0)));
    } else if (entry.starts_with("DOVI configuration record:")) {
        facts.dolby_vision = true;
    }
}

// "aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 123 kb/s (default)".
AudioTrack read_audio(const StreamHeader& header, const std::vector<std::string_view>& parts) {
    AudioTrack track;
    track.index = header.index;
    track.language = header.language == "und" ? "" : std::string(header.language);
    // The disposition marks close the stream line, so "(default)" is looked for in the last part.
    track.is_default = parts.back().find("(default)") != std::string_view::npos;
    // The rate is the anchor, as the layout is the part right after it. In the example above part
    // 1 gives 48000 and part 2 gives "stereo", hence 2 channels. Without a rate part, all three
    // keep their defaults.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        constexpr std::string_view hz = " Hz";
        if (!parts[i].ends_with(hz))
            continue;
        // The upper bound stays below 2^32, so the cast is defined; infinity and nan fail the
        // comparisons too.
        if (const auto rate = parse_decimal_float(parts[i].substr(0, parts[i].size() - hz.size()));
            rate && *rate > 0 && *rate < 4.0e9)
            track.sample_rate = static_cast<std::uint32_t>(*rate);
        if (i + 1 < parts.size()) {
            // "3 channels" is one layout word with its count; "5.1(side)" is one word.
            const std::string_view layout = parts[i + 1];
            // When the layout is the line's last part, cutting at the space drops marks such as
            // "(default)".
            track.layout = std::string(
                layout.ends_with(" channels") ? layout : layout.substr(0, layout.find(' ')));
            track.channels = channels_of_layout(track.layout);
        }
        break;
    }
    return track;
}

// Exact, case-sensitive match on the codec name. Subtitles that fail it are counted among the
// other streams by parse_source_facts.
bool is_text_subtitle(std::string_view codec) {
    constexpr std::array<std::string_view, 7> text_codecs{"subrip",   "srt",    "ass", "ssa",
                                                          "mov_text", "webvtt", "text"};
    for (const std::string_view text_codec : text_codecs) {
        if (codec == text_codec)
            return true;
    }
    return false;
}

} // namespace

std::uint32_t channels_of_layout(std::string_view layout) {
    // The array's size is written out, so a new row needs the 29 raised with it.
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 29> layouts{{
        {"mono", 1},       {"stereo", 2},
        {"downmix", 2},    {"2.1", 3},
        {"3.0", 3},        {"3.0(back)", 3},
        {"4.0", 4},        {"quad", 4},
        {"quad(side)", 4}, {"3.1", 4},
        {"5.0", 5},        {"5.0(side)", 5},
        {"4.1", 5},        {"5.1", 6},
        {"5.1(side)", 6},  {"6.0", 6},
        {"6.0(front)", 6}, {"hexagonal", 6},
        {"6.1", 7},        {"6.1(back)", 7},
        {"6.1(front)", 7}, {"7.0", 7},
        {"7.0(front)", 7}, {"7.1", 8},
        {"7.1(wide)", 8},  {"7.1(wide-side)", 8},
        {"octagonal", 8},  {"hexadecagonal", 16},
        {"22.2", 24},
    }};
    for (const auto& [name, count] : layouts) {
        if (layout == name)
            return count;
    }
    constexpr std::string_view channels = " channels";
    if (layout.ends_with(channels)) {
        const auto count = parse_decimal_float(layout.substr(0, layout.size() - channels.size()));
        // Accepts whole counts from 1 to 1024: "2.5 channels" fails the floor test, and nan or
        // infinity fail the range.
        if (count && *count >= 1 && *count <= 1024 && std::floor(*count) == *count)
            return static_cast<std::uint32_t>(*count);
    }
    return 0;
}

// The report's own lines in their blocks:
//   "  Metadata:" / "    creation_time   : 2023-06-14T16:32:08.000000Z"   (the file's tags)
//   "  Duration: 00:00:01.00, start: 0.000000, bitrate: 779 kb/s"
//   "  Stream #0:0[0x1]: Video: hevc (Main 10) ..., yuv420p10le(tv, ...), 1280x720 ..."
//   "    Metadata:" / "      handler_name    : VideoHandler"                (the stream's tags)
//   "    Side data:" / "      displaymatrix: rotation of -90.00 degrees"
// Only the tags of the block before "Duration:" are the file's; a tag's text is never read as
// one of ffmpeg's own lines, and side data counts only under the video stream it follows.
SourceFacts parse_source_facts(std::string_view report) {
    SourceFacts facts;
    constexpr std::size_t none = std::string_view::npos;
    // The indentation of the heading that opened the block, or none outside a block. Deeper lines
    // belong to the block.
    std::size_t metadata_indent = none;
    bool metadata_is_global = false;
    std::size_t side_data_indent = none;
    bool side_data_is_video = false;
    bool seen_duration = false;
    bool seen_stream = false;
    bool have_video = false;
    for_each_report_line(report, [&](std::string_view line) {
        const std::size_t indent = report_indent(line);
        const std::string_view trimmed = trim_unicode(line);
        // Comes before the tests for ffmpeg's own lines, so a tag whose text looks like
        // "Duration:" or a stream line is swallowed here.
        if (metadata_indent != none) {
            if (indent > metadata_indent) {
                // Cut at the first colon, because the time itself contains colons. The first
                // creation_time with a value wins.
                const std::size_t colon = trimmed.find(':');
                if (metadata_is_global && colon != std::string_view::npos &&
                    trim_unicode(trimmed.substr(0, colon)) == "creation_time" &&
                    facts.creation_time.empty())
                    facts.creation_time = std::string(trim_unicode(trimmed.substr(colon + 1)));
                return;
            }
            // A line no deeper than the heading ends the block and is then read itself: "
            // Duration:" at indent 2 closes "  Metadata:" at indent 2.
            metadata_indent = none;
        }
        if (side_data_indent != none) {
            if (indent > side_data_indent) {
                if (side_data_is_video)
                    read_side_data(trimmed, facts);
                return;
            }
            side_data_indent = none;
        }
        if (trimmed == "Metadata:") {
            metadata_indent = indent;
            metadata_is_global = !seen_duration && !seen_stream;
            return;
        }
        if (trimmed == "Side data:") {
            side_data_indent = indent;
            return;
        }
        if (trimmed.starts_with("Duration:")) {
            seen_duration = true;
            return;
        }
        const auto header = stream_header(trimmed);
        if (!header)
            return;
        seen_stream = true;
        // Cleared for each stream line and set again just for the first real video stream, so
        // later side data cannot change its rotation.
        side_data_is_video = false;
        const std::vector<std::string_view> parts = top_level_parts(header->body);
        if (header->kind == "Video") {
            // Cover art is listed as a video stream. Returning before have_video is set lets the
            // real video be read even when a picture comes first.
            if (parts.back().find("(attached pic)") != std::string_view::npos) {
                ++facts.attached_pictures;
                return;
            }
            ++facts.video_streams;
            // Further video streams are counted, but the facts describe the first one.
            if (have_video)
                return;
            have_video = true;
            side_data_is_video = true;
            // Part 0 names the codec and part 1 the pixel format.
            if (parts.size() > 1)
                read_pixel_format(parts[1], facts);
            if (const auto stream = parse_video_stream(trimmed)) {
                facts.stored_width = stream->width;
                facts.stored_height = stream->height;
            }
        } else if (header->kind == "Audio") {
            facts.audio.push_back(read_audio(*header, parts));
        } else if (header->kind == "Subtitle" && is_text_subtitle(first_word(parts.front()))) {
            facts.text_subtitles.push_back(header->index);
        } else {
            ++facts.other_streams;
        }
    });
    return facts;
}

} // namespace clipsqueeze::engine
