/*
 * Finds the running program's folder by reading the link that Linux keeps for each process.
 */
#include "engine/executable_dir.hpp"

#include <system_error>

namespace clipsqueeze::engine {

std::expected<std::filesystem::path, std::string> running_executable_dir() {
    std::error_code error;
    // Reading the link does not depend on the working directory or on how the program was called,
    // as argv[0] would.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected("Cannot read the executable's path: " + error.message());
    std::filesystem::path folder = executable.parent_path();
    if (folder.empty())
        return std::unexpected("The executable's path " + executable.native() +
                               " has no parent folder");
    return folder;
}

} // namespace clipsqueeze::engine
