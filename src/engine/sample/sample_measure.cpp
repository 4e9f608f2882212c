/*
 * Walks the boxes of an MP4 held in memory, from moov through trak and mdia down to the sample
 * tables, and turns their counts, durations and sizes into seconds and bytes. read_track gathers
 * one track's figures for both measure_sample and video_keyframes, while the decoding times are
 * read from stts on their own. Table entries are read only as far as the box really reaches, so a
 * truncated table yields fewer entries instead of a read past its end. Nothing is kept between
 * calls.
 */
#include "engine/sample/sample_measure.hpp"

#include "engine/report/mp4_boxes.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace clipsqueeze::engine {

namespace {

// More pictures than any clip this program samples holds (two days at 25 fps, 19 hours at 60);
// a table that says more is not believed, and what is read of it stays within a few hundred MB.
constexpr std::uint64_t most_frames = 1u << 22;

// The boxes of a sample table whose size grows with the number of samples or chunks.
constexpr std::array<std::string_view, 8> growing_tables{"stts", "ctts", "stss", "stsz",
                                                         "stz2", "stsc", "stco", "co64"};

// One track as read_track leaves it. `handler` is a view and owns no bytes, so a Track must not
// outlive what it was read from. `seconds` stays 0 when the track has no readable clock, and
// `sizes` stays empty when no stsz table could be used.
struct Track {
    std::string_view handler;
    double seconds = 0.0;
    std::vector<std::uint64_t> sizes;
    std::uint64_t table_bytes = 0;
};

// Gives up only when mdia or the sample table is absent; a missing clock or an unusable stsz still
// returns a Track with those fields at their defaults. Callers therefore have to check `sizes`
// before they take its front.
std::optional<Track> read_track(std::string_view trak) {
    const auto mdia = child_box(trak, "mdia");
    if (!mdia)
        return std::nullopt;
    Track track;
    track.handler = handler_of(mdia->body);
    if (const auto clock = media_clock(mdia->body))
        track.seconds = clock->seconds();
    const auto minf = child_box(mdia->body, "minf");
    const auto stbl = minf ? child_box(minf->body, "stbl") : std::nullopt;
    if (!stbl)
        return std::nullopt;
    for (const Mp4Box& box : boxes_in(stbl->body)) {
        // Table sizes are added before the stsz test below, so a growing table counts towards
        // table_bytes even when its contents are not read.
        if (std::find(growing_tables.begin(), growing_tables.end(), box.type) !=
            growing_tables.end())
            track.table_bytes += box.size;
        if (box.type != "stsz" || box.body.size() < 12)
            continue;
        // After four bytes of version and flags, stsz holds one size shared by all samples, then
        // the sample count. A shared size of 0 means that a list of 4-byte sizes follows from
        // offset 12: a count of 3 needs a body of at least 24 bytes, and a shorter body leaves
        // `sizes` empty.
        const auto uniform = read_be(box.body, 4, 4);
        const auto count = read_be(box.body, 8, 4);
        if (uniform != 0) {
            // The count is the file's word alone here, with no table behind it to bound it.
            if (count <= most_frames)
                track.sizes.assign(static_cast<std::size_t>(count), uniform);
        } else if (box.body.size() >= 12 + 4 * count) {
            for (std::uint64_t i = 0; i < count; ++i)
                track.sizes.push_back(read_be(box.body, static_cast<std::size_t>(12 + 4 * i), 4));
        }
    }
    return track;
}

} // namespace

// The first track whose handler is "vide" decides the result: if its clock or tables are missing,
// the answer is empty and later video tracks are not tried.
Keyframes video_keyframes(std::string_view file) {
    const auto moov = child_box(file, "moov");
    if (!moov)
        return {};
    for (const Mp4Box& trak : boxes_in(moov->body)) {
        if (trak.type != "trak")
            continue;
        const auto mdia = child_box(trak.body, "mdia");
        if (!mdia || handler_of(mdia->body) != "vide")
            continue;
        const auto timing = media_clock(mdia->body);
        const auto minf = child_box(mdia->body, "minf");
        const auto stbl = minf ? child_box(minf->body, "stbl") : std::nullopt;
        if (!timing || !stbl)
            return {};
        const double scale = static_cast<double>(timing->timescale);
        const auto stts = child_box(stbl->body, "stts");
        const auto stss = child_box(stbl->body, "stss");
        if (!stts || !stss || stts->body.size() < 8 || stss->body.size() < 8)
            return {};
        // Each frame's decoding time, from the runs of equal durations.
        std::vector<std::uint64_t> starts;
        std::uint64_t clock = 0;
        std::uint64_t first_delta = 0;
        const auto runs = read_be(stts->body, 4, 4);
        // Each run takes 8 bytes from offset 8, a frame count and then the ticks per frame, so run
        // 0 needs 16 bytes and run 1 needs 24. At 12800 ticks a second, a run of 3 frames of 512
        // ticks gives starts 0, 512 and 1024 and leaves the clock at 1536: frames of 0.04 s that
        // end at 0.12 s.
        for (std::uint64_t run = 0; run < runs && stts->body.size() >= 16 + 8 * run; ++run) {
            const auto count = read_be(stts->body, static_cast<std::size_t>(8 + 8 * run), 4);
            const auto delta = read_be(stts->body, static_cast<std::size_t>(12 + 8 * run), 4);
            // The first duration that is not zero stands for the length of a frame, also where
            // later runs differ.
            if (first_delta == 0)
                first_delta = delta;
            // The cap on `starts` bounds memory, as a single run can claim billions of frames in 8
            // bytes. The clock stops with it, so end_secs covers just the frames that were listed.
            for (std::uint64_t i = 0; i < count && starts.size() < most_frames; ++i) {
                starts.push_back(clock);
                clock += delta;
            }
        }
        Keyframes keyframes;
        keyframes.frame_secs = static_cast<double>(first_delta) / scale;
        keyframes.end_secs = static_cast<double>(clock) / scale;
        const auto track = read_track(trak.body);
        // Sizes and times are paired by index, which holds only when both tables count the same
        // frames. On a mismatch `times` is still filled, but `frames` is left empty.
        const bool sized = track && track->sizes.size() == starts.size();
        if (sized)
            for (std::size_t i = 0; i < starts.size(); ++i)
                keyframes.frames.push_back(
                    StoredFrame{static_cast<double>(starts[i]) / scale, track->sizes[i], false});
        const auto entries = read_be(stss->body, 4, 4);
        for (std::uint64_t i = 0; i < entries && stss->body.size() >= 12 + 4 * i; ++i) {
            const auto number = read_be(stss->body, static_cast<std::size_t>(8 + 4 * i), 4);
            // Sample numbers in stss count from 1, so number 1 is starts[0]. A 0 would wrap around
            // on the subtraction and a number past the end has no start, so both are skipped.
            // `times` keeps the table's order, and start_at_keyframes relies on that being
            // ascending.
            if (number >= 1 && number <= starts.size()) {
                keyframes.times.push_back(static_cast<double>(starts[number - 1]) / scale);
                if (sized)
                    keyframes.frames[static_cast<std::size_t>(number - 1)].key = true;
            }
        }
        return keyframes;
    }
    return {};
}

double tracks_end_secs(std::string_view file) {
    const auto moov = child_box(file, "moov");
    if (!moov)
        return 0.0;
    double longest = 0.0;
    for (const Mp4Box& trak : boxes_in(moov->body)) {
        const auto mdia = trak.type == "trak" ? child_box(trak.body, "mdia") : std::nullopt;
        const auto timing = mdia ? media_clock(mdia->body) : std::nullopt;
        const auto minf = mdia ? child_box(mdia->body, "minf") : std::nullopt;
        const auto stbl = minf ? child_box(minf->body, "stbl") : std::nullopt;
        const auto stts = stbl ? child_box(stbl->body, "stts") : std::nullopt;
        if (!timing || !stts || stts->body.size() < 8)
            continue;
        std::uint64_t ticks = 0;
        const auto runs = read_be(stts->body, 4, 4);
        // Multiplying each run out needs no list of frames, so no cap applies here: 250 frames of
        // 512 ticks are 128000 ticks, or 10 s at 12800 a second.
        for (std::uint64_t run = 0; run < runs && stts->body.size() >= 16 + 8 * run; ++run)
            ticks += read_be(stts->body, static_cast<std::size_t>(8 + 8 * run), 4) *
                     read_be(stts->body, static_cast<std::size_t>(12 + 8 * run), 4);
        // Tracks may count in different timescales, so they are compared in seconds, not ticks.
        longest =
            std::max(longest, static_cast<double>(ticks) / static_cast<double>(timing->timescale));
    }
    return longest;
}

// Needs the whole file, unlike video_keyframes, because what is neither sample nor table is found
// by subtracting from file.size(). A track that read_track gives up on is skipped, and its bytes
// end up in fixed_bytes.
std::expected<SampleMeasure, std::string> measure_sample(std::string_view file) {
    const auto moov = child_box(file, "moov");
    if (!moov)
        return std::unexpected(std::string("no movie box"));
    SampleMeasure measure;
    std::uint64_t sample_bytes = 0;
    double longest = 0.0;
    bool has_video = false;
    for (const Mp4Box& box : boxes_in(moov->body)) {
        if (box.type != "trak")
            continue;
        const auto track = read_track(box.body);
        if (!track)
            continue;
        std::uint64_t bytes = 0;
        for (const auto size : track->sizes)
            bytes += size;
        sample_bytes += bytes;
        measure.table_bytes += track->table_bytes;
        longest = std::max(longest, track->seconds);
        // Only the first video track with sizes fills the video fields; front() relies on the
        // emptiness test. A further video track falls through to other_bytes.
        if (track->handler == "vide" && !has_video && !track->sizes.empty()) {
            has_video = true;
            measure.seconds = track->seconds;
            measure.video_frames = static_cast<std::uint32_t>(track->sizes.size());
            measure.first_video_frame = track->sizes.front();
            measure.other_video_frames = bytes - track->sizes.front();
        } else if (track->handler == "soun") {
            measure.audio_bytes += bytes;
        } else {
            measure.other_bytes += bytes;
        }
    }
    if (!has_video)
        measure.seconds = longest;
    // Must come before the subtraction, which is unsigned and would wrap to a huge figure if the
    // tables claimed more than the file holds. With 100000 bytes of file, 90000 of samples and
    // 4000 of tables, 6000 are fixed.
    if (sample_bytes + measure.table_bytes > file.size())
        return std::unexpected(std::string("sample tables larger than the file"));
    measure.fixed_bytes = file.size() - sample_bytes - measure.table_bytes;
    return measure;
}

} // namespace clipsqueeze::engine
