#include "engine/job/output_format.hpp"

#include "engine/job/tone_map_cache.hpp"
#include "engine/job/tone_map_table.hpp"
#include "engine/report/probe.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace clipsqueeze::engine {

namespace {

// The most that Windows' own AAC decoder and most phones' take.
constexpr std::uint32_t max_sample_rate = 48000;
constexpr std::uint32_t max_channels = 6;

constexpr std::string_view to_even_size = "crop=trunc(iw/2)*2:trunc(ih/2)*2";

// What libx264 writes as 8-bit 4:2:0 (High, Main or Baseline) when handed it unchanged.
bool is_plain_pixel_format(std::string_view format) {
    constexpr std::array<std::string_view, 4> plain{"yuv420p", "yuvj420p", "nv12", "nv21"};
    return std::find(plain.begin(), plain.end(), format) != plain.end();
}

bool is_interlaced(std::string_view field_order) {
    return field_order.starts_with("top ") || field_order.starts_with("bottom ");
}

// A plain decimal height, as the page sends it; none for "original" or an expression.
std::optional<std::uint32_t> chosen_height(std::string_view resolution) {
    std::uint32_t height = 0;
    const char* end = resolution.data() + resolution.size();
    const auto [stop, error] = std::from_chars(resolution.data(), end, height);
    if (resolution.empty() || error != std::errc() || stop != end || height == 0)
        return std::nullopt;
    return height;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The sound track kept: the one the file marks as its default, else the first.
const AudioTrack* kept_audio(const SourceFacts& facts) {
    for (const AudioTrack& track : facts.audio) {
        if (track.is_default)
            return &track;
    }
    return facts.audio.empty() ? nullptr : &facts.audio.front();
}

void decide_streams(const SourceFacts& facts, OutputFormat& format) {
    // ffmpeg's own choice is one video and one sound track by its own ranking, no subtitles
    // into MP4: right unless there is something to choose between or to keep.
    const bool choose = facts.audio.size() > 1 || !facts.text_subtitles.empty() ||
                        facts.attached_pictures > 0 || facts.video_streams > 1;
    if (!choose)
        return;
    std::string why = "streams chosen:";
    if (facts.video_streams > 0) {
        // "V": a moving picture, never an attached cover.
        format.video_map = {"-map", "0:V:0"};
        why += " one video";
    }
    if (const AudioTrack* audio = kept_audio(facts)) {
        format.other_maps.insert(format.other_maps.end(),
                                 {"-map", "0:" + std::to_string(audio->index)});
        why += std::string(", audio #") + std::to_string(audio->index) +
               (audio->is_default ? " (the default)" : " (the first)");
    }
    for (const std::uint32_t subtitle : facts.text_subtitles)
        format.other_maps.insert(format.other_maps.end(),
                                 {"-map", "0:" + std::to_string(subtitle)});
    if (!facts.text_subtitles.empty()) {
        format.subtitles = {"-c:s", "mov_text"};
        why += ", " + std::to_string(facts.text_subtitles.size()) + " text subtitle(s) as MP4 text";
    }
    const std::uint32_t left_out =
        facts.attached_pictures + facts.other_streams +
        (facts.video_streams > 1 ? facts.video_streams - 1 : 0) +
        (facts.audio.size() > 1 ? static_cast<std::uint32_t>(facts.audio.size() - 1) : 0);
    if (left_out > 0)
        why += "; " + std::to_string(left_out) + " other stream(s) left out";
    format.reasons.push_back(why);
}

void decide_audio(const SourceFacts& facts, OutputFormat& format) {
    const AudioTrack* audio = kept_audio(facts);
    if (!audio)
        return;
    if (audio->sample_rate > max_sample_rate) {
        format.audio.insert(format.audio.end(), {"-ar", std::to_string(max_sample_rate)});
        format.reasons.push_back("audio " + std::to_string(audio->sample_rate) + " Hz -> " +
                                 std::to_string(max_sample_rate) + " Hz");
    }
    if (audio->channels > max_channels) {
        // 5.1 keeps every direction of the sound; the same rule lets a 5.1 source through.
        format.audio.insert(format.audio.end(), {"-ac", std::to_string(max_channels)});
        format.reasons.push_back("audio " + audio->layout + " (" + std::to_string(audio->channels) +
                                 " channels) -> 5.1");
    }
}

void decide_picture(const SourceFacts& facts, std::string_view resolution,
                    const SdrConversion& conversion, OutputFormat& format) {
    std::vector<std::string> reasons;
    const bool sideways = (((facts.rotation % 360) + 360) % 360) % 180 == 90;
    const std::uint32_t shown_width = sideways ? facts.stored_height : facts.stored_width;
    const std::uint32_t shown_height = sideways ? facts.stored_width : facts.stored_height;

    std::vector<std::string> chain;
    bool changed = false;
    if (is_interlaced(facts.field_order)) {
        // One picture per interlaced frame, its two fields blended by motion.
        chain.emplace_back("bwdif=mode=send_frame");
        reasons.push_back("interlaced (" + facts.field_order + "): deinterlaced");
        changed = true;
    }

    const auto height = chosen_height(resolution);
    const bool portrait = shown_width > 0 && shown_width < shown_height;
    if (resolution != "original") {
        if (portrait && height) {
            // The choice names the short side, as video sites count "720p".
            chain.push_back("scale=" + std::string(resolution) + ":-2");
            reasons.push_back("portrait " + size_text(shown_width, shown_height) + ": " +
                              std::string(resolution) + " is the width");
            changed = true;
        } else {
            chain.push_back("scale=-2:" + std::string(resolution));
        }
        if (height && *height % 2 == 1) {
            chain.emplace_back(to_even_size);
            reasons.push_back("odd height " + std::string(resolution) + ": cropped to even");
            changed = true;
        }
    } else if (shown_width % 2 == 1 || shown_height % 2 == 1) {
        chain.emplace_back(to_even_size);
        reasons.push_back("odd size " + size_text(shown_width, shown_height) +
                          ": one pixel cropped");
        changed = true;
    }

    const HdrTransfer transfer = hdr_transfer(facts);
    const bool hdr = transfer != HdrTransfer::none;
    if (hdr) {
        const bool table = !conversion.table_path.empty();
        chain.push_back(table ? table_sdr_chain(conversion.table_path) : exact_sdr_chain(transfer));
        reasons.push_back(
            std::string("HDR ") + (transfer == HdrTransfer::hlg ? "HLG" : "PQ") + " " +
            (facts.color_primaries.empty() ? "" : facts.color_primaries + " ") + "-> SDR BT.709" +
            (facts.dolby_vision ? " (Dolby Vision: its base layer)" : "") +
            (table ? " through the sampled table" : "") +
            (conversion.why_exact.empty() ? ""
                                          : " by the exact chain (" + conversion.why_exact + ")"));
        format.video_tags = {"-color_primaries", "bt709", "-color_trc", "bt709",
                             "-colorspace",      "bt709"};
        changed = true;
    }
    if (hdr || (!facts.pixel_format.empty() && !is_plain_pixel_format(facts.pixel_format))) {
        chain.emplace_back("format=yuv420p");
        reasons.push_back("pixel format " + facts.pixel_format + " -> yuv420p");
        changed = true;
    }
    if (!changed)
        return;
    format.video_filters = std::move(chain);
    format.reasons.insert(format.reasons.end(), reasons.begin(), reasons.end());
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += between;
        out += part;
    }
    return out;
}

using Args = std::vector<std::string>;

// Where `flag`'s value ends (the index after it), or none.
std::optional<std::size_t> after_value_of(const Args& args, std::string_view flag) {
    const auto found = std::find(args.begin(), args.end(), flag);
    if (found == args.end() || found + 1 == args.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - args.begin()) + 2;
}

void insert_at(Args& args, std::size_t at, const Args& parts) {
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), parts.begin(), parts.end());
}

} // namespace

bool OutputFormat::adds_nothing() const {
    return video_map.empty() && other_maps.empty() && video_filters.empty() && video_tags.empty() &&
           audio.empty() && subtitles.empty() && metadata.empty();
}

OutputFormat decide_output_format(const SourceFacts& facts, std::string_view resolution,
                                  const SdrConversion& conversion) {
    OutputFormat format;
    decide_streams(facts, format);
    decide_picture(facts, resolution, conversion, format);
    decide_audio(facts, format);
    if (!facts.creation_time.empty()) {
        // ffmpeg's own copy of the file's tags leaves out exactly the recording date.
        format.metadata = {"-map_metadata", "0"};
        format.reasons.push_back("recording date " + facts.creation_time + " kept");
    }
    return format;
}

std::vector<std::string> with_output_format(std::vector<std::string> args,
                                            const OutputFormat& format) {
    const bool has_audio = after_value_of(args, "-b:a").has_value();
    // From the end backwards, so that each place found is still where it was.
    if (const auto movflags = std::find(args.begin(), args.end(), "-movflags");
        movflags != args.end() && has_audio)
        insert_at(args, static_cast<std::size_t>(movflags - args.begin()), format.metadata);
    if (const auto audio = after_value_of(args, "-b:a")) {
        Args sound = format.audio;
        sound.insert(sound.end(), format.subtitles.begin(), format.subtitles.end());
        insert_at(args, *audio, sound);
    }
    if (const auto preset = after_value_of(args, "-preset"))
        insert_at(args, *preset, format.video_tags);
    if (!format.video_filters.empty()) {
        const std::string chain = joined(format.video_filters, ",");
        const auto vf = std::find(args.begin(), args.end(), "-vf");
        if (vf != args.end() && vf + 1 != args.end()) {
            *(vf + 1) = chain;
        } else if (const auto input = after_value_of(args, "-i")) {
            insert_at(args, *input, {"-vf", chain});
        }
    }
    if (const auto input = after_value_of(args, "-i")) {
        Args maps = format.video_map;
        if (has_audio)
            maps.insert(maps.end(), format.other_maps.begin(), format.other_maps.end());
        insert_at(args, *input, maps);
    }
    return args;
}

std::uint32_t short_side(const VideoInfo& info) {
    if (info.width == 0 || info.height == 0)
        return info.height;
    return std::min(info.width, info.height);
}

std::string format_note(const OutputFormat& format) {
    if (format.adds_nothing())
        return {};
    Args added = format.video_map;
    added.insert(added.end(), format.other_maps.begin(), format.other_maps.end());
    if (!format.video_filters.empty()) {
        added.emplace_back("-vf");
        added.push_back(joined(format.video_filters, ","));
    }
    for (const Args* part :
         {&format.video_tags, &format.audio, &format.subtitles, &format.metadata})
        added.insert(added.end(), part->begin(), part->end());
    return joined(format.reasons, "; ") + " | added: " + joined(added, " ");
}

OutputFormat format_for_source(const AppContext& app, const JobRequest& request) {
    auto source = recent_probe(app, request.input_path);
    if (!source) {
        auto looked = probe_source(app, request.input_path, ProbeRun::job);
        if (!looked)
            return {};
        source = std::move(*looked);
    }
    SdrConversion conversion;
    if (table_fits(source->facts)) {
        if (auto table = tone_map_table(app, hdr_transfer(source->facts)))
            conversion.table_path = platform::path_to_utf8_lossy(*table);
        else
            conversion.why_exact = "no tone-map table: " + table.error();
    }
    return decide_output_format(source->facts, request.resolution, conversion);
}

void tell(const FormatNote& note, const OutputFormat& format) {
    if (!note)
        return;
    if (const std::string text = format_note(format); !text.empty())
        note(text);
}

} // namespace clipsqueeze::engine
