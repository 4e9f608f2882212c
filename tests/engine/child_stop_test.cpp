// The one stop every operation's children go through, with stand-in children that count their
// kills: no process is started here (runner_test reaches real ones).
#include "engine/process/child_stop.hpp"
#include "fake_child.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clipsqueeze::engine {
namespace {

using clipsqueeze::testing::FakeChild;
using clipsqueeze::testing::kill_of;
using ::testing::ElementsAreArray;

enum class Step { hold, stop, kill_child, release };

struct Action {
    Step step;
    int child = 0;                           // for hold
    std::optional<bool> held;                // hold's answer
    std::optional<std::string> stop_failure; // stop's answer: none is success
};

Action hold(int child, bool held) {
    return Action{Step::hold, child, held, std::nullopt};
}
Action stop(std::optional<std::string> failure = std::nullopt) {
    return Action{Step::stop, 0, std::nullopt, std::move(failure)};
}
Action kill_child() {
    return Action{Step::kill_child, 0, std::nullopt, std::nullopt};
}
Action release() {
    return Action{Step::release, 0, std::nullopt, std::nullopt};
}

TEST(ChildStop, WhatEachStepKills) {
    struct Case {
        std::string name;
        std::vector<Action> actions;
        std::vector<int> kills; // per child
        bool stopped;
        std::optional<std::string> failing_child_0 = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"a stop before the child starts kills it as it is handed over",
         {stop(), hold(0, false)},
         {1},
         true},
        {"every child handed over after the stop is killed",
         {stop(), hold(0, false), hold(1, false)},
         {1, 1},
         true},
        {"a stop kills the held child at once, and only the first stop kills",
         {hold(0, true), stop(), stop(), hold(1, false)},
         {1, 1},
         true},
        {"the kill's failure is the stop's answer, once",
         {hold(0, true), stop("Access is denied."), stop()},
         {1},
         true,
         "Access is denied."},
        {"a time limit kills the child without stopping the operation",
         {hold(0, true), kill_child(), hold(1, true)},
         {1, 0},
         false},
        {"a child let go is never killed",
         {hold(0, true), release(), kill_child(), stop()},
         {0},
         true},
        {"the next child takes the place of the one before, which is let go",
         {hold(0, true), hold(1, true), stop(), kill_child()},
         {0, 2},
         true},
        {"nothing held: a stop and a time limit kill nothing",
         {kill_child(), stop(), release()},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<FakeChild>> children;
        for (std::size_t i = 0; i < c.kills.size(); ++i)
            children.push_back(std::make_unique<FakeChild>());
        if (c.failing_child_0)
            children.at(0)->fails_with = c.failing_child_0;
        const ChildStop stop;
        for (const Action& action : c.actions) {
            switch (action.step) {
            case Step::hold:
                EXPECT_EQ(stop.hold(kill_of(*children.at(static_cast<std::size_t>(action.child)))),
                          *action.held);
                break;
            case Step::stop: {
                const auto answer = stop.stop();
                if (action.stop_failure) {
                    ASSERT_FALSE(answer.has_value());
                    EXPECT_EQ(answer.error(), *action.stop_failure);
                } else {
                    EXPECT_TRUE(answer.has_value()) << answer.error();
                }
                break;
            }
            case Step::kill_child:
                stop.kill_child();
                break;
            case Step::release:
                stop.release();
                break;
            }
        }
        std::vector<int> kills;
        for (const auto& child : children)
            kills.push_back(child->kills);
        EXPECT_THAT(kills, ElementsAreArray(c.kills));
        EXPECT_EQ(stop.stopped(), c.stopped);
    }
}

// A stop is reached through any copy, also one moved from; the last copy going lets the child
// go without killing it (a job's end never stops the ffmpeg it leaves behind).
TEST(ChildStop, CopiesShareOneStopAndTheLastLetsTheChildGo) {
    FakeChild child;
    {
        ChildStop owner;
        const ChildStop copy = owner;
        const ChildStop moved = std::move(owner);
        ASSERT_TRUE(moved.hold(kill_of(child)));
        EXPECT_FALSE(copy.stopped());
        ASSERT_TRUE(owner.stop().has_value()); // NOLINT(bugprone-use-after-move): the point here
        EXPECT_TRUE(copy.stopped());
        EXPECT_TRUE(moved.stopped());
        EXPECT_EQ(child.kills, 1);
        EXPECT_FALSE(child.dropped);
    }
    EXPECT_TRUE(child.dropped);
    EXPECT_EQ(child.kills, 1);

    FakeChild left;
    {
        const ChildStop stop;
        ASSERT_TRUE(stop.hold(kill_of(left)));
    }
    EXPECT_TRUE(left.dropped);
    EXPECT_EQ(left.kills, 0);
}

// Two threads leave this together: both spin until both have come, so neither is still waking
// up from a sleep when the other has already done its part. The first to come waits a little
// longer each round, so that the rounds sweep across the moment where the two steps meet.
class Together {
public:
    void arrive(int round) {
        m_come.fetch_add(1);
        while (m_come.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < round % 64; ++i)
            m_spin.fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<int> m_come{0};
    std::atomic<int> m_spin{0};
};

// The race a cancel runs against ffmpeg's start: whichever comes first, the child is killed
// exactly once, by the stop when it was held first and by the hand-over when the stop was first.
TEST(ChildStop, AStopFromAnotherThreadRacingTheHandOverKillsExactlyOnce) {
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        FakeChild child;
        ChildKill kill = kill_of(child);
        const ChildStop stop;
        Together start;
        std::thread::id stopper_id;
        std::thread stopper([&] {
            stopper_id = std::this_thread::get_id();
            start.arrive(round);
            EXPECT_TRUE(stop.stop().has_value());
        });
        start.arrive(round / 64);
        const bool held = stop.hold(std::move(kill));
        stopper.join();
        EXPECT_EQ(child.kills, 1);
        EXPECT_EQ(child.killed_by.load(), held ? stopper_id : std::this_thread::get_id());
        EXPECT_TRUE(stop.stopped());
    }
}

// The race a stop runs against the end of the child: once release has returned, no kill of that
// child runs or is still running (on POSIX its pid may belong to someone else by then), and the
// kill side is dropped only after a kill under way has finished.
TEST(ChildStop, NoKillReachesAChildAfterItsRelease) {
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        auto child = std::make_unique<FakeChild>();
        std::atomic<bool> released{false};
        std::atomic<bool> killed_after_release{false};
        const ChildStop stop;
        ASSERT_TRUE(stop.hold([&, raw = child.get(), marker = std::make_unique<int>(round)]()
                                  -> std::expected<void, std::string> {
            if (released)
                killed_after_release = true;
            ++raw->kills;
            ++*marker; // freed memory if the kill side was dropped under the kill
            return {};
        }));
        Together start;
        std::thread stopper([&] {
            start.arrive(round);
            EXPECT_TRUE(stop.stop().has_value());
        });
        start.arrive(round / 64);
        stop.release();
        released = true;
        stopper.join();
        EXPECT_FALSE(killed_after_release);
        EXPECT_LE(child->kills, 1);
        stop.kill_child();
        EXPECT_LE(child->kills, 1);
    }
}

// Owners go in any order while another thread stops: the stop's state lives as long as a copy.
TEST(ChildStop, AnOwnerGoingWhileAnotherThreadStopsIsSafe) {
    for (int round = 0; round < 100; ++round) {
        FakeChild child;
        std::optional<ChildStop> owner(std::in_place);
        ASSERT_TRUE(owner->hold(kill_of(child)));
        Together start;
        std::thread stopper([&start, round, copy = *owner] {
            start.arrive(round);
            EXPECT_TRUE(copy.stop().has_value());
        });
        start.arrive(0);
        owner.reset();
        stopper.join();
        EXPECT_EQ(child.kills, 1);
        EXPECT_TRUE(child.dropped);
    }
}

} // namespace
} // namespace clipsqueeze::engine
