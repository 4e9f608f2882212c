/*
 * Turns the facts of a source probe into the extra ffmpeg settings a job needs, and into a text of
 * the reasons. decide_output_format runs the stream, picture and sound decisions over one
 * OutputFormat; each sets its own fields only where the source departs from the plain case, and
 * appends to the shared list of reasons. format_for_source supplies the facts and the HDR
 * conversion, and attaches a second format to fall back on when a tone-map table is used. job_plan
 * then merges the result with the request into an encode plan, while format_note renders the same
 * fields for the log.
 */
#include "engine/job/output_format.hpp"

#include "engine/job/tone_map_cache.hpp"
#include "engine/job/tone_map_table.hpp"
#include "engine/process/local_path.hpp"
#include "engine/report/probe.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace clipsqueeze::engine {

namespace {

// The most that Windows' own AAC decoder and most phones' take.
constexpr std::uint32_t max_sample_rate = 48000;
constexpr std::uint32_t max_channels = 6;

// What libx264 writes as 8-bit 4:2:0 (High, Main or Baseline) when handed it unchanged.
bool is_plain_pixel_format(std::string_view format) {
    // An empty format is not in this list, so a caller must rule out an unknown format first, as
    // decide_picture does.
    constexpr std::array<std::string_view, 4> plain{"yuv420p", "yuvj420p", "nv12", "nv21"};
    return std::find(plain.begin(), plain.end(), format) != plain.end();
}

// The trailing space belongs to the match: "top first" counts as interlaced, while "progressive"
// and an empty order do not.
bool is_interlaced(std::string_view field_order) {
    return field_order.starts_with("top ") || field_order.starts_with("bottom ");
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The sound track kept: the one the file marks as its default, else the first.
const AudioTrack* kept_audio(const SourceFacts& facts) {
    // With several tracks marked default the first of them wins. The pointer leads into `facts`
    // and is good only as long as that lives; it is null when there is no sound.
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
    // other_streams does not force a choice by itself; it is only counted below once something
    // else has.
    if (!choose)
        return;
    std::string why = "streams chosen:";
    if (facts.video_streams > 0) {
        format.streams.video = true;
        why += " one video";
    }
    if (const AudioTrack* audio = kept_audio(facts)) {
        format.streams.audio_track = audio->index;
        why += std::string(", audio #") + std::to_string(audio->index) +
               (audio->is_default ? " (the default)" : " (the first)");
    }
    format.streams.text_subtitles = facts.text_subtitles;
    if (!facts.text_subtitles.empty()) {
        format.subtitle_encoder = "mov_text";
        why += ", " + std::to_string(facts.text_subtitles.size()) + " text subtitle(s) as MP4 text";
    }
    // The guards keep the unsigned subtractions from wrapping at zero tracks. Two video streams,
    // three sound tracks and one cover picture give 1 + 1 + 2 = 4 left out.
    const std::uint32_t left_out =
        facts.attached_pictures + facts.other_streams +
        (facts.video_streams > 1 ? facts.video_streams - 1 : 0) +
        (facts.audio.size() > 1 ? static_cast<std::uint32_t>(facts.audio.size() - 1) : 0);
    if (left_out > 0)
        why += "; " + std::to_string(left_out) + " other stream(s) left out";
    format.reasons.push_back(why);
}

void decide_audio(const SourceFacts& facts, OutputFormat& format) {
    // The same pick as in decide_streams, so the limits are judged on the track that ends up in
    // the output.
    const AudioTrack* audio = kept_audio(facts);
    if (!audio)
        return;
    // Only a higher rate is touched: 96000 becomes 48000, while 44100 and 48000 leave the field
    // unset.
    if (audio->sample_rate > max_sample_rate) {
        format.sample_rate = max_sample_rate;
        format.reasons.push_back("audio " + std::to_string(audio->sample_rate) + " Hz -> " +
                                 std::to_string(max_sample_rate) + " Hz");
    }
    if (audio->channels > max_channels) {
        // 5.1 keeps every direction of the sound; the same rule lets a 5.1 source through.
        format.channels = max_channels;
        format.reasons.push_back("audio " + audio->layout + " (" + std::to_string(audio->channels) +
                                 " channels) -> 5.1");
    }
}

// Builds the chain and its reasons locally and hands them over only when something beyond the
// plain height choice is needed. The order of the steps matters: deinterlacing comes before
// scaling, which would otherwise mix the lines of the two fields, and the pixel format comes last,
// so that it settles what the encoder receives.
void decide_picture(const SourceFacts& facts, std::string_view resolution,
                    const SdrConversion& conversion, OutputFormat& format) {
    std::vector<std::string> reasons;
    const auto [shown_width, shown_height] =
        shown_size(facts.stored_width, facts.stored_height, facts.rotation);

    std::vector<FilterStep> chain;
    bool changed = false;
    if (is_interlaced(facts.field_order)) {
        // One picture per interlaced frame, its two fields blended by motion.
        chain.emplace_back(Deinterlace{});
        reasons.push_back("interlaced (" + facts.field_order + "): deinterlaced");
        changed = true;
    }

    const auto height = chosen_height(resolution);
    // An unknown size (a zero on either side) counts as landscape.
    const bool portrait = shown_width > 0 && shown_width < shown_height;
    if (resolution != "original") {
        if (portrait && height) {
            // The choice names the short side, as video sites count "720p".
            chain.emplace_back(Scale{std::string(resolution), Scale::Side::width});
            reasons.push_back("portrait " + size_text(shown_width, shown_height) + ": " +
                              std::string(resolution) + " is the width");
            changed = true;
        } else {
            // `changed` stays as it was: a scale by height is what job_plan adds from the request
            // anyway, so it is no reason to set a chain.
            chain.emplace_back(Scale{std::string(resolution), Scale::Side::height});
        }
        // 4:2:0 stores colour at half size both ways, so libx264 refuses an odd side. A choice of
        // 481 is scaled first and cropped afterwards.
        if (height && *height % 2 == 1) {
            chain.emplace_back(EvenCrop{});
            reasons.push_back("odd height " + std::string(resolution) + ": cropped to even");
            changed = true;
        }
    } else if (shown_width % 2 == 1 || shown_height % 2 == 1) {
        // Without a scale the source's own size reaches the encoder: 853x480 needs the crop,
        // 1280x720 does not. An unknown size of 0 is even and adds nothing.
        chain.emplace_back(EvenCrop{});
        reasons.push_back("odd size " + size_text(shown_width, shown_height) +
                          ": one pixel cropped");
        changed = true;
    }

    const HdrTransfer transfer = hdr_transfer(facts);
    const bool hdr = transfer != HdrTransfer::none;
    if (hdr) {
        const bool table = !conversion.table_path.empty();
        chain.emplace_back(
            ToneMap{table ? table_sdr_chain(conversion.table_path) : exact_sdr_chain(transfer)});
        // Reads for example "HDR PQ bt2020 -> SDR BT.709 through the sampled table". With neither
        // a table nor a why_exact the text ends without naming the way taken.
        reasons.push_back(
            std::string("HDR ") + (transfer == HdrTransfer::hlg ? "HLG" : "PQ") + " " +
            (facts.color_primaries.empty() ? "" : facts.color_primaries + " ") + "-> SDR BT.709" +
            (facts.dolby_vision ? " (Dolby Vision: its base layer)" : "") +
            (table ? " through the sampled table" : "") +
            (conversion.why_exact.empty() ? ""
                                          : " by the exact chain (" + conversion.why_exact + ")"));
        // The tone map changes what the pixel values mean; with the old tags a player would show
        // the SDR picture as HDR.
        format.bt709_tags = true;
        changed = true;
    }
    // HDR gets this step whatever the source's format, because the tone map stands between the
    // two. For SDR an unknown format is left alone, and one such as yuv422p10le is converted.
    if (hdr || (!facts.pixel_format.empty() && !is_plain_pixel_format(facts.pixel_format))) {
        chain.emplace_back(PixelFormat{"yuv420p"});
        reasons.push_back("pixel format " + facts.pixel_format + " -> yuv420p");
        changed = true;
    }
    // A chain holding only the plain scale is dropped here, leaving video_filters unset so that
    // job_plan uses the request's own.
    if (!changed)
        return;
    format.video_filters = std::move(chain);
    format.reasons.insert(format.reasons.end(), reasons.begin(), reasons.end());
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const std::string& part : parts) {
        // The separator depends on the text so far, so empty parts at the front leave no separator
        // behind.
        if (!out.empty())
            out += between;
        out += part;
    }
    return out;
}

} // namespace

// video_filters, sample_rate and channels are tested for being set, not for their value: even an
// empty chain would count as an addition.
bool OutputFormat::adds_nothing() const {
    return !streams.names_any() && !video_filters && !bt709_tags && !sample_rate && !channels &&
           subtitle_encoder.empty() && !keep_metadata;
}

OutputFormat decide_output_format(const SourceFacts& facts, std::string_view resolution,
                                  const SdrConversion& conversion) {
    OutputFormat format;
    // Known only from a report that lists the file's streams: one that lists none says nothing.
    const bool lists_streams = facts.video_streams > 0 || facts.attached_pictures > 0 ||
                               !facts.audio.empty() || !facts.text_subtitles.empty() ||
                               facts.other_streams > 0;
    // A sound file with cover art is refused by this, whereas empty facts leave it false and the
    // job goes on.
    format.no_video = lists_streams && facts.video_streams == 0;
    // The order of these calls is the order of the reasons in the note: streams, picture, sound,
    // then the recording date.
    decide_streams(facts, format);
    decide_picture(facts, resolution, conversion, format);
    decide_audio(facts, format);
    if (!facts.creation_time.empty()) {
        // ffmpeg's own copy of the file's tags leaves out exactly the recording date.
        format.keep_metadata = true;
        format.reasons.push_back("recording date " + facts.creation_time + " kept");
    }
    return format;
}

EncodePlan job_plan(const JobRequest& request, const OutputFormat& format) {
    // The format's chain replaces the request's height chain and is not joined to it, since it
    // already holds the scale; using both would scale twice.
    EncodePlan plan{
        .input = {.url = ffmpeg_file_url(request.input_path)},
        .streams = format.streams,
        .video_filters = format.video_filters.value_or(height_chain(request.resolution)),
        .video = {.encoder = "libx264", .preset = request.preset, .bt709_tags = format.bt709_tags},
        .audio = AudioCodec{.encoder = "aac",
                            .sample_rate = format.sample_rate,
                            .channels = format.channels},
        .subtitle_encoder = format.subtitle_encoder,
        .keep_metadata = format.keep_metadata,
        .muxer = Muxer::mp4_faststart,
        .output_url = ffmpeg_file_url(request.output_path),
        .progress_to_pipe = true};
    return plan;
}

std::uint32_t short_side(const VideoInfo& info) {
    // Without this check an unknown width would make the minimum 0 and hide a known height. A
    // 1080x1920 picture gives 1080.
    if (info.width == 0 || info.height == 0)
        return info.height;
    return std::min(info.width, info.height);
}

std::string format_note(const OutputFormat& format) {
    // Judged by the settings and not by the reasons, so a format with reasons but no setting
    // yields no note.
    if (format.adds_nothing())
        return {};
    // The format's parts alone, as they stand in a job's list.
    const EncodePlan added{.input = {},
                           .streams = format.streams,
                           .video_filters =
                               format.video_filters.value_or(std::vector<FilterStep>{}),
                           .video = {.encoder = {}, .bt709_tags = format.bt709_tags},
                           .audio = AudioCodec{.encoder = {},
                                               .sample_rate = format.sample_rate,
                                               .channels = format.channels},
                           .subtitle_encoder = format.subtitle_encoder,
                           .keep_metadata = format.keep_metadata};
    return joined(format.reasons, "; ") + " | added: " + joined(output_options(added), " ");
}

OutputFormat format_for_source(const AppContext& app, const JobRequest& request) {
    auto source = recent_probe(app, request.input_path);
    if (!source) {
        // Reached only when no recent probe is at hand. A failed look returns the empty format,
        // whose no_video is false, so the job still starts.
        auto looked = probe_source(app, request.input_path, ProbeRun::job);
        if (!looked)
            return {};
        source = std::move(*looked);
    }
    SdrConversion conversion;
    // When the table does not fit, both fields of `conversion` stay empty: HDR then takes the
    // exact chain and the note gives no excuse for it. A table that fits but cannot be had fills
    // why_exact instead.
    if (table_fits(source->facts)) {
        if (auto table = tone_map_table(app, hdr_transfer(source->facts)))
            conversion.table_path = platform::path_to_utf8_lossy(*table);
        else
            conversion.why_exact = "no tone-map table: " + table.error();
    }
    OutputFormat format = decide_output_format(source->facts, request.resolution, conversion);
    // Decided afresh from the same facts with no table path, so everything but the tone map and
    // its reason comes out the same. The fallback's own exact_instead stays null, which limits the
    // chain to one retry.
    if (!conversion.table_path.empty())
        format.exact_instead = std::make_shared<const OutputFormat>(decide_output_format(
            source->facts, request.resolution,
            {.why_exact = "ffmpeg failed with the sampled table " + conversion.table_path}));
    return format;
}

OutputFormat format_for_job(const AppContext& app, const JobRequest& request,
                            const FormatNote& note) {
    OutputFormat format = format_for_source(app, request);
    // An empty std::function throws when called, so it is tested first; that also spares building
    // a text nobody hears.
    if (note) {
        if (const std::string text = format_note(format); !text.empty())
            note(text);
    }
    return format;
}

} // namespace clipsqueeze::engine
