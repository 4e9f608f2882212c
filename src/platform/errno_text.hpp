// The system's description of an errno value, the one spelling every POSIX back end uses.
// Threading: safe from any thread (strerror's buffer is not used).
#pragma once

#include <string>

namespace clipsqueeze::platform {

// "Permission denied" for EACCES.
std::string errno_text(int error);

} // namespace clipsqueeze::platform
