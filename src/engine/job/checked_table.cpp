#include "engine/job/checked_table.hpp"

#include "engine/job/tone_map_table.hpp"

#include <array>
#include <cstdio>
#include <cstring>

namespace clipsqueeze::engine {

namespace {

// "# clipsqueeze table digest 0123456789abcdef\n": of one width, so that the file's size alone
// turns away most of what is not whole.
constexpr std::string_view digest_mark = "# clipsqueeze table digest ";
constexpr std::size_t digest_digits = 16;
constexpr std::size_t digest_line = digest_mark.size() + digest_digits + 1;

constexpr std::uint64_t fnv_offset = 14695981039346656037ull;
constexpr std::uint64_t fnv_prime = 1099511628211ull;

// One step of a lane: the word in, multiplied, and its high bits folded down, so that a change
// anywhere in a word reaches every bit of the lane.
std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
    lane = (lane ^ word) * fnv_prime;
    return lane ^ (lane >> 29);
}

std::string digest_text(std::uint64_t digest) {
    char text[digest_digits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

} // namespace

std::uint64_t content_digest(std::string_view bytes) {
    std::array<std::uint64_t, 4> lanes{fnv_offset, fnv_offset ^ 1, fnv_offset ^ 2, fnv_offset ^ 3};
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at + 8 * lane, sizeof word);
            lanes[lane] = mix(lanes[lane], word);
        }
    }
    std::uint64_t digest = mix(fnv_offset, bytes.size());
    for (const std::uint64_t lane : lanes)
        digest = mix(digest, lane);
    for (; at < bytes.size(); ++at)
        digest = mix(digest, static_cast<unsigned char>(bytes[at]));
    return digest;
}

std::string checked_table_text(std::string_view cube) {
    std::string text;
    text.reserve(digest_line + cube.size());
    text += digest_mark;
    text += digest_text(content_digest(cube));
    text += '\n';
    text += cube;
    return text;
}

std::size_t checked_table_bytes() {
    return digest_line + cube_bytes();
}

bool is_checked_table(std::string_view file) {
    if (file.size() != checked_table_bytes() || !file.starts_with(digest_mark) ||
        file[digest_line - 1] != '\n')
        return false;
    const std::string_view cube = file.substr(digest_line);
    return file.substr(digest_mark.size(), digest_digits) == digest_text(content_digest(cube));
}

} // namespace clipsqueeze::engine
