#include "diagnostics/log_text.hpp"

#include "common/utf8.hpp"

#include <cstdint>

namespace clipsqueeze::diagnostics {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

std::string hex_escape(char prefix, std::uint32_t value, int digits) {
    std::string out = {'\\', prefix};
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex_digits[(value >> shift) & 0xFu];
    return out;
}

// The escape for one character, or empty when it stays as it is.
std::string escape_for(std::string_view bytes, const Utf8Step& step) {
    if (!step.valid)
        return hex_escape('x', static_cast<std::uint8_t>(bytes.front()), 2);
    const char32_t cp = step.code_point;
    switch (cp) {
    // The escape character itself is escaped, so a name holding a literal "\n" never reads
    // like one holding a line feed.
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    if (cp < 0x20 || cp == 0x7F)
        return hex_escape('x', static_cast<std::uint32_t>(cp), 2);
    // Some viewers break lines at NEL and at the Unicode separators.
    if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
        return hex_escape('u', static_cast<std::uint32_t>(cp), 4);
    return {};
}

} // namespace

std::string escape_log_message(std::string_view message) {
    std::string out;
    out.reserve(message.size() < max_log_message_bytes ? message.size() : max_log_message_bytes);
    std::size_t at = 0;
    while (at < message.size()) {
        const std::string_view rest = message.substr(at);
        const Utf8Step step = first_code_point(rest);
        // An invalid sequence is escaped one byte at a time: each byte is shown as it was.
        const std::size_t length = step.valid ? step.length : 1;
        const std::string escaped = escape_for(rest, step);
        const std::size_t added = escaped.empty() ? length : escaped.size();
        if (out.size() + added > max_log_message_bytes)
            break;
        if (escaped.empty())
            out.append(rest.substr(0, length));
        else
            out += escaped;
        at += length;
    }
    if (at < message.size()) {
        out += " [";
        out += std::to_string(message.size() - at);
        out += " more bytes not logged]";
    }
    return out;
}

} // namespace clipsqueeze::diagnostics
