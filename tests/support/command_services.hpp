// Command services for the tests that serve commands without the rest of a backend: every shared
// slot fresh and its own, named here once.
#pragma once

#include "app/command_table.hpp"

#include <utility>

namespace clipsqueeze::testing {

inline app::CommandServices services_over(AppContext app) {
    return app::CommandServices{.app = std::move(app),
                                .state = {},
                                .outputs = {},
                                .running = {},
                                .observe_job = {},
                                .queue = {},
                                .estimates = {},
                                .compare = {},
                                .settings = {}};
}

} // namespace clipsqueeze::testing
