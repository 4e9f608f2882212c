#include "diagnostics/platform_files.hpp"

#include <windows.h>

namespace clipsqueeze::diagnostics {

namespace {

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "error " + std::to_string(code);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

} // namespace

std::expected<void, std::string> append_to_file(const std::filesystem::path& file,
                                                std::string_view bytes) {
    // Append-only access, and sharing that lets other programs read, write or delete meanwhile.
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(system_message(GetLastError()));
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD chunk = 0;
        const DWORD want = static_cast<DWORD>(bytes.size() - written);
        if (!WriteFile(handle, bytes.data() + written, want, &chunk, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(handle);
            return std::unexpected(system_message(error));
        }
        written += chunk;
    }
    CloseHandle(handle);
    return {};
}

std::tm local_time(std::time_t when) {
    std::tm result{};
    localtime_s(&result, &when);
    return result;
}

} // namespace clipsqueeze::diagnostics
