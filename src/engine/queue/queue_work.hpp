// What the queue does to each file, apart from deciding when: look at it (the probe) and
// compress it (the single job). The runner is given one; production's runs ffmpeg, the
// scheduling tests give a scripted stand-in, so that when files start, stop and end is tested
// without an encoder.
// Threading: both are called on the queue's own threads, a probe and a job at once, two of each
// at most; neither is called under the queue's lock.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/job_request.hpp"
#include "engine/job/output_format.hpp"
#include "engine/records.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace clipsqueeze::engine {

// The file's facts, or why they could not be read; bounded by the probe's own time limit.
using ProbeFile = std::function<std::expected<VideoInfo, std::string>(const std::string& path)>;

// The file's job, as a single job runs: `job` is its entry in the registry (a skip, a cancel and
// quitting reach it there), every message goes to `sink`, and it fails only when the job cannot
// start. The goal is the request's; `scratch` is where a size goal's passes keep their logs.
using CompressFile = std::function<std::expected<void, std::string>(
    JobTicket job, const ProgressSink& sink, const JobRequest& request,
    const std::filesystem::path& scratch)>;

// Both parts are named by whoever builds a queue: it has no work of its own to fall back on.
struct QueueWork {
    QueueWork(ProbeFile probe_file, CompressFile compress_file)
        : probe(std::move(probe_file)), compress(std::move(compress_file)) {}

    ProbeFile probe;
    CompressFile compress;
};

// probe_video at the queue's priority, and compress_video or compress_to_size by the goal;
// `note` hears what each job added to its argument list.
QueueWork real_queue_work(const AppContext& app, const FormatNote& note);

} // namespace clipsqueeze::engine
