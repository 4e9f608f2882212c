// The size estimates still running, so that a newer one or a job's start can stop them: a page
// moving its slider asks again and again, and only the last answer matters. Each estimate has
// its own stop (ChildStop), which its ffmpeg goes through.
// Threading: every operation takes the slot's lock, then the estimate's stop's; a kill happens
// under both.
#pragma once

#include "engine/process/child_stop.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

inline constexpr std::string_view estimate_replaced_text = "Estimate replaced by a newer one";
inline constexpr std::string_view estimate_stopped_text = "Estimate stopped: a compression started";

class EstimateTicket;

class EstimateSlot {
public:
    EstimateSlot();
    // Copies share the one slot, as the job registry's do.
    EstimateSlot(const EstimateSlot&) = default;
    EstimateSlot& operator=(const EstimateSlot&) = default;
    EstimateSlot(EstimateSlot&& other) noexcept : m_state(other.m_state) {}
    EstimateSlot& operator=(EstimateSlot&& other) noexcept {
        m_state = other.m_state;
        return *this;
    }
    ~EstimateSlot() = default;

    // A new estimate: every older one still running is stopped, replaced.
    EstimateTicket begin();
    // A compression has started: every running estimate is stopped.
    void stop_all();
    // How many estimates have begun and not ended.
    std::size_t running() const;

private:
    friend class EstimateTicket;
    struct Run {
        std::uint64_t id = 0;
        ChildStop stop;
        std::optional<std::string_view> stopped; // why, once stopped
    };
    struct State {
        mutable std::mutex mutex;
        std::uint64_t next_id = 1;
        std::vector<Run> runs;
    };
    static void stop(Run& run, std::string_view why);
    std::shared_ptr<State> m_state;
};

// One estimate's place in the slot, for as long as it lives. Movable, not copyable.
class EstimateTicket {
public:
    EstimateTicket(EstimateTicket&& other) noexcept;
    EstimateTicket& operator=(EstimateTicket&&) = delete;
    EstimateTicket(const EstimateTicket&) = delete;
    EstimateTicket& operator=(const EstimateTicket&) = delete;
    ~EstimateTicket();

    // What the estimate's ffmpeg is handed to (run_sampling), so that a stop reaches it.
    const ChildStop& child_stop() const { return m_stop; }
    // Why the estimate was stopped (estimate_replaced_text, estimate_stopped_text), if it was.
    std::optional<std::string> stopped() const;

private:
    friend class EstimateSlot;
    EstimateTicket(std::shared_ptr<EstimateSlot::State> state, std::uint64_t id, ChildStop stop);
    EstimateSlot::Run* mine() const; // with the lock held

    std::shared_ptr<EstimateSlot::State> m_state;
    std::uint64_t m_id = 0;
    ChildStop m_stop; // shared with the estimate's run in the slot
};

} // namespace clipsqueeze::engine
