#include "common/product.hpp"
#include "platform/paths.hpp"
#include "platform/windows_text.hpp"

#include <cstdio>

// knownfolders.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace clipsqueeze::platform {

namespace {

std::string known_folder_error(HRESULT result, const char* which) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string message = "could not locate the ";
    message += which;
    message += " folder (";
    message += code;
    message += ")";
    const std::string text = system_message(static_cast<unsigned long>(result));
    if (!text.empty())
        message += ": " + text;
    return message;
}

} // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    // Not std::u8string: the standard library throws on invalid UTF-8, and this must not throw.
    return std::filesystem::path(widen_utf8(text));
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    // Windows paths are UTF-16 and may hold lone surrogates, which std's u8string rejects.
    return narrow_to_utf8(path.native());
}

std::expected<std::filesystem::path, std::string> running_executable_dir() {
    // The path may be longer than MAX_PATH (long-path aware systems); grow until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::unexpected(system_error_text(GetLastError()));
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        if (buffer.size() >= 32768)
            return std::unexpected(system_error_text(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
    const std::filesystem::path executable(buffer);
    if (!executable.has_parent_path() || executable.parent_path() == executable)
        return std::unexpected(std::string("the executable's path has no parent folder"));
    return executable.parent_path();
}

namespace {

// The application's folder under a known folder of the user's.
std::expected<std::filesystem::path, std::string> in_known_folder(REFKNOWNFOLDERID known,
                                                                  const char* which) {
    // KF_FLAG_DONT_VERIFY: the folder is only named here; its writer creates what it needs.
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(known, KF_FLAG_DONT_VERIFY, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        return std::unexpected(known_folder_error(result, which));
    }
    std::filesystem::path base(folder);
    CoTaskMemFree(folder);
    // The identifier is ASCII, so the narrow text converts the same under any code page.
    return base / product::app_id;
}

std::expected<std::filesystem::path, std::string> in_local_app_data(const wchar_t* leaf) {
    auto folder = in_known_folder(FOLDERID_LocalAppData, "local application data");
    if (!folder)
        return folder;
    return *folder / leaf;
}

} // namespace

std::expected<std::filesystem::path, std::string> user_log_dir() {
    return in_local_app_data(L"logs");
}

std::expected<std::filesystem::path, std::string> user_cache_dir() {
    return in_local_app_data(L"cache");
}

// Settings roam with the user (%APPDATA%); the log and the cache stay on this machine.
std::expected<std::filesystem::path, std::string> user_config_dir() {
    return in_known_folder(FOLDERID_RoamingAppData, "application data");
}

} // namespace clipsqueeze::platform
