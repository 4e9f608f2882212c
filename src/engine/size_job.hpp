// A compression aimed at a file size: probe, plan, two ffmpeg passes sharing their statistics in
// a private folder, and one more encode when the first comes out over the target.
#pragma once

#include "common/app_context.hpp"
#include "engine/compress_process.hpp"
#include "engine/two_pass.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::engine {

// Runs the whole job; sends each message as JSON on `channel` (the quality job's messages, with
// "pass" on each "compressing" one). Fails, before any message, when the goal or the output is
// refused (as for the quality job) or the first pass cannot start. The pass logs live in a folder
// under `scratch_parent`, gone when this returns. Blocks until the last pass has ended: run it on a
// task thread. `job` is the call's entry in the registry, opened when the call arrived.
std::expected<void, std::string> compress_to_size(const AppContext& app, JobTicket job,
                                                  const MessageSink& channel,
                                                  const SizeRequest& request,
                                                  const std::filesystem::path& scratch_parent);
// As above, with the entry opened now.
std::expected<void, std::string> compress_to_size(const AppContext& app, CompressProcess& state,
                                                  const MessageSink& channel,
                                                  const SizeRequest& request,
                                                  const std::filesystem::path& scratch_parent);

} // namespace clipsqueeze::engine
