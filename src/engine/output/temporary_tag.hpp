// The tag in a hidden temporary's name: eight hex digits, new at each call, so that two jobs (or
// two copies of this program) seldom try the same name; the file is still created exclusively.
// Threading: safe from any thread.
#pragma once

#include <string>

namespace clipsqueeze::engine {

std::string temporary_tag();

} // namespace clipsqueeze::engine
