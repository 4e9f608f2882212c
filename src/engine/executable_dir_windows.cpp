/*
 * Asks Windows for the running program's full path, enlarging the buffer until it fits, and
 * returns the folder part.
 */
#include "common/windows_text.hpp"
#include "engine/executable_dir.hpp"

#include <windows.h>

namespace clipsqueeze::engine {

std::expected<std::filesystem::path, std::string> running_executable_dir() {
    // The path may be longer than MAX_PATH (long-path aware systems); grow until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::unexpected(system_error_text(GetLastError()));
        // A path that fits returns its length without the terminator, so a length equal to the
        // buffer size means it was cut off.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        // Doubling from 260 reaches 33280 after seven steps; a path that does not fit even there
        // is an error.
        if (buffer.size() >= 32768)
            return std::unexpected(system_error_text(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
    const std::filesystem::path executable(buffer);
    if (!executable.has_parent_path() || executable.parent_path() == executable)
        return std::unexpected(std::string("the executable's path has no parent folder"));
    return executable.parent_path();
}

} // namespace clipsqueeze::engine
