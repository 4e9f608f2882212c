// ASCII-only character tests for texts whose rules are ASCII (drive letters, file extensions),
// independent of the C locale. Pure.
#pragma once

namespace clipsqueeze {

constexpr bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace clipsqueeze
