/*
 * Walks the size-and-type headers of MP4 boxes, either inside bytes already in memory or along a
 * whole file. boxes_in hands out views into its input, so what child_box and handler_of return
 * lives only as long as those bytes. walk_layout holds the one top-level walk; mp4_layout and
 * read_mp4_layout differ only in the reader they give it. Both walks check a size against the
 * bytes left before stepping over the box, so each step moves forward and stays inside.
 */
#include "engine/report/mp4_boxes.hpp"

#include "platform/errno_text.hpp"

#include <cerrno>
#include <fstream>

namespace clipsqueeze::engine {

std::uint64_t read_be(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    // Each byte goes through unsigned char, since a signed char of 0x80 or more would fill the
    // upper bits with ones. The bytes 00 00 01 02 give 258.
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::vector<Mp4Box> boxes_in(std::string_view bytes) {
    std::vector<Mp4Box> found;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = read_be(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (at + 16 > bytes.size())
                break;
            size = read_be(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at; // to the end of the file
        }
        // Compared with what is left, not added to `at`, because a 64-bit size could overflow the
        // sum. A size below the header would make the body's length wrap around.
        if (size < header || size > bytes.size() - at)
            break;
        found.push_back(Mp4Box{bytes.substr(at + 4, 4),
                               bytes.substr(at + header, static_cast<std::size_t>(size) - header),
                               size});
        at += static_cast<std::size_t>(size);
    }
    return found;
}

std::optional<Mp4Box> child_box(std::string_view bytes, std::string_view type) {
    for (const Mp4Box& box : boxes_in(bytes))
        if (box.type == type)
            return box;
    return std::nullopt;
}

std::string_view handler_of(std::string_view mdia) {
    const auto hdlr = child_box(mdia, "hdlr");
    // The kind follows two 4-byte fields, so it sits at bytes 8 to 11 of the body.
    return hdlr && hdlr->body.size() >= 12 ? hdlr->body.substr(8, 4) : std::string_view();
}

std::optional<MediaClock> media_clock(std::string_view mdia) {
    const auto mdhd = child_box(mdia, "mdhd");
    if (!mdhd || mdhd->body.empty())
        return std::nullopt;
    const std::string_view body = mdhd->body;
    const bool wide = body[0] == 1; // version 1: 64-bit times and duration
    // Version and flags take 4 bytes, then come two times: 4 + 8 + 8 = 20 when wide, 4 + 4 + 4 =
    // 12 otherwise.
    const std::size_t at = wide ? 20 : 12;
    if (body.size() < at + 4)
        return std::nullopt;
    MediaClock clock;
    clock.timescale = read_be(body, at, 4);
    if (clock.timescale == 0)
        return std::nullopt;
    if (body.size() >= at + (wide ? 12u : 8u))
        clock.duration = read_be(body, at + 4, wide ? 8 : 4);
    return clock;
}

namespace {

// `read(at, bytes, count)` fills `bytes` from the file's byte `at`, or says it cannot.
template <typename Read> Mp4Layout walk_layout(std::uint64_t file_bytes, Read&& read) {
    Mp4Layout layout;
    layout.file_bytes = file_bytes;
    // A movie box larger than this is not one of ffmpeg's.
    constexpr std::uint64_t most_movie = 256u * 1024u * 1024u;
    std::uint64_t at = 0;
    for (int box = 0; box < 64 && at < file_bytes; ++box) {
        if (file_bytes - at < 8)
            return layout;
        char header[16];
        if (!read(at, header, 8))
            return layout;
        const std::string_view bytes(header, sizeof header);
        std::uint64_t size = read_be(bytes, 0, 4);
        std::uint64_t header_size = 8;
        if (size == 1) {
            if (file_bytes - at < 16 || !read(at + 8, header + 8, 8))
                return layout;
            size = read_be(bytes, 8, 8);
            header_size = 16;
        } else if (size == 0) {
            size = file_bytes - at;
        }
        if (size < header_size || size > file_bytes - at)
            return layout;
        // Recorded before the movie is read, so a movie box that is too large or unreadable still
        // shows in `top` while `movie` stays empty.
        layout.top.push_back({std::string(header + 4, 4), at, size, header_size});
        if (layout.top.back().type == "moov" && layout.movie.empty()) {
            if (size > most_movie)
                return layout;
            std::string movie(static_cast<std::size_t>(size), '\0');
            if (!read(at, movie.data(), movie.size()))
                return layout;
            layout.movie = std::move(movie);
        }
        at += size;
    }
    // Reached only when no header or read failed; a file with bytes left after 64 boxes is not
    // whole, while an empty file is.
    layout.whole = at == file_bytes;
    return layout;
}

} // namespace

Mp4Layout mp4_layout(std::string_view file) {
    return walk_layout(file.size(), [&](std::uint64_t at, char* bytes, std::size_t count) {
        file.substr(static_cast<std::size_t>(at), count).copy(bytes, count);
        return true; // the walk reads only within the file
    });
}

std::expected<Mp4Layout, std::string> read_mp4_layout(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected(platform::errno_text(errno));
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (end < 0)
        return std::unexpected(std::string("cannot tell the file's size"));
    return walk_layout(
        static_cast<std::uint64_t>(end), [&](std::uint64_t at, char* bytes, std::size_t count) {
            // The reader must seek each time: the size check left the stream at the end, and the
            // walk jumps over bodies.
            in.seekg(static_cast<std::streamoff>(at));
            return static_cast<bool>(in.read(bytes, static_cast<std::streamsize>(count)));
        });
}

} // namespace clipsqueeze::engine
