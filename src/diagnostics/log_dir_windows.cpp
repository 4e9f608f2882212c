#include "common/product.hpp"
#include "common/windows_text.hpp"
#include "diagnostics/log_dir.hpp"

#include <cstdio>

// knownfolders.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace clipsqueeze::diagnostics {

namespace {

std::string known_folder_error(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    std::string message = "could not locate the local application data folder (";
    message += code;
    message += ")";
    const std::string text = system_message(static_cast<unsigned long>(result));
    if (!text.empty())
        message += ": " + text;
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
    // The identifier is ASCII, so the narrow text converts the same under any code page.
    return base / product::app_id / L"logs";
}

} // namespace clipsqueeze::diagnostics
