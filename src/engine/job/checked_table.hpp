// The tone-map table's file as the cache keeps it: one comment line that ffmpeg's reader skips,
// holding a digest of everything after it, then the table's .cube text. A file is believed only
// when its digest says it is what was written: a file of the right size can still hold zeros
// (what an unsynced rename leaves after a power cut) or another table's values. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

// A 64-bit digest of `bytes`, a word at a time in four lanes (a 9 MB table in about a
// millisecond; a byte at a time took 25). Catches damage, not a forger.
std::uint64_t content_digest(std::string_view bytes);

// The file's whole text for a table's .cube text.
std::string checked_table_text(std::string_view cube);

// The size of every checked_table_text of a whole table (cube_bytes() of .cube text).
std::size_t checked_table_bytes();

// True when `file` is a checked_table_text of a whole table: its size, its digest line's form
// and the digest of what follows all as written.
bool is_checked_table(std::string_view file);

} // namespace clipsqueeze::engine
