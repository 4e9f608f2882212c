// The boxes an MP4 (or QuickTime) file is made of, as ffmpeg's muxer writes them: walked by their
// headers, so that a file of gigabytes is read only where its tables are.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

// A big-endian number of `width` bytes at `at`; the caller has checked that they are there.
std::uint64_t read_be(std::string_view bytes, std::size_t at, std::size_t width);

struct Mp4Box {
    std::string_view type;
    std::string_view body; // after the header
    std::uint64_t size = 0;
};

// The boxes inside `bytes`, in order; a box whose size runs past the end stops the walk. Pure.
std::vector<Mp4Box> boxes_in(std::string_view bytes);
std::optional<Mp4Box> child_box(std::string_view bytes, std::string_view type);

// A track's media box ("mdia"): the kind its handler names ("vide", "soun", ...; empty when it
// names none) and its clock, from its "mdhd": ticks a second (never 0) and the duration in them
// (0 when the box stops before it). Pure.
std::string_view handler_of(std::string_view mdia);
struct MediaClock {
    std::uint64_t timescale = 0;
    std::uint64_t duration = 0;
    double seconds() const {
        return static_cast<double>(duration) / static_cast<double>(timescale);
    }
};
std::optional<MediaClock> media_clock(std::string_view mdia);

// Where a file's top-level boxes lie, from their headers alone, and its movie box whole.
struct Mp4Layout {
    struct Placed {
        std::string type;
        std::uint64_t at = 0;
        std::uint64_t size = 0;
        std::uint64_t header = 0;
    };
    std::uint64_t file_bytes = 0;
    std::vector<Placed> top;
    std::string movie;  // the movie box, its header included; empty when there is none
    bool whole = false; // the boxes follow each other up to the file's last byte, and no further
};

// The layout of a file held in memory. Pure.
Mp4Layout mp4_layout(std::string_view file);

// The same read from disk, where only the headers and the movie box are read. The error is the
// system's reason. Either stops at the first header that makes no sense (then `whole` is false)
// or after more boxes than any file of ffmpeg's holds.
std::expected<Mp4Layout, std::string> read_mp4_layout(const std::filesystem::path& file);

} // namespace clipsqueeze::engine
