// Cuts a child's output pipe into lines as the bytes arrive, for every platform's back end.
// Threading: one per pipe, used by that pipe's reader only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clipsqueeze::engine {

// A line ends at a line feed, a carriage return, or a carriage return and line feed together
// (also when the two arrive in separate reads); the terminator is not part of the line. ffmpeg
// rewrites its status line in place with lone carriage returns, so without them that one line
// would grow for the whole encode. A line longer than max_line_bytes keeps only its start: the
// rest of it is dropped as it arrives, so a tool that never ends a line cannot fill the memory.
class OutputLines {
public:
    static constexpr std::size_t max_line_bytes = 1024 * 1024;

    // Calls `emit` with each line that `bytes` completes, in order.
    template <typename Emit> void take(std::string_view bytes, Emit&& emit) {
        std::size_t start = 0;
        if (m_after_cr && !bytes.empty()) {
            m_after_cr = false;
            if (bytes.front() == '\n')
                start = 1;
        }
        while (start < bytes.size()) {
            const std::size_t end = bytes.find_first_of("\r\n", start);
            if (end == std::string_view::npos) {
                append_capped(bytes.substr(start));
                return;
            }
            append_capped(bytes.substr(start, end - start));
            emit_partial(emit);
            if (bytes[end] == '\n') {
                start = end + 1;
            } else if (end + 1 == bytes.size()) {
                m_after_cr = true;
                return;
            } else {
                start = bytes[end + 1] == '\n' ? end + 2 : end + 1;
            }
        }
    }

    // At the end of the pipe: a last line without terminator, when it is not empty.
    template <typename Emit> void finish(Emit&& emit) {
        if (!m_partial.empty())
            emit_partial(emit);
        m_after_cr = false;
    }

private:
    void append_capped(std::string_view piece) {
        const std::size_t room = max_line_bytes - m_partial.size();
        m_partial.append(piece.substr(0, room));
    }

    template <typename Emit> void emit_partial(Emit& emit) {
        emit(std::move(m_partial));
        m_partial.clear();
    }

    std::string m_partial;
    bool m_after_cr = false;
};

} // namespace clipsqueeze::engine
