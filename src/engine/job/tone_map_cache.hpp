// The sampled tone-map tables, kept in the application's cache folder: made on first use by the
// bundled ffmpeg from the exact chain, then read by every job's ffmpeg. At most one file per
// transfer, named for the chain it samples; a table of an older chain is removed when the new
// one is made. The file is written aside, put on the disk and renamed into place, so a job never
// reads half of one, and two programs making it at once each put a whole one there. A table is
// used only when its digest line vouches for what follows it (checked_table); anything else
// under its name, a link among them, is made again. The cache reads and removes nothing through a
// link, and removes only files of the names it writes.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/tone_map_table.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

// How long ffmpeg may take to sample a table before it is stopped.
inline constexpr std::chrono::milliseconds table_time_limit{30000};

// The whole table for `transfer`, made now when the cache has none; else why there is none
// (no cache folder, or one that is a link; ffmpeg failed or took too long, the disk refused).
// Blocks while ffmpeg runs, whose process does not outlive this program; run it on a job's thread.
// Safe from any thread: one making at a time within this program.
std::expected<std::filesystem::path, std::string> tone_map_table(const AppContext& app,
                                                                 HdrTransfer transfer);

} // namespace clipsqueeze::engine
