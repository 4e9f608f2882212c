// Whole reads and writes of an open file handle, for the platform's own file functions.
#pragma once

#include "platform/windows_text.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <windows.h>

namespace clipsqueeze::platform {

// Every byte, through short writes.
inline std::expected<void, std::string> write_all(HANDLE handle, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD chunk = 0;
        const DWORD want = static_cast<DWORD>(bytes.size() - written);
        if (!WriteFile(handle, bytes.data() + written, want, &chunk, nullptr))
            return std::unexpected(system_error_text(GetLastError()));
        written += chunk;
    }
    return {};
}

// Appends everything up to the end to `bytes`.
inline std::expected<void, std::string> read_all(HANDLE handle, std::string& bytes) {
    char chunk[65536];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(handle, chunk, sizeof chunk, &got, nullptr))
            return std::unexpected(system_error_text(GetLastError()));
        if (got == 0)
            return {};
        bytes.append(chunk, got);
    }
}

} // namespace clipsqueeze::platform
