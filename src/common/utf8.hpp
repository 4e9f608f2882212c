// UTF-8 helpers for text that comes from outside (tool output, file-system paths).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD (the WHATWG rule).
std::string decode_utf8_lossy(std::string_view bytes);

// The first code point of non-empty `text`. For an invalid sequence `valid` is false and `length`
// covers its maximal invalid subpart (at least one byte), as decode_utf8_lossy replaces it.
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 0;
    bool valid = false;
};
Utf8Step first_code_point(std::string_view text);

// True for the code points Unicode lists as White_Space.
bool is_unicode_whitespace(char32_t cp);

// Removes Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// Splits at white space (Unicode) into non-empty words.
std::vector<std::string_view> split_unicode_words(std::string_view text);

// Where to cut `text` to keep at most `max_bytes` without splitting a character: `max_bytes`
// itself unless that falls inside a character, then that character's start; the whole length
// when it fits.
std::size_t utf8_cut_point(std::string_view text, std::size_t max_bytes);

} // namespace clipsqueeze
