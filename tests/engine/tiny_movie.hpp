// Bytes of MP4 boxes for the tests, and a movie of a few bytes laid out as ffmpeg's MP4 muxer
// lays one out (ftyp, moov, mdat, or the movie box last), with knobs for the ways a finished file
// can be wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace clipsqueeze::testing {

// `value` big-endian in `width` bytes; a width over 8 puts zeros in front (a box's reserved
// fields written as one run).
inline std::string be(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = width - 1; i >= 0; --i)
        bytes.push_back(i >= 8 ? '\0' : static_cast<char>((value >> (8 * i)) & 0xff));
    return bytes;
}

inline std::string mp4_box(std::string_view type, const std::string& body) {
    return be(body.size() + 8, 4) + std::string(type) + body;
}

struct TinyMovie {
    std::string handler = "vide";
    std::uint32_t samples = 3;
    std::uint32_t sample_size = 10;
    std::uint32_t timescale = 1000;
    std::uint32_t duration = 2000;
    bool movie_last = false;      // no +faststart: the movie box after the media data
    bool wide_offsets = false;    // "co64" and a 64-bit media data size
    std::int64_t chunk_shift = 0; // where the chunk points, against the media data's start
};

inline std::string tiny_movie(const TinyMovie& movie = {}) {
    const std::string ftyp = mp4_box("ftyp", "isom" + be(512, 4) + "isomiso2avc1mp41");
    const std::string media(static_cast<std::size_t>(movie.samples) * movie.sample_size, 'm');
    const std::string mdat_header = movie.wide_offsets
                                        ? be(1, 4) + "mdat" + be(media.size() + 16, 8)
                                        : be(media.size() + 8, 4) + "mdat";
    const auto moov_for = [&](std::uint64_t media_start) {
        const std::uint64_t chunk =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(media_start) + movie.chunk_shift);
        const std::string offsets = movie.wide_offsets
                                        ? mp4_box("co64", be(0, 4) + be(1, 4) + be(chunk, 8))
                                        : mp4_box("stco", be(0, 4) + be(1, 4) + be(chunk, 4));
        const std::string stbl = mp4_box(
            "stbl",
            mp4_box("stsz", be(0, 4) + be(movie.sample_size, 4) + be(movie.samples, 4)) + offsets);
        const std::string mdhd =
            mp4_box("mdhd", be(0, 4) + be(0, 4) + be(0, 4) + be(movie.timescale, 4) +
                                be(movie.duration, 4) + be(0, 4));
        const std::string hdlr = mp4_box("hdlr", be(0, 4) + be(0, 4) + movie.handler +
                                                     std::string(12, '\0') + "Handler" + '\0');
        return mp4_box("moov",
                       mp4_box("trak", mp4_box("mdia", mdhd + hdlr + mp4_box("minf", stbl))));
    };
    if (movie.movie_last) {
        const std::uint64_t start = ftyp.size() + mdat_header.size();
        return ftyp + mdat_header + media + moov_for(start);
    }
    // The movie box's size does not depend on where the chunk is.
    const std::uint64_t start = ftyp.size() + moov_for(0).size() + mdat_header.size();
    return ftyp + moov_for(start) + mdat_header + media;
}

} // namespace clipsqueeze::testing
