#include "diagnostics/debug_log.hpp"

#include <cstdio>

// knownfolders.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace clipsqueeze::diagnostics {

namespace {

constexpr const wchar_t* kAppIdentifier = L"com.clipsqueeze.desktop";

std::string known_folder_error(HRESULT result) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string message = "could not locate the local application data folder (";
    message += code;
    message += ")";
    if (!text.empty()) {
        // The path type converts UTF-16 to UTF-8 for us.
        message += ": ";
        const std::u8string utf8 = std::filesystem::path(text).u8string();
        message.append(utf8.begin(), utf8.end());
    }
    return message;
}

} // namespace

std::expected<std::filesystem::path, std::string> platform_log_dir() {
    // KF_FLAG_DONT_VERIFY: the folder is only named here; the log creates what it needs.
    PWSTR folder = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        return std::unexpected(known_folder_error(result));
    }
    std::filesystem::path base(folder);
    CoTaskMemFree(folder);
    return base / kAppIdentifier / L"logs";
}

} // namespace clipsqueeze::diagnostics
