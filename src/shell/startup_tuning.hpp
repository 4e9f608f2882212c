// Start-up settings that keep the program lean. Each one's reason sits beside it in the platform
// file; a value the user set in the environment always wins over ours.
#pragma once

namespace clipsqueeze::shell {

// Call first thing, before the toolkit starts: the environment may only change while no other
// thread reads it.
void tune_environment();

} // namespace clipsqueeze::shell
