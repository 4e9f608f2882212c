#include "app/production_context.hpp"

#include "diagnostics/debug_log.hpp"
#include "engine/executable_dir.hpp"

namespace clipsqueeze::app {

AppContext production_context() {
    return AppContext{
        .executable_dir = [] { return engine::running_executable_dir(); },
        .log_dir = [] { return diagnostics::platform_log_dir(); },
    };
}

} // namespace clipsqueeze::app
