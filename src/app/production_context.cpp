/*
 * Fills the application context with the real folders and file manager calls of the running
 * system.
 */
#include "app/production_context.hpp"

#include "desktop/file_manager.hpp"
#include "platform/paths.hpp"

#include <system_error>

namespace clipsqueeze::app {

std::expected<std::filesystem::path, std::string> system_scratch_dir() {
    // With an error_code the lookup reports failure through the return value instead of throwing.
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    if (error)
        return std::unexpected("No folder for temporary files: " + error.message());
    return folder;
}

AppContext production_context() {
    // The folder lambdas look up their path at each call; scratch_dir holds a result, or its
    // error, fixed when the context is built.
    return AppContext{
        .executable_dir = [] { return platform::running_executable_dir(); },
        .log_dir = [] { return platform::user_log_dir(); },
        .cache_dir = [] { return platform::user_cache_dir(); },
        .config_dir = [] { return platform::user_config_dir(); },
        .scratch_dir = system_scratch_dir(),
        .show_in_folder = desktop::show_in_file_manager,
        .show_files_in_folder = desktop::show_files_in_file_manager,
    };
}

} // namespace clipsqueeze::app
