// What the desktop notification says when a job has ended.
#pragma once

#include "app/job_watch.hpp"
#include "engine/queue/queue_records.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace clipsqueeze::app {

struct Notice {
    std::string summary;
    std::string body;
};

// done: "Compression complete", the new file's name and the saving as the page words it;
// error: "Compression failed" and the error text. Sizes the caller could not read are null.
Notice job_notice(const JobEnd& end, std::optional<std::uint64_t> input_bytes,
                  std::optional<std::uint64_t> output_bytes);

// The file sizes a done job's notice needs, read from the disk now.
Notice job_notice_from_disk(const JobEnd& end);

// One notice for a whole queue: "Queue finished" and its summary as the page words it
// ("12 done, 1 failed — 1.2 GB → 240 MB (80% smaller)"; the sizes only when a file is done).
Notice queue_notice(const engine::QueueSummary& summary);

} // namespace clipsqueeze::app
