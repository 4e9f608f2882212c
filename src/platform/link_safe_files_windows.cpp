/*
 * Tells reparse points apart by their attributes and reads ordinary disk files. The reader opens
 * first and asks afterwards: link test, type test and bytes all go through one handle, so they
 * concern the same object even if the name changes meanwhile.
 */
#include "platform/handle_io_windows.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/unique_handle.hpp"
#include "platform/windows_text.hpp"

#include <windows.h>

namespace clipsqueeze::platform {

bool is_link(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this first test a missing path would
    // count as a link.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::expected<std::string, std::string> read_plain_file(const std::filesystem::path& file) {
    // The reparse point itself is opened, never what it points to.
    const UniqueHandle handle(CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (handle.get() == nullptr)
        return std::unexpected(system_error_text(GetLastError()));
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(handle.get(), &facts))
        return std::unexpected(system_error_text(GetLastError()));
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return std::unexpected(std::string("it is a link"));
    // GetFileType turns away pipes and consoles, which can also be opened by name.
    if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(handle.get()) != FILE_TYPE_DISK)
        return std::unexpected(std::string("it is not a plain file"));
    std::string bytes;
    if (auto read = read_all(handle.get(), bytes); !read)
        return std::unexpected(read.error());
    return bytes;
}

} // namespace clipsqueeze::platform
