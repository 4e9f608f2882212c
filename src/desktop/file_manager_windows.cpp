#include "desktop/file_manager.hpp"
#include "platform/windows_text.hpp"

// clang-format off
#include <windows.h> // before the shell headers, which build on it
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <vector>

namespace clipsqueeze::desktop {

std::expected<void, std::string> show_files_in_file_manager(const std::vector<std::string>& paths) {
    if (paths.empty())
        return std::unexpected(std::string("no file to show"));
    // The shell's select-in-folder call wants COM on this thread; a task thread has none yet.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool owns_com = SUCCEEDED(com);
    std::expected<void, std::string> result;
    std::vector<PIDLIST_ABSOLUTE> items;
    for (const std::string& path : paths) {
        const std::wstring wide = platform::widen_utf8(path);
        PIDLIST_ABSOLUTE item = ILCreateFromPathW(wide.c_str());
        if (item == nullptr) {
            result = std::unexpected("the file could not be found: " + path);
            break;
        }
        items.push_back(item);
    }
    if (result) {
        // The folder of the first, and each file by its last part within it.
        PIDLIST_ABSOLUTE folder = ILClone(items.front());
        ILRemoveLastID(folder);
        std::vector<PCUITEMID_CHILD> children;
        for (PIDLIST_ABSOLUTE item : items)
            children.push_back(ILFindLastID(item));
        const HRESULT shown = SHOpenFolderAndSelectItems(folder, static_cast<UINT>(children.size()),
                                                         children.data(), 0);
        if (FAILED(shown))
            result =
                std::unexpected(platform::system_error_text(static_cast<unsigned long>(shown)));
        ILFree(folder);
    }
    for (PIDLIST_ABSOLUTE item : items)
        ILFree(item);
    if (owns_com)
        CoUninitialize();
    return result;
}

std::expected<void, std::string> show_in_file_manager(const std::string& path) {
    return show_files_in_file_manager({path});
}

} // namespace clipsqueeze::desktop
