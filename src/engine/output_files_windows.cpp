#include "common/windows_text.hpp"
#include "engine/output_files.hpp"

#include <windows.h>

namespace clipsqueeze::engine {

std::expected<void, std::string> check_folder_writable(const std::filesystem::path& folder) {
    // Folder rights on Windows are access lists that only an attempt answers; a missing folder
    // is the one case told here, the rest is left to ffmpeg.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::unexpected(system_error_text(GetLastError()));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::unexpected(system_error_text(ERROR_DIRECTORY));
    return {};
}

} // namespace clipsqueeze::engine
