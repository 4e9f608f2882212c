// Why nothing is at a path the page sent, in the user's words. A name that is not UTF-8 (on
// Linux a name is bytes) reaches the page with U+FFFD in place of its bad bytes, from a drop or a
// folder's listing, and that text names no file: the folder holds the name, the text cannot.
// Threading: any thread; it looks at the file system.
#pragma once

#include <optional>
#include <string_view>

namespace clipsqueeze::engine {

inline constexpr std::string_view name_not_text = "The file name is not valid text";
inline constexpr std::string_view file_gone = "The file is gone";

// True when nothing is at `path` and a folder on its way holds, at that place, a name that is
// not valid text and reads as the path's once its bad parts are replaced.
bool names_file_not_text(std::string_view path);

// name_not_text for such a path, file_gone for any other where nothing is (no file, no folder
// on the way); none while something is there or the file system cannot say.
std::optional<std::string_view> why_absent(std::string_view path);

} // namespace clipsqueeze::engine
