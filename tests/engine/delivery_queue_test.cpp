// The queue's deliveries: calls decided under a lock are made after it, in the order decided,
// one at a time, each caller's before it returns.
#include "engine/queue/delivery_queue.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace clipsqueeze::engine {
namespace {

TEST(DeliveryQueue, ManyThreadsCallsRunInTheOrderDecidedOneAtATimeEachBeforeItsCallerGoesOn) {
    constexpr int threads = 6;
    constexpr int rounds = 300;
    DeliveryQueue delivery;
    std::mutex decided; // what the queue's lock is to its calls
    int next = 0;
    std::vector<int> ran; // touched only by the calls
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> ran_count{0};
    std::atomic<int> early{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int round = 0; round < rounds; ++round) {
                int mine = 0;
                {
                    std::lock_guard lock(decided);
                    mine = next++;
                    delivery.push([&, mine] {
                        if (inside.fetch_add(1) != 0)
                            ++overlaps;
                        ran.push_back(mine);
                        ++ran_count;
                        inside.fetch_sub(1);
                    });
                }
                delivery.deliver();
                // Every call decided up to this thread's own has been made.
                if (ran_count.load() < mine + 1)
                    ++early;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    std::vector<int> in_order(threads * rounds);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(ran, in_order);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(early.load(), 0);
}

TEST(DeliveryQueue, ACallThatDeliversHasItsOwnCallsMadeAfterIt) {
    DeliveryQueue delivery;
    std::vector<std::string> ran;
    delivery.push([&] {
        ran.push_back("outer");
        delivery.push([&] { ran.push_back("inner"); });
        delivery.deliver(); // returns at once: the loop it runs in makes it next
        ran.push_back("outer ends");
    });
    delivery.push([&] { ran.push_back("second"); });
    delivery.deliver();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "outer ends", "second", "inner"}));
}

TEST(DeliveryQueue, AfterACallThrowsTheNextDeliveryMakesTheRest) {
    DeliveryQueue delivery;
    int made = 0;
    delivery.push([] { throw std::runtime_error("sink failed"); });
    delivery.push([&] { ++made; });
    EXPECT_THROW(delivery.deliver(), std::runtime_error);
    EXPECT_EQ(made, 0);
    std::thread other([&] { delivery.deliver(); });
    other.join();
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace clipsqueeze::engine
