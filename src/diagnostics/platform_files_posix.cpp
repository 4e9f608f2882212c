/*
 * Appends bytes to a file through raw descriptors and breaks a time down into local fields, with
 * no state kept between calls.
 */
#include "diagnostics/platform_files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace clipsqueeze::diagnostics {

std::expected<void, std::string> append_to_file(const std::filesystem::path& file,
                                                std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    std::size_t written = 0;
    // A write may take only part of the bytes, so the loop goes on from the count already written.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept before close, which may set errno itself and hide the real cause.
            const int error = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(error)));
        }
        written += static_cast<std::size_t>(n);
    }
    // An interrupted close is not reported, as every byte was already accepted by write.
    if (::close(fd) != 0 && errno != EINTR)
        return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

std::tm local_time(std::time_t when) {
    std::tm result{};
    ::localtime_r(&when, &result);
    return result;
}

} // namespace clipsqueeze::diagnostics
