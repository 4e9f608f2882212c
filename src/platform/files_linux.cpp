#include "platform/descriptor_io_posix.hpp"
#include "platform/errno_text.hpp"
#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace clipsqueeze::platform {

std::expected<void, std::string> append_to_file(const std::filesystem::path& file,
                                                std::string_view bytes) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd)
        return std::unexpected(errno_text(errno));
    if (auto wrote = write_all(fd.get(), bytes); !wrote)
        return wrote;
    // The close is where a delayed write error shows (NFS, a full disk): it must be seen.
    if (::close(fd.release()) != 0 && errno != EINTR)
        return std::unexpected(errno_text(errno));
    return {};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(errno_text(errno));
    std::string bytes;
    if (auto read = read_all(fd.get(), bytes); !read)
        return std::unexpected(read.error());
    return bytes;
}

std::expected<void, std::string> check_folder_writable(const std::filesystem::path& folder) {
    // Effective ids, as the child that writes the file will have; a read-only mount gives EROFS.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return std::unexpected(errno_text(errno));
    return {};
}

std::expected<std::filesystem::path, std::string>
make_private_folder(const std::filesystem::path& parent, const std::string& prefix) {
    const std::string pattern = (parent / (prefix + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp creates the folder with mode 0700 under a name nobody could have prepared.
    if (::mkdtemp(name.data()) == nullptr)
        return std::unexpected(errno_text(errno));
    return std::filesystem::path(name.data());
}

std::expected<void, std::string> create_new_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd)
        return std::unexpected(errno_text(errno));
    return {};
}

std::expected<bool, std::string> move_if_absent(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(errno_text(errno));
    // A file system without the no-replace rename: a hard link is made only under a free name,
    // and the old name goes once it holds.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? std::expected<bool, std::string>(false)
                               : std::unexpected(errno_text(errno));
    ::unlink(from.c_str());
    return true;
}

std::expected<void, std::string> write_new_file_synced(const std::filesystem::path& file,
                                                       std::string_view bytes) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd)
        return std::unexpected(errno_text(errno));
    if (auto wrote = write_all(fd.get(), bytes); !wrote)
        return wrote;
    if (::fsync(fd.get()) != 0)
        return std::unexpected(errno_text(errno));
    if (::close(fd.release()) != 0 && errno != EINTR)
        return std::unexpected(errno_text(errno));
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return std::unexpected(errno_text(errno));
    // The new name is only durable once its folder is: a failure here leaves a whole file in
    // place all the same, so it is not one.
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
    if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
    return {};
}

} // namespace clipsqueeze::platform
