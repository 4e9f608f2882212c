// UTF-8 ↔ UTF-16 and system error texts for the engine's Windows back end (Windows files only).
#pragma once

#include <string>
#include <string_view>

namespace clipsqueeze::engine {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen_utf8(std::string_view text);

// Lone surrogates become U+FFFD.
std::string narrow_to_utf8(std::wstring_view text);

// The system's own description of a GetLastError() code, in UTF-8, without the trailing line
// break; "error N" when the system has none.
std::string system_error_text(unsigned long code);

} // namespace clipsqueeze::engine
