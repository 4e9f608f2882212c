// How the desktop tells this program's windows apart: the names that the installed desktop entry
// matches, so that the task bar and the window switcher group the window under the entry and show
// its icon. (GTK itself ends the launcher's startup notification when the first window maps.)
#pragma once

#include "app/app_config.hpp"

namespace clipsqueeze::shell {

// Call after the toolkit has started and before the first window exists: a window's class is
// fixed when it is created.
void claim_desktop_identity(const app::ProductIdentity& identity);

} // namespace clipsqueeze::shell
