// Whole reads and writes of an open descriptor, for the platform's own file functions.
#pragma once

#include "platform/errno_text.hpp"

#include <cerrno>
#include <expected>
#include <string>
#include <string_view>
#include <unistd.h>

namespace clipsqueeze::platform {

// Every byte, through short writes and interruptions.
inline std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno_text(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Appends everything up to the end to `bytes`.
inline std::expected<void, std::string> read_all(int fd, std::string& bytes) {
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno_text(errno));
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace clipsqueeze::platform
