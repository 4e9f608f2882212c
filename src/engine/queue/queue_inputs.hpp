// The files behind the paths the page names for a queue: a folder stands for its video files
// (not its sub-folders), sorted by name; every path is checked as every path from the page is,
// and known by the file it reaches, so that two spellings of one file are listed once.
// Threading: plain functions over the file system.
#pragma once

#include "engine/queue/queue_book.hpp"

#include <string>
#include <vector>

namespace clipsqueeze::engine {

inline constexpr std::string_view folder_unreadable_prefix = "Cannot read the folder: ";

std::vector<Candidate> look_at_paths(const std::vector<std::string>& paths);

} // namespace clipsqueeze::engine
