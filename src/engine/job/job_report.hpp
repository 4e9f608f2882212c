// What one job's ffmpeg events say to the page: "compressing" as progress blocks arrive, and one
// final message once the process has ended. Pure.
#pragma once

#include "engine/process/tool_runner.hpp"
#include "engine/records.hpp"
#include "engine/report/progress_reader.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

inline constexpr std::string_view unfinished_exit_text = "ffmpeg ended before the end of the video";
inline constexpr std::string_view no_exit_text = "ffmpeg ended without reporting how";

class JobReport {
public:
    JobReport(double duration_secs, std::string output_path);

    // "compressing" messages go out at once; the end of the progress report waits for the exit.
    void on_event(const ToolEvent& event, std::vector<CompressProgress>& out);

    // "done" only when ffmpeg reported the end of its progress and exited with 0; otherwise
    // "error" with the facility's failure text or the exit, and ffmpeg's own last reason as the
    // detail unless the job was cancelled.
    CompressProgress final_message(bool cancelled) const;

private:
    ProgressReader m_reader;
    std::optional<CompressProgress> m_done;
    std::optional<Exited> m_exited;
    std::optional<std::string> m_failure;
    std::string m_last_reason;
    bool m_no_video = false; // ffmpeg said the source has no video: the reason is no_video_text
};

} // namespace clipsqueeze::engine
