// The wall clock as the user reads it, one implementation file per platform.
// Threading: safe from any thread (no shared static buffer).
#pragma once

#include <ctime>

namespace clipsqueeze::platform {

// The broken-down local time of the computer's time zone.
std::tm local_time(std::time_t when);

} // namespace clipsqueeze::platform
