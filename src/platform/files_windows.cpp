#include "platform/files.hpp"
#include "platform/handle_io_windows.hpp"
#include "platform/unique_handle.hpp"
#include "platform/windows_text.hpp"

#include <random>
#include <system_error>
#include <windows.h>

namespace clipsqueeze::platform {

std::expected<void, std::string> append_to_file(const std::filesystem::path& file,
                                                std::string_view bytes) {
    // Append-only access, and sharing that lets other programs read, write or delete meanwhile.
    const UniqueHandle handle(CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == nullptr)
        return std::unexpected(system_error_text(GetLastError()));
    if (auto wrote = write_all(handle.get(), bytes); !wrote)
        return wrote;
    return {};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& file) {
    const UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == nullptr)
        return std::unexpected(system_error_text(GetLastError()));
    std::string bytes;
    if (auto read = read_all(handle.get(), bytes); !read)
        return std::unexpected(read.error());
    return bytes;
}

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

std::expected<std::filesystem::path, std::string>
make_private_folder(const std::filesystem::path& parent, const std::string& prefix) {
    // The user's temp folder already admits only its owner; a new folder inherits that.
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = parent / (prefix + std::to_string(entropy()));
        std::error_code error;
        if (std::filesystem::create_directory(path, error))
            return path;
        if (error)
            return std::unexpected(error.message());
    }
    return std::unexpected(std::string("no free folder name"));
}

std::expected<void, std::string> create_new_file(const std::filesystem::path& file) {
    const UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == nullptr)
        return std::unexpected(system_error_text(GetLastError()));
    return {};
}

std::expected<bool, std::string> move_if_absent(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a name that is taken.
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    return std::unexpected(system_error_text(error));
}

std::expected<void, std::string> write_new_file_synced(const std::filesystem::path& file,
                                                       std::string_view bytes) {
    const UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == nullptr)
        return std::unexpected(system_error_text(GetLastError()));
    if (auto wrote = write_all(handle.get(), bytes); !wrote)
        return wrote;
    if (!FlushFileBuffers(handle.get()))
        return std::unexpected(system_error_text(GetLastError()));
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
    // Another program replacing or reading the same file holds it for a moment: the move is
    // refused with "access denied" or a sharing violation meanwhile, so it is tried again a few
    // times (bounded) before that is the answer.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
            break;
        Sleep(10);
    }
    return std::unexpected(system_error_text(error));
}

} // namespace clipsqueeze::platform
