// The application context of the running program: the real executable folder and log folder.
#pragma once

#include "common/app_context.hpp"

namespace clipsqueeze::app {

AppContext production_context();

} // namespace clipsqueeze::app
