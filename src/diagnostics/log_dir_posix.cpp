/*
 * Builds the log folder's path from environment variables, with the user database as last resort,
 * and creates nothing.
 */
#include "common/product.hpp"
#include "diagnostics/log_dir.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace clipsqueeze::diagnostics {

namespace {

std::expected<std::filesystem::path, std::string> data_home() {
    // XDG base directories: a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg);
    }
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back on the password entry, whose text belongs to the C library
    // and is copied into the path below.
    if (!home || *home == '\0') {
        const passwd* entry = ::getpwuid(::getuid());
        if (!entry || !entry->pw_dir || *entry->pw_dir == '\0') {
            return std::unexpected(std::string("could not determine the home directory"));
        }
        home = entry->pw_dir;
    }
    return std::filesystem::path(home) / ".local" / "share";
}

} // namespace

std::expected<std::filesystem::path, std::string> platform_log_dir() {
    auto base = data_home();
    if (!base)
        return base;
    // With HOME=/home/u and no XDG_DATA_HOME this gives /home/u/.local/share, then the app_id
    // folder, then logs.
    return *base / product::app_id / "logs";
}

} // namespace clipsqueeze::diagnostics
