#include "desktop/file_manager.hpp"
#include "platform/windows_text.hpp"

// clang-format off
#include <windows.h> // before the shell headers, which build on it
#include <objbase.h>
#include <shlobj.h>
// clang-format on

namespace clipsqueeze::desktop {

std::expected<void, std::string> show_in_file_manager(const std::string& path) {
    // The shell's select-in-folder call wants COM on this thread; a task thread has none yet.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool owns_com = SUCCEEDED(com);
    std::expected<void, std::string> result;
    const std::wstring wide = platform::widen_utf8(path);
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(wide.c_str());
    if (item == nullptr) {
        result = std::unexpected("the file could not be found: " + path);
    } else {
        const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        if (FAILED(shown))
            result =
                std::unexpected(platform::system_error_text(static_cast<unsigned long>(shown)));
        ILFree(item);
    }
    if (owns_com)
        CoUninitialize();
    return result;
}

} // namespace clipsqueeze::desktop
