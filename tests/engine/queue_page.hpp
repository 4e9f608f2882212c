// What the page's queue channel would hold, for the queue's tests: every row as last told, the
// last status, and each row's story, checked as it comes in: the sink is never entered twice at
// once, and no row goes back (a message told out of order shows as a row that does).
// Threading: the sink may be called from any thread; the rest is for the test's thread.
#pragma once

#include "engine/queue/job_queue.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clipsqueeze::testing {

// Polls `done` until it holds or `limit` has passed; false then. The limit only turns a wait
// that never ends into a failure with a message.
inline bool settles(const std::function<bool()>& done,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class QueuePage {
public:
    engine::QueueSink sink() {
        return [this](const engine::QueueMessage& message) { hear(message); };
    }

    std::vector<engine::QueueRow> rows() const {
        std::lock_guard lock(m_mutex);
        std::vector<engine::QueueRow> rows;
        for (const auto& [id, row] : m_rows)
            rows.push_back(row);
        return rows;
    }
    engine::QueueStatus status() const {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    bool all_probed() const {
        const auto all = rows();
        return std::none_of(all.begin(), all.end(), [](const engine::QueueRow& row) {
            return row.state == engine::RowState::probing;
        });
    }
    bool in_state(std::size_t index, engine::RowState state) const {
        const auto all = rows();
        return all.size() > index && all[index].state == state;
    }
    // What went wrong in the messages' order, one line each; empty when nothing did.
    std::vector<std::string> faults() const {
        std::lock_guard lock(m_mutex);
        return m_faults;
    }

private:
    static int rank(engine::RowState state) {
        switch (state) {
        case engine::RowState::probing:
            return 0;
        case engine::RowState::waiting:
            return 1;
        case engine::RowState::compressing:
            return 2;
        default:
            return 3;
        }
    }

    void follow(const engine::QueueRow& row) {
        const auto last = m_rows.find(row.id);
        if (last == m_rows.end())
            return;
        const engine::QueueRow& before = last->second;
        const bool back =
            rank(row.state) < rank(before.state) ||
            (rank(before.state) == 3 && row.state != before.state) ||
            (row.state == engine::RowState::compressing &&
             before.state == engine::RowState::compressing && row.progress < before.progress);
        if (back)
            m_faults.push_back(row.file_name + " went from " +
                               std::string(engine::row_state_name(before.state)) + " " +
                               std::to_string(before.progress) + " back to " +
                               std::string(engine::row_state_name(row.state)) + " " +
                               std::to_string(row.progress));
    }

    void hear(const engine::QueueMessage& message) {
        if (m_inside.fetch_add(1) != 0) {
            std::lock_guard lock(m_mutex);
            m_faults.push_back("two messages at once");
        }
        {
            std::lock_guard lock(m_mutex);
            std::visit(
                [this](const auto& body) {
                    using Body = std::decay_t<decltype(body)>;
                    if constexpr (std::is_same_v<Body, engine::QueueSnapshot>) {
                        m_rows.clear();
                        for (const engine::QueueRow& row : body.rows)
                            m_rows[row.id] = row;
                        m_status = body.status;
                    } else if constexpr (std::is_same_v<Body, engine::RowChanged>) {
                        follow(body.row);
                        m_rows[body.row.id] = body.row;
                    } else if constexpr (std::is_same_v<Body, engine::RowRemoved>) {
                        m_rows.erase(body.id);
                    } else {
                        m_status = body.status;
                    }
                },
                message);
        }
        m_inside.fetch_sub(1);
    }

    mutable std::mutex m_mutex;
    std::map<std::uint64_t, engine::QueueRow> m_rows;
    engine::QueueStatus m_status;
    std::vector<std::string> m_faults;
    std::atomic<int> m_inside{0};
};

} // namespace clipsqueeze::testing
