#include "app/production_context.hpp"

#include "desktop/file_manager.hpp"
#include "diagnostics/log_dir.hpp"
#include "engine/executable_dir.hpp"

namespace clipsqueeze::app {

AppContext production_context() {
    return AppContext{
        .executable_dir = [] { return engine::running_executable_dir(); },
        .log_dir = [] { return diagnostics::platform_log_dir(); },
        .show_in_folder = desktop::show_in_file_manager,
    };
}

} // namespace clipsqueeze::app
