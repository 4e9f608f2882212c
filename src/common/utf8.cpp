/*
 * Reads UTF-8 one code point at a time and treats bad input as data instead of failing. decode_one
 * does the validation; the lossy decoder, the first-character step, trimming and word splitting
 * build on it, advancing by the sequence length or by the length of the bad part, so their loops
 * keep moving forward. Trimming and splitting return views into the caller's text, which must
 * outlive them.
 */
#include "common/utf8.hpp"

#include <cstdint>

namespace clipsqueeze {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Decodes one code point at text[i]; returns its length, or 0 when the sequence is invalid, in
// which case `bad_len` is the length of the maximal invalid subpart to replace.
std::size_t decode_one(std::string_view text, std::size_t i, char32_t& cp, std::size_t& bad_len) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b0 = byte(i);
    bad_len = 1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // Bounds for the next continuation byte. Only the second byte is ever narrowed: E0 needs A0 or
    // more and F0 needs 90 or more to rule out overlong forms, ED stops at 9F to exclude
    // surrogates, and F4 stops at 8F to stay within U+10FFFF.
    std::size_t need = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or anything above F4 cannot start a sequence; bad_len
        // stays 1.
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size())
            return 0;
        const std::uint8_t b = byte(i + k);
        if (b < lo || b > hi)
            return 0;
        lo = 0x80;
        hi = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
        // The bytes accepted so far are the bad part if the next one fails: E2 82 41 gives bad_len
        // 2, so the 41 is decoded afresh.
        bad_len = k + 1;
    }
    return need + 1;
}

char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& len) {
    char32_t cp = 0;
    std::size_t bad = 0;
    len = decode_one(text, i, cp, bad);
    if (len == 0) {
        len = bad;
        return 0xFFFD;
    }
    return cp;
}

// Length of the white-space code point ending just before `end`, or 0.
std::size_t whitespace_before(std::string_view text, std::size_t end) {
    // Tries ever longer tails until one decodes to exactly its own length. For E3 80 80 the one-
    // and two-byte tails fail and the three-byte one gives U+3000, so 3 is returned.
    for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
        char32_t cp = 0;
        std::size_t bad = 0;
        if (decode_one(text, end - len, cp, bad) == len)
            return is_unicode_whitespace(cp) ? len : 0;
    }
    return 0;
}

} // namespace

Utf8Step first_code_point(std::string_view text) {
    Utf8Step step;
    std::size_t bad = 0;
    step.length = decode_one(text, 0, step.code_point, bad);
    step.valid = step.length != 0;
    if (!step.valid) {
        step.length = bad;
        step.code_point = 0xFFFD;
    }
    return step;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Plain ASCII runs dominate tool output; copy them without per-byte decoding.
        std::size_t run = i;
        while (run < bytes.size() && static_cast<std::uint8_t>(bytes[run]) < 0x80)
            ++run;
        out.append(bytes.substr(i, run - i));
        i = run;
        if (i >= bytes.size())
            break;
        char32_t cp = 0;
        std::size_t bad = 0;
        const std::size_t len = decode_one(bytes, i, cp, bad);
        if (len == 0) {
            out.append(replacement_character);
            i += bad;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

bool is_unicode_whitespace(char32_t cp) {
    switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = 0;
        const char32_t cp = code_point_at(text, begin, len);
        if (!is_unicode_whitespace(cp))
            break;
        begin += len;
    }
    std::size_t end = text.size();
    // Stopping at begin matters for all-blank text, which the first loop has already used up; the
    // result is an empty view.
    while (end > begin) {
        const std::size_t len = whitespace_before(text, end);
        if (len == 0)
            break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // npos means no word is open, so runs of white space produce no empty entries.
    std::size_t word_start = std::string_view::npos;
    while (i < text.size()) {
        std::size_t len = 0;
        const char32_t cp = code_point_at(text, i, len);
        if (is_unicode_whitespace(cp)) {
            if (word_start != std::string_view::npos) {
                words.push_back(text.substr(word_start, i - word_start));
                word_start = std::string_view::npos;
            }
        } else if (word_start == std::string_view::npos) {
            word_start = i;
        }
        i += len;
    }
    if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start));
    return words;
}

std::size_t utf8_cut_point(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes)
        return text.size();
    // A cut is at a character boundary when the first byte left out starts a character.
    std::size_t cut = max_bytes;
    // With a character in bytes 4 to 6 and max_bytes 6, cut steps back from 6 to 4.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace clipsqueeze
