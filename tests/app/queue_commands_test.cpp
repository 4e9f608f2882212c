// The queue's commands through the dispatcher: their arguments, their refusals, and the channel
// that only the newest watching page hears.
#include "app/dispatcher.hpp"
#include "app/queue_commands.hpp"
#include "engine_test_support.hpp"
#include "support/command_services.hpp"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;

class QueueCommands : public ::testing::Test {
protected:
    // The dispatcher gets the same queue and estimate slot that the tests hold, so a test can
    // begin a ticket by hand and see a command stop it. The last argument runs a task on the spot
    // instead of passing it to another thread.
    QueueCommands()
        : m_queue(std::make_shared<engine::JobQueue>(
              engine::QueueParts{.app = m_fake.app(),
                                 .jobs = {},
                                 .outputs = {},
                                 .hooks = {},
                                 .work = engine::real_queue_work(m_fake.app(), {})})),
          m_dispatcher(
              CommandServices{.app = m_fake.app(),
                              .state = {},
                              .outputs = {},
                              .running = {},
                              .queue = m_queue,
                              .estimates = m_estimates},
              [this](std::uint64_t channel) -> MessageSink {
                  // The channel is captured by value because the sink goes on being used after the
                  // factory call that made it has returned.
                  return [this, channel](nlohmann::ordered_json message) {
                      // Pairs with the lock in heard(), so a message that arrives from another
                      // thread cannot change the map while a test reads it.
                      std::lock_guard lock(m_mutex);
                      m_channels[channel].push_back(std::move(message));
                      return true;
                  };
              },
              [](std::function<void()> task) { task(); }) {}

    // Relies on the command answering before dispatch returns: the callback writes to a local by
    // reference, so a later answer would reach a variable that is gone. If no answer came, the
    // caller gets the error "no reply" instead of an empty optional.
    Reply call(const std::string& name, json args = json::object()) {
        std::optional<Reply> reply;
        EXPECT_TRUE(m_dispatcher.dispatch(
            CommandCall{name, std::move(args), [&](Reply answer) { reply = std::move(answer); }}));
        return reply.value_or(std::unexpected(std::string("no reply")));
    }

    // Hands out a copy, so the caller can look through it without holding the lock. A channel that
    // has heard nothing gives an empty list, since the map's operator[] creates the entry.
    std::vector<nlohmann::ordered_json> heard(std::uint64_t channel) {
        std::lock_guard lock(m_mutex);
        return m_channels[channel];
    }

    // A command that succeeds gives "(no error)", which then shows up as a plain mismatch. Calling
    // error() on a Reply that holds a value would be undefined.
    std::string error_of(const std::string& name, json args = json::object()) {
        const Reply reply = call(name, std::move(args));
        return reply ? std::string("(no error)") : reply.error();
    }

    // Has to stay the first member: the queue and the dispatcher are both built from its app(),
    // and members are initialised in the order they are declared.
    testing::FakeFfmpeg m_fake;
    std::shared_ptr<engine::JobQueue> m_queue;
    engine::EstimateSlot m_estimates;
    Dispatcher m_dispatcher;
    std::mutex m_mutex;
    std::map<std::uint64_t, std::vector<nlohmann::ordered_json>> m_channels;
};

// Sends quality and targetBytes together whatever the mode, so a case can change the folder or the
// mode alone and leave the rest valid.
json start_args(const std::string& folder, const std::string& mode = "quality") {
    return json{
        {"outputFolder", folder},   {"mode", mode},        {"quality", 60}, {"targetBytes", 0},
        {"resolution", "original"}, {"preset", "veryfast"}};
}

TEST_F(QueueCommands, OnlyTheNewestWatchingPageHearsTheQueue) {
    ASSERT_TRUE(call("queue_watch", json{{"channel", {{"channel", 1}}}}));
    ASSERT_TRUE(call("queue_watch", json{{"channel", {{"channel", 2}}}}));
    // A relative path is refused while it is being added, so its row arrives already failed. The
    // reply still counts it, hence the 1.
    const Reply added = call("queue_add", json{{"paths", {"relative.mp4"}}});
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(*added, 1);
    EXPECT_EQ(heard(1).size(), 1u); // its snapshot only
    const auto second = heard(2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0]["kind"], "snapshot");
    EXPECT_EQ(second[1]["kind"], "row");
    EXPECT_EQ(second[1]["row"]["state"], "failed");
    EXPECT_EQ(second[1]["row"]["error"],
              "Invalid input path: not an absolute local path: \"relative.mp4\"");
    // A page loaded again gets the whole state back.
    ASSERT_TRUE(call("queue_watch", json{{"channel", {{"channel", 3}}}}));
    // The first message to a new watcher is a snapshot, and the failed row is still in it.
    // Clearing then sends another snapshot, this time with no rows.
    EXPECT_EQ(heard(3).at(0)["rows"].size(), 1u);
    ASSERT_TRUE(call("queue_clear"));
    EXPECT_EQ(heard(3).back()["rows"].size(), 0u);
}

// A folder's worth of files added at once comes as one snapshot (the page draws its list once),
// a few as a row each.
TEST_F(QueueCommands, ManyRowsAddedAtOnceComeAsOneSnapshot) {
    ASSERT_TRUE(call("queue_watch", json{{"channel", {{"channel", 1}}}}));
    json few = json::array();
    json many = json::array();
    for (int i = 0; i < 3; ++i)
        few.push_back("few-" + std::to_string(i) + ".mp4");
    for (int i = 0; i < 40; ++i)
        many.push_back("many-" + std::to_string(i) + ".mp4");
    // A refused call reads as 0 through value_or, so it fails the comparison and error values need
    // no handling here.
    ASSERT_EQ(call("queue_add", json{{"paths", few}}).value_or(0), 3);
    ASSERT_EQ(call("queue_add", json{{"paths", many}}).value_or(0), 40);
    const auto messages = heard(1);
    std::vector<std::string> kinds;
    for (const auto& message : messages)
        kinds.push_back(message["kind"]);
    // The first snapshot answers queue_watch, the three rows are the small batch, and the last
    // snapshot stands for all forty files. The limit between the two ways lies somewhere from 3 to
    // 40 and is not fixed by this test.
    EXPECT_EQ(kinds, (std::vector<std::string>{"snapshot", "row", "row", "row", "snapshot"}));
    // 3 + 40 = 43 rows: a snapshot carries the whole queue and not just the new files. Index 42 is
    // the last file added, many-39, so the order of adding is kept.
    ASSERT_EQ(messages.back()["rows"].size(), 43u);
    EXPECT_EQ(messages.back()["rows"][42]["path"], "many-39.mp4");
    EXPECT_EQ(messages.back()["rows"][42]["state"], "failed");
}

TEST_F(QueueCommands, RefusalsNameWhatIsWrong) {
    const std::string folder = m_fake.dir().string();
    m_fake.create_file("file.txt");
    // A start refused still stops the estimate: the page has left the single file's screen.
    engine::EstimateTicket estimate = m_estimates.begin();
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    // The cases run in order on one queue. Every start in the list is refused, so the queue is
    // still idle when queue_cancel and queue_skip are tried. The start with a usable folder gets
    // past the argument and folder checks and fails only because no file is ready.
    for (const Case& c : std::vector<Case>{
             {"queue_add", json{{"paths", "/v/a.mp4"}},
              "invalid args `paths` for command `queue_add`: expected an array of strings"},
             {"queue_add", json{{"paths", {"/v/a.mp4", 3}}},
              "invalid args `paths` for command `queue_add`: expected an array of strings"},
             {"queue_remove", json{{"id", 9}}, "No such file in the queue"},
             {"queue_start", start_args(folder, "fast"),
              "invalid args `mode` for command `queue_start`: expected \"quality\" or \"size\""},
             {"queue_start", start_args("relative"),
              "Cannot use the output folder: not an absolute local path: \"relative\""},
             {"queue_start", start_args(folder + "/file.txt"),
              "Cannot use the output folder: not a folder"},
             {"queue_start", start_args(folder), "No file in the queue is ready"},
             {"queue_cancel", json::object(), "The queue is not running"},
             {"queue_skip", json::object(), "The queue is not running"},
             {"queue_show_in_folder", json::object(), "No file of this queue is finished"},
         }) {
        EXPECT_EQ(error_of(c.command, c.args), c.error) << c.command << " " << c.args.dump();
    }
    // No start in the table succeeded, so it was a refused one that stopped this ticket.
    EXPECT_EQ(estimate.stopped(), std::string(engine::estimate_stopped_text));
}

TEST(QueueCommandsWithoutQueue, EachSaysSo) {
    Dispatcher dispatcher(
        testing::services_over(AppContext{}), [](std::uint64_t) { return MessageSink(); },
        [](std::function<void()> task) { task(); });
    std::optional<Reply> reply;
    ASSERT_TRUE(dispatcher.dispatch(
        CommandCall{"queue_clear", json::object(), [&](Reply answer) { reply = answer; }}));
    // Two layers are checked: the optional says that an answer came at all, and the Reply inside
    // it says that the answer is a refusal.
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->has_value());
    EXPECT_EQ(reply->error(), no_queue_text);
}

} // namespace
} // namespace clipsqueeze::app
