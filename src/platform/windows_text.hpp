// UTF-8 ↔ UTF-16 and the system's error texts, for every Windows back end (Windows files only).
// Threading: plain functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace clipsqueeze::platform {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen_utf8(std::string_view text);

// Lone surrogates become U+FFFD.
std::string narrow_to_utf8(std::wstring_view text);

// The system's own description of a GetLastError() or HRESULT code in UTF-8, as Windows words
// it (final full stop included) but without the trailing line break; empty when it has none.
std::string system_message(unsigned long code);

// As system_message, but "error N" when the system has no text for the code.
std::string system_error_text(unsigned long code);

} // namespace clipsqueeze::platform
