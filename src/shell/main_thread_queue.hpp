// The one ordered hand-over from any thread to the main thread, which every message to the
// page goes through. Threading: post from any thread; close on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace clipsqueeze::shell {

// Runs a function later on the main thread, in posting order; false once nothing runs any more.
using MainThreadPoster = std::function<bool(std::function<void()>)>;

class MainThreadQueue {
public:
    // `hand_over` must keep order and be callable from any thread (wx's CallAfter is).
    explicit MainThreadQueue(std::function<void(std::function<void()>)> hand_over);

    // Copies share this queue's state, so tasks that outlive the loop can keep one safely.
    MainThreadPoster poster() const;

    // After this every post is a no-op that returns false. Called before the loop goes away;
    // it waits for a post that is under way on another thread.
    void close();

private:
    struct State {
        std::mutex mutex;
        std::function<void(std::function<void()>)> hand_over;
        bool open = true;
    };
    std::shared_ptr<State> m_state;
};

} // namespace clipsqueeze::shell
