#include "app/production_context.hpp"

#include "desktop/file_manager.hpp"
#include "platform/paths.hpp"

namespace clipsqueeze::app {

AppContext production_context() {
    return AppContext{
        .executable_dir = [] { return platform::running_executable_dir(); },
        .log_dir = [] { return platform::user_log_dir(); },
        .cache_dir = [] { return platform::user_cache_dir(); },
        .show_in_folder = desktop::show_in_file_manager,
        .show_files_in_folder = desktop::show_files_in_file_manager,
    };
}

} // namespace clipsqueeze::app
