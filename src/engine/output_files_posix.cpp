#include "engine/output_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace clipsqueeze::engine {

namespace {

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

} // namespace

std::expected<void, std::string> check_folder_writable(const std::filesystem::path& folder) {
    // Effective ids, as the child that writes the file will have; a read-only mount gives EROFS.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return std::unexpected(errno_text(errno));
    return {};
}

} // namespace clipsqueeze::engine
