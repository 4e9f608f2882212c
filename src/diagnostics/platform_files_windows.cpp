/*
 * Appends bytes to a file through a Win32 handle opened and closed within the call, and breaks a
 * time down into local fields.
 */
#include "common/windows_text.hpp"
#include "diagnostics/platform_files.hpp"

#include <windows.h>

namespace clipsqueeze::diagnostics {

std::expected<void, std::string> append_to_file(const std::filesystem::path& file,
                                                std::string_view bytes) {
    // Append-only access, and sharing that lets other programs read, write or delete meanwhile.
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(system_error_text(GetLastError()));
    std::size_t written = 0;
    // WriteFile reports in chunk how much it took, and the loop continues until the whole text is
    // out; empty input writes nothing but still creates the file.
    while (written < bytes.size()) {
        DWORD chunk = 0;
        const DWORD want = static_cast<DWORD>(bytes.size() - written);
        if (!WriteFile(handle, bytes.data() + written, want, &chunk, nullptr)) {
            // Read before CloseHandle, which may replace the thread's last error.
            const DWORD error = GetLastError();
            CloseHandle(handle);
            return std::unexpected(system_error_text(error));
        }
        written += chunk;
    }
    CloseHandle(handle);
    return {};
}

std::tm local_time(std::time_t when) {
    std::tm result{};
    // Microsoft's localtime_s takes the result first, the reverse of the C standard's order.
    localtime_s(&result, &when);
    return result;
}

} // namespace clipsqueeze::diagnostics
