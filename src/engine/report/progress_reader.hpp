// Turns ffmpeg's "-progress" key=value lines into a job's messages. Pure; one per job.
#pragma once

#include "engine/records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

class ProgressReader {
public:
    ProgressReader(double duration_secs, std::string output_path);

    // One StdoutLine's bytes (one or more lines); appends a message per "progress" line.
    void feed(std::string_view bytes, std::vector<CompressProgress>& out);

private:
    double m_duration;
    double m_position = 0.0;
    std::string m_speed;
    std::string m_output_path;
};

} // namespace clipsqueeze::engine
