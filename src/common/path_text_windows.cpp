#include "common/path_text.hpp"

#include <climits>
#include <windows.h>

namespace clipsqueeze {

namespace {

// Windows paths are UTF-16 and may hold lone surrogates, which std's u8string rejects.
std::string utf16_to_utf8(const std::wstring& wide, bool& lossless) {
    std::string out;
    lossless = true;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = static_cast<char16_t>(wide[i]);
        const bool high = cp >= 0xD800 && cp <= 0xDBFF;
        if (high && i + 1 < wide.size() && static_cast<char16_t>(wide[i + 1]) >= 0xDC00 &&
            static_cast<char16_t>(wide[i + 1]) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
            lossless = false;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    // Not std::u8string: the standard library throws on invalid UTF-8, and this must not throw.
    // The system's converter turns each invalid sequence into U+FFFD instead.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return std::filesystem::path(std::move(wide));
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    bool lossless = true;
    return utf16_to_utf8(path.native(), lossless);
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
    bool lossless = true;
    std::string text = utf16_to_utf8(path.native(), lossless);
    if (!lossless)
        return std::nullopt;
    return text;
}

} // namespace clipsqueeze
