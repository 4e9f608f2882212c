/*
 * Judges from an MP4's box layout whether the movie is complete, and gives the length of its first
 * usable video track. whole_movie_seconds gathers the byte ranges of the "mdat" boxes, then has
 * read_tables pull the sample sizes and chunk offsets out of each "trak". Every chunk must start
 * inside one of those ranges, and the samples together may not need more bytes than the ranges
 * hold. A failed check, or no usable video track, gives nothing.
 */
#include "engine/job/finished_movie.hpp"

#include <utility>
#include <vector>

namespace clipsqueeze::engine {

namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>; // [first, end)

// Starts out unreadable; read_tables sets `readable` last, once both tables are parsed, so that an
// early return leaves a track the caller turns down.
struct TrackTables {
    bool video = false;
    double seconds = 0.0;
    std::uint64_t samples = 0;
    std::uint64_t sample_bytes = 0;
    std::vector<std::uint64_t> chunks;
    bool readable = false;
};

// The sizes of a "stsz" box: their count and sum, or nothing when the box is cut short.
std::optional<std::pair<std::uint64_t, std::uint64_t>> sizes_of(std::string_view stsz) {
    if (stsz.size() < 12)
        return std::nullopt;
    const auto uniform = read_be(stsz, 4, 4);
    const auto count = read_be(stsz, 8, 4);
    // A size other than zero is shared by all samples and no list follows: 100 samples of 512
    // bytes give 51200.
    if (uniform != 0)
        return std::pair{count, uniform * count};
    // The count comes from the file, so the list's length is checked before it is read: 3 samples
    // need 12 + 4 * 3 = 24 bytes.
    if (stsz.size() < 12 + 4 * count)
        return std::nullopt;
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        sum += read_be(stsz, static_cast<std::size_t>(12 + 4 * i), 4);
    return std::pair{count, sum};
}

// The chunk offsets of a "stco" (4 bytes each) or "co64" (8 bytes) box.
std::optional<std::vector<std::uint64_t>> offsets_of(std::string_view table, std::size_t width) {
    if (table.size() < 8)
        return std::nullopt;
    const auto count = read_be(table, 4, 4);
    // Checked before the reserve as well as the reads, so that a damaged count cannot ask for more
    // memory than the box's own size accounts for. Three chunks need 20 bytes in a "stco" and 32
    // in a "co64".
    if (table.size() < 8 + width * count)
        return std::nullopt;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i)
        offsets.push_back(read_be(table, static_cast<std::size_t>(8 + width * i), width));
    return offsets;
}

TrackTables read_tables(std::string_view trak) {
    TrackTables track;
    const auto mdia = child_box(trak, "mdia");
    if (!mdia)
        return track;
    track.video = handler_of(mdia->body) == "vide";
    const auto clock = media_clock(mdia->body);
    const auto minf = child_box(mdia->body, "minf");
    const auto stbl = minf ? child_box(minf->body, "stbl") : std::nullopt;
    if (!clock || !stbl)
        return track;
    track.seconds = clock->seconds();
    const auto stsz = child_box(stbl->body, "stsz");
    const auto sizes = stsz ? sizes_of(stsz->body) : std::nullopt;
    const auto stco = child_box(stbl->body, "stco");
    // The 64-bit table is looked for only when there is no "stco".
    const auto co64 = stco ? std::nullopt : child_box(stbl->body, "co64");
    auto chunks = stco   ? offsets_of(stco->body, 4)
                  : co64 ? offsets_of(co64->body, 8)
                         : std::nullopt;
    if (!sizes || !chunks)
        return track;
    track.samples = sizes->first;
    track.sample_bytes = sizes->second;
    track.chunks = std::move(*chunks);
    track.readable = true;
    return track;
}

// The end is exclusive: an offset equal to it lies just past the media and does not count.
bool inside(const std::vector<Range>& ranges, std::uint64_t offset) {
    for (const auto& [first, end] : ranges)
        if (offset >= first && offset < end)
            return true;
    return false;
}

} // namespace

std::optional<double> whole_movie_seconds(const Mp4Layout& layout) {
    if (!layout.whole || layout.top.empty() || layout.top.front().type != "ftyp" ||
        layout.movie.empty())
        return std::nullopt;
    std::vector<Range> media;
    std::uint64_t media_bytes = 0;
    for (const Mp4Layout::Placed& box : layout.top) {
        if (box.type != "mdat")
            continue;
        // Leaves out the box's header: a box at 1000 of size 5000 with an 8-byte header gives
        // [1008, 6000), which is 4992 media bytes.
        media.emplace_back(box.at + box.header, box.at + box.size);
        media_bytes += box.size - box.header;
    }
    const auto moov = child_box(layout.movie, "moov");
    if (!moov || media.empty())
        return std::nullopt;
    std::optional<double> video_seconds;
    std::uint64_t sample_bytes = 0;
    for (const Mp4Box& box : boxes_in(moov->body)) {
        if (box.type != "trak")
            continue;
        const TrackTables track = read_tables(box.body);
        // One track that cannot be read, sound or any other kind, fails the whole movie.
        if (!track.readable)
            return std::nullopt;
        for (const auto chunk : track.chunks)
            if (!inside(media, chunk))
                return std::nullopt;
        sample_bytes += track.sample_bytes;
        // Only the first video track with samples, chunks and a positive length sets the result;
        // later ones are still checked and their bytes still counted.
        if (track.video && !video_seconds && track.samples > 0 && !track.chunks.empty() &&
            track.seconds > 0.0)
            video_seconds = track.seconds;
    }
    // An "mdat" may hold bytes no sample uses, so only a sum above the media's size is turned
    // down.
    if (sample_bytes > media_bytes)
        return std::nullopt;
    return video_seconds;
}

} // namespace clipsqueeze::engine
