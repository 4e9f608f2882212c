// The two records the backend sends to the page, and their JSON form (key order is observable).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace clipsqueeze::engine {

struct VideoInfo {
    double duration_secs = 0.0;
    std::string codec;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t file_size_bytes = 0;
    std::string file_name;
};

struct CompressProgress {
    std::string status; // "compressing", "done" or "error"
    double progress = 0.0;
    std::string speed;
    double out_time_secs = 0.0;
    std::optional<std::string> error;
    std::optional<std::string> output_path;
    // Beyond the six keys the page always had: ffmpeg's own reason for an "error", or where an
    // unfinished file was kept.
    std::optional<std::string> error_detail;
    // Only a compression aimed at a size has passes (1, 2, or 3 for pass 2 run again); the key
    // is absent from every other message.
    std::optional<std::uint32_t> pass;
};

// Every key always present (but "pass", only when set); absent optionals and non-finite floats
// become null.
nlohmann::ordered_json to_json(const VideoInfo& info);
nlohmann::ordered_json to_json(const CompressProgress& progress);

} // namespace clipsqueeze::engine
