/*
 * Works out the user's folders from environment variables, falling back to the home directory, and
 * finds the executable's folder through /proc. The log, cache and settings functions share one
 * path: a base directory is chosen, then the application's identifier is appended. Nothing is
 * created here, so a returned folder may not exist yet.
 */
#include "common/product.hpp"
#include "common/utf8.hpp"
#include "platform/paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace clipsqueeze::platform {

namespace {

std::expected<std::filesystem::path, std::string> home_dir() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, and the user database is asked instead.
    if (!home || *home == '\0') {
        const passwd* entry = ::getpwuid(::getuid());
        if (!entry || !entry->pw_dir || *entry->pw_dir == '\0') {
            return std::unexpected(std::string("could not determine the home directory"));
        }
        home = entry->pw_dir;
    }
    return std::filesystem::path(home);
}

// An XDG base directory: a relative value of its variable is invalid and must be ignored.
std::expected<std::filesystem::path, std::string> xdg_base(const char* variable,
                                                           const std::filesystem::path& in_home) {
    // The test for a leading slash also rejects an empty value: XDG_CACHE_HOME set to "" or
    // "cache" both lead to .cache under the home directory.
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/')
        return std::filesystem::path(xdg);
    auto home = home_dir();
    if (!home)
        return home;
    // `in_home` must be relative, since operator/ drops the left side when the right one is
    // absolute.
    return *home / in_home;
}

} // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
    // The bytes are taken over unchecked, so a name that is not valid UTF-8 still reaches the file
    // system unchanged.
    return std::filesystem::path(std::string(text));
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    return decode_utf8_lossy(path.native());
}

std::expected<std::filesystem::path, std::string> running_executable_dir() {
    std::error_code error;
    // The kernel keeps this link pointing at the running binary, so neither argv nor the working
    // directory matters.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected("Cannot read the executable's path: " + error.message());
    std::filesystem::path folder = executable.parent_path();
    if (folder.empty())
        return std::unexpected("The executable's path " + executable.native() +
                               " has no parent folder");
    return folder;
}

std::expected<std::filesystem::path, std::string> user_log_dir() {
    auto base = xdg_base("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
    if (!base)
        return base;
    // With HOME=/home/u and no XDG_DATA_HOME this is /home/u/.local/share, then the identifier,
    // then logs.
    return *base / product::app_id / "logs";
}

std::expected<std::filesystem::path, std::string> user_cache_dir() {
    auto base = xdg_base("XDG_CACHE_HOME", ".cache");
    if (!base)
        return base;
    return *base / product::app_id;
}

std::expected<std::filesystem::path, std::string> user_config_dir() {
    auto base = xdg_base("XDG_CONFIG_HOME", ".config");
    if (!base)
        return base;
    return *base / product::app_id;
}

} // namespace clipsqueeze::platform
