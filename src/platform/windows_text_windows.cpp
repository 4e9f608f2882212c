/*
 * Converts text in two calls, the first without a buffer to learn the size, the second to fill a
 * string of that size. System messages are fetched as UTF-16 and go through the same conversion.
 */
#include "platform/windows_text.hpp"

#include <climits>
#include <windows.h>

namespace clipsqueeze::platform {

std::wstring widen_utf8(std::string_view text) {
    // The API counts in int and rejects a zero length, so both cases return an empty string here.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

std::string narrow_to_utf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    // The explicit length means the view needs no terminator and none is counted in the size.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string system_message(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer; it must go back through LocalFree once copied. IGNORE_INSERTS leaves marks such as
    // %1 in place, as no arguments are given.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr)
        LocalFree(buffer);
    // Only the line break (and any blanks before it) goes; the full stop is part of the text.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return narrow_to_utf8(text);
}

std::string system_error_text(unsigned long code) {
    std::string text = system_message(code);
    if (text.empty())
        return "error " + std::to_string(code);
    return text;
}

} // namespace clipsqueeze::platform
