/*
 * Asks the file system through the error_code overload, so a missing file becomes an error text,
 * not an exception.
 */
#include "common/file_size.hpp"

#include <system_error>

namespace clipsqueeze {

std::expected<std::uint64_t, std::string> file_size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::unexpected(error.message());
    return static_cast<std::uint64_t>(size);
}

} // namespace clipsqueeze
