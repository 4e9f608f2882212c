// What one write_log call puts after the time: the page's message made into exactly one line of
// valid UTF-8 that no file name can forge. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clipsqueeze::diagnostics {

// Past this many bytes of escaped text the rest of a message is left out and counted.
inline constexpr std::size_t max_log_message_bytes = 16 * 1024;

// Line feed, carriage return and tab become "\n", "\r", "\t"; other ASCII
// control characters and bytes that are not UTF-8 "\xNN"; C1 controls and the Unicode line and
// paragraph separators "\u0085"-style; the backslash itself is doubled, so that a name holding a
// literal "\n" never reads like one holding a line feed (a JSON entry's own escapes are escaped
// once more, and read back by undoing the log's escapes once). Every other character stays as
// it is, and no message can start a line of its own. An overlong message ends with
// " [N more bytes not logged]", N counting the message's own bytes left out.
std::string escape_log_message(std::string_view message);

} // namespace clipsqueeze::diagnostics
