#include "engine/job/job_report.hpp"

#include "common/utf8.hpp"
#include "engine/job/job_messages.hpp"
#include "engine/process/local_path.hpp"
#include "engine/report/no_video.hpp"
#include "engine/report/reason_line.hpp"

namespace clipsqueeze::engine {

namespace {

// A reason is a line, not a report: long ones are cut at a character boundary.
constexpr std::size_t max_reason_bytes = 500;

std::string cut_at_character(std::string text, std::size_t max_bytes) {
    text.resize(utf8_cut_point(text, max_bytes));
    return text;
}

} // namespace

JobReport::JobReport(double duration_secs, std::string output_path)
    : m_reader(duration_secs, std::move(output_path)) {}

void JobReport::on_event(const ToolEvent& event, std::vector<CompressProgress>& out) {
    if (const auto* line = std::get_if<StdoutLine>(&event)) {
        std::vector<CompressProgress> read;
        m_reader.feed(line->bytes, read);
        for (CompressProgress& message : read) {
            if (message.status == JobStatus::done)
                m_done = std::move(message);
            else
                out.push_back(std::move(message));
        }
    } else if (const auto* error_line = std::get_if<StderrLine>(&event)) {
        const std::string text = decode_utf8_lossy(error_line->bytes);
        // ffmpeg's words for a source without video, and its advice after them, are no reason a
        // user can act on: the reason says so in a user's words and stays.
        if (says_no_video(text))
            m_no_video = true;
        if (m_no_video)
            m_last_reason = std::string(no_video_text);
        else if (reads_as_reason(text))
            m_last_reason = cut_at_character(without_file_urls(text), max_reason_bytes);
    } else if (const auto* failure = std::get_if<Failure>(&event)) {
        if (!m_failure)
            m_failure = failure->text;
    } else if (const auto* exited = std::get_if<Exited>(&event)) {
        m_exited = *exited;
    }
}

CompressProgress JobReport::final_message(bool cancelled) const {
    const bool exited_0 = m_exited && m_exited->code == 0;
    if (exited_0 && m_done)
        return *m_done;
    CompressProgress message =
        error_message(m_failure   ? *m_failure
                      : !m_exited ? std::string(no_exit_text)
                      : exited_0  ? std::string(unfinished_exit_text)
                                  : "ffmpeg exited with code " + describe_exit(*m_exited));
    if (!cancelled && !m_last_reason.empty())
        message.error_detail = m_last_reason;
    return message;
}

} // namespace clipsqueeze::engine
