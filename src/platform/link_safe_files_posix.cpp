/*
 * Tells symbolic links apart and reads regular files without following a link. The reader does not
 * call the link test first: it has the open refuse a link as the last path component, then takes
 * file type and bytes from the one descriptor.
 */
#include "platform/descriptor_io_posix.hpp"
#include "platform/errno_text.hpp"
#include "platform/link_safe_files.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clipsqueeze::platform {

namespace {

std::string open_error(int error) {
    // With O_NOFOLLOW, open reports a link as ELOOP.
    return error == ELOOP ? std::string("it is a link") : errno_text(error);
}

} // namespace

bool is_link(const std::filesystem::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

std::expected<std::string, std::string> read_plain_file(const std::filesystem::path& file) {
    // O_NONBLOCK: a pipe put under the name does not hold the open.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return std::unexpected(open_error(errno));
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0)
        return std::unexpected(errno_text(errno));
    // O_NONBLOCK lets a pipe open, so it is turned away here before the read.
    if (!S_ISREG(facts.st_mode))
        return std::unexpected(std::string("it is not a plain file"));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(facts.st_size));
    if (auto read = read_all(fd.get(), bytes); !read)
        return std::unexpected(read.error());
    return bytes;
}

} // namespace clipsqueeze::platform
