/*
 * Drives a Dispatcher with hand-made command calls and checks what comes back through three
 * routes: the bool that dispatch returns, the replies given to the call's responder, and the
 * messages sent on a job's channel. The fixture runs tasks inline, so its tests can read results
 * straight after dispatch. The standalone tests swap in other task runners (one thread per task,
 * one that throws, one that queues) to pin down lifetime and ordering. No ffmpeg exists in the
 * folders used, so a "Failed to run" or "Failed to spawn" error is the sign that the arguments
 * were accepted.
 */
#include "app/dispatcher.hpp"
#include "support/command_services.hpp"
#include "support/temp_dir.hpp"

#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Collects the replies of calls; tasks run inline so every reply is in before dispatch returns.
class DispatcherTest : public ::testing::Test {
protected:
    // context() reads m_temp while the initializer list runs, so m_temp must stay declared ahead
    // of m_dispatcher. The two lambdas capture only `this`, because m_tasks and m_channel_messages
    // are declared later and are not yet constructed here; the lambdas may touch them only once a
    // test is dispatching.
    DispatcherTest()
        : m_dispatcher(
              testing::services_over(context()),
              [this](std::uint64_t id) -> MessageSink {
                  // The id is captured by value, so each stored message can be traced to the
                  // channel it was sent on.
                  return [this, id](nlohmann::ordered_json message) {
                      m_channel_messages.emplace_back(id, std::move(message));
                      return true;
                  };
              },
              [this](std::function<void()> task) {
                  // Counted before the task runs, so a task that ends in an error reply is
                  // included.
                  ++m_tasks;
                  task();
              }) {}

    // The folder lambdas hold their own copies of the path and so do not depend on the fixture
    // object.
    AppContext context() const {
        // No ffmpeg in the executable folder: every start fails, which proves a call got through.
        return AppContext{
            .executable_dir = [dir = m_temp.path()] { return dir / "bin"; },
            .log_dir = [dir = m_temp.path()] { return dir / "logs"; },
            .scratch_dir = m_temp.path(),
        };
    }

    // Replies are kept in a vector rather than a single slot so that a call answered twice, or not
    // at all, shows up as a wrong size.
    struct Outcome {
        bool handled = false;
        std::vector<Reply> replies;
    };

    // The responder writes to a local by reference. That is valid only because the fixture's
    // runner finishes the task inside dispatch; with a deferring runner the reply would arrive
    // after `outcome` is gone.
    Outcome call(const std::string& name, const json& args) {
        Outcome outcome;
        outcome.handled = m_dispatcher.dispatch(
            CommandCall{name, args, [&](Reply reply) { outcome.replies.push_back(reply); }});
        return outcome;
    }

    // Demands a handled call with exactly one reply, and that reply an error. On a mismatch it
    // records a failure and returns an empty string instead of indexing into an empty vector or
    // reading the error of a success, so the calling test can carry on.
    static std::string error_of(const Outcome& outcome) {
        EXPECT_TRUE(outcome.handled);
        if (outcome.replies.size() != 1 || outcome.replies[0].has_value()) {
            ADD_FAILURE() << "expected exactly one error reply";
            return {};
        }
        return outcome.replies[0].error();
    }

    testing::TempDir m_temp;
    Dispatcher m_dispatcher;
    int m_tasks = 0;
    std::vector<std::pair<std::uint64_t, nlohmann::ordered_json>> m_channel_messages;
};

// The names are near misses: a plural, a changed capital, a trailing or leading space, the empty
// string. Matching must therefore be exact, with no trimming or case folding, and an unknown name
// gets false from dispatch and no reply.
TEST_F(DispatcherTest, RefusesNamesThatAreNotExactlyACommand) {
    for (const char* name : {"probe_videos", "Probe_video", "probe_video ", " write_log", "",
                             "dialog.open", "WRITE_LOG"}) {
        SCOPED_TRACE(name);
        const Outcome outcome = call(name, json::object());
        EXPECT_FALSE(outcome.handled);
        EXPECT_TRUE(outcome.replies.empty());
    }
    // Had " write_log" been trimmed and run, the logs folder would now exist.
    EXPECT_EQ(m_tasks, 0);
    EXPECT_FALSE(std::filesystem::exists(m_temp.path() / "logs"));
    // The two spaces before "not" are deliberate: the name is quoted as it was received, including
    // its own trailing space.
    EXPECT_EQ(command_not_found("probe_video "), "Command probe_video  not found");
}

// The refused calls have to come first. The check that no logs folder exists means something only
// before the successful write creates it.
TEST_F(DispatcherTest, WriteLogRunsAtOnceAndRefusesBadArgumentsWithoutWriting) {
    EXPECT_EQ(error_of(call("write_log", json::object())),
              "invalid args `message` for command `write_log`: missing required key");
    EXPECT_EQ(error_of(call("write_log", json{{"message", 42}})),
              "invalid args `message` for command `write_log`: expected a string");
    EXPECT_FALSE(std::filesystem::exists(m_temp.path() / "logs"));

    const Outcome written = call("write_log", json{{"message", "[cancel] "}});
    ASSERT_EQ(written.replies.size(), 1u);
    ASSERT_TRUE(written.replies[0].has_value());
    // A success without a result is a reply that has a value, and that value is JSON null;
    // has_value() alone does not tell the two apart.
    EXPECT_TRUE(written.replies[0]->is_null());
    EXPECT_TRUE(std::filesystem::exists(m_temp.path() / "logs" / "debug.log"));

    const Outcome path = call("get_log_path", json::object());
    ASSERT_EQ(path.replies.size(), 1u);
    EXPECT_EQ(path.replies[0].value(), (m_temp.path() / "logs" / "debug.log").string());
    EXPECT_EQ(m_tasks, 0); // both log commands answer on the calling thread
}

// Unlike the log commands, a probe goes through the task runner. The expected count of 2 covers
// both calls, so the one refused for its argument is counted too.
TEST_F(DispatcherTest, ProbeRunsAsATaskAndReportsTheToolsStartFailure) {
    EXPECT_EQ(error_of(call("probe_video", json{{"filePath", 7}})),
              "invalid args `filePath` for command `probe_video`: expected a string");
    EXPECT_THAT(error_of(call("probe_video", json{{"filePath", "/no/such.mp4"}})),
                StartsWith("Failed to run ffmpeg: "));
    EXPECT_EQ(m_tasks, 2);
}

TEST_F(DispatcherTest, CompressTakesItsArgumentsInOrderAndReportsTheFirstBadOne) {
    json good = json::parse(R"({"inputPath": "/in.mp4", "outputPath": "/out.mp4",
        "quality": 65, "resolution": "original", "preset": "veryfast", "durationSecs": 10.5,
        "channel": {"channel": 4}})");
    // The job checks its output folder before anything starts: one it may write to.
    good["outputPath"] = (m_temp.path() / "out.mp4").string();
    // Because null stands for removal, this table cannot express a key that is present with a JSON
    // null value.
    struct Case {
        const char* key;
        json value; // null: the key is removed
        const char* error;
    };
    // Each error is a fragment matched with HasSubstr, so the "invalid args" prefix is left out,
    // and the quality texts stop at "from 0" without naming the upper bound. Both -5 and 65.5 must
    // give that same text.
    const Case cases[] = {
        {"channel", nullptr, "`channel` for command `compress_video`: missing required key"},
        {"channel", 4, "`channel` for command `compress_video`: expected a channel"},
        {"inputPath", nullptr, "`inputPath` for command `compress_video`: missing required key"},
        {"outputPath", false, "`outputPath` for command `compress_video`: expected a string"},
        {"quality", -5, "`quality` for command `compress_video`: expected an integer from 0"},
        {"quality", 65.5, "`quality` for command `compress_video`: expected an integer from 0"},
        {"resolution", 720, "`resolution` for command `compress_video`: expected a string"},
        {"preset", nullptr, "`preset` for command `compress_video`: missing required key"},
        {"durationSecs", "10", "`durationSecs` for command `compress_video`: expected a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Starting from a fresh copy keeps one bad key per case; otherwise an earlier case's fault
        // could be the one reported.
        json args = good;
        if (c.value.is_null()) {
            args.erase(c.key);
        } else {
            args[c.key] = c.value;
        }
        EXPECT_THAT(error_of(call("compress_video", args)), HasSubstr(c.error));
    }
    // Two bad keys: the one taken first is named.
    json two_bad = good;
    two_bad["preset"] = 1;
    two_bad["inputPath"] = 1;
    EXPECT_THAT(error_of(call("compress_video", two_bad)), HasSubstr("`inputPath`"));

    // Good arguments reach the job, which cannot start the missing tool.
    EXPECT_THAT(error_of(call("compress_video", good)), StartsWith("Failed to spawn ffmpeg: "));
    // A duration written as a whole number must pass as well as 10.5, and 4294967295, which is
    // 2^32 - 1, must still be accepted as a quality. Reaching the spawn error shows that neither
    // was refused as an argument.
    json integer_duration = good;
    integer_duration["durationSecs"] = 10;
    integer_duration["quality"] = 4294967295u;
    EXPECT_THAT(error_of(call("compress_video", integer_duration)),
                StartsWith("Failed to spawn ffmpeg: "));
    // The failed starts were told through the replies alone; nothing was sent on channel 4.
    EXPECT_TRUE(m_channel_messages.empty());
}

// Mirrors the compress_video test for the command that takes a size. The good arguments hold no
// quality key, so a demand for one would show up as a missing key error.
TEST_F(DispatcherTest, CompressToSizeTakesTargetBytesInPlaceOfQuality) {
    json good = json::parse(R"({"inputPath": "/in.mp4", "outputPath": "/out.mp4",
        "targetBytes": 10485760, "resolution": "original", "preset": "veryfast",
        "durationSecs": 10.5, "channel": {"channel": 4}})");
    good["outputPath"] = (m_temp.path() / "out.mp4").string();
    struct Case {
        const char* key;
        json value; // null: the key is removed
        const char* error;
    };
    // Negative, fractional and text sizes are all refused. "8 MB" shows that a number with a unit
    // is not parsed.
    const Case cases[] = {
        {"channel", 4, "`channel` for command `compress_to_size`: expected a channel"},
        {"inputPath", nullptr, "`inputPath` for command `compress_to_size`: missing required key"},
        {"outputPath", 3, "`outputPath` for command `compress_to_size`: expected a string"},
        {"targetBytes", nullptr,
         "`targetBytes` for command `compress_to_size`: missing required key"},
        {"targetBytes", -1, "`targetBytes` for command `compress_to_size`: expected an integer"},
        {"targetBytes", 1.5, "`targetBytes` for command `compress_to_size`: expected an integer"},
        {"targetBytes", "8 MB", "`targetBytes` for command `compress_to_size`: expected an"},
        {"resolution", 720, "`resolution` for command `compress_to_size`: expected a string"},
        {"preset", nullptr, "`preset` for command `compress_to_size`: missing required key"},
        {"durationSecs", "10", "`durationSecs` for command `compress_to_size`: expected a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        json args = good;
        if (c.value.is_null()) {
            args.erase(c.key);
        } else {
            args[c.key] = c.value;
        }
        EXPECT_THAT(error_of(call("compress_to_size", args)), HasSubstr(c.error));
    }
    // No quality is asked for; good arguments reach the job, whose probe cannot run the tool.
    json beyond_32_bits = good;
    // 8589934592 is 2^33; cut to 32 bits it would become 0, so this guards the width of the type
    // that carries the size.
    beyond_32_bits["targetBytes"] = 8589934592u;
    for (const json& args : {good, beyond_32_bits})
        EXPECT_THAT(error_of(call("compress_to_size", args)), StartsWith("Failed to run ffmpeg: "));
    EXPECT_TRUE(m_channel_messages.empty());
}

// Cancelling with nothing running is an error reply, not a silent success.
TEST_F(DispatcherTest, CancelWithoutAJobSaysSo) {
    EXPECT_EQ(error_of(call("cancel_compress", json::object())), "No compression process running");
}

TEST(Dispatcher, TasksOutliveTheDispatcherAndAnswerFromTheirOwnThread) {
    testing::TempDir temp;
    // Shared with the tasks, so that a task answering late never touches a finished test.
    struct Answers {
        std::mutex mutex;
        std::condition_variable answered;
        std::vector<Reply> replies;
    };
    // The responders hold the shared_ptr by value, so the mutex and the vector live until the last
    // task has answered, even if the test has already given up waiting.
    const auto answers = std::make_shared<Answers>();
    {
        // The dispatcher lives only in this inner block. It is destroyed before the wait below,
        // possibly while the probes are still running, so a task must not rely on the dispatcher
        // object.
        Dispatcher dispatcher(
            testing::services_over(AppContext{.executable_dir = [dir = temp.path()] { return dir; },
                                              .log_dir = [dir = temp.path()] { return dir; }}),
            [](std::uint64_t) { return MessageSink(); }, thread_per_task());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(dispatcher.dispatch(
                CommandCall{"probe_video", json{{"filePath", "/a" + std::to_string(i)}},
                            [answers](Reply reply) {
                                std::lock_guard lock(answers->mutex);
                                answers->replies.push_back(std::move(reply));
                                answers->answered.notify_all();
                            }}));
        }
    }
    // The predicate covers replies that came in before the wait began as well as spurious wakeups.
    // wait_for releases the lock while it sleeps, which lets the responders in, and the limit
    // turns a lost answer into a failure rather than a hang.
    std::unique_lock lock(answers->mutex);
    ASSERT_TRUE(answers->answered.wait_for(lock, std::chrono::seconds(20),
                                           [&] { return answers->replies.size() == 2; }));
    // The two threads may answer in either order, so both replies are held to the same
    // expectation.
    for (const Reply& reply : answers->replies) {
        ASSERT_FALSE(reply.has_value());
        EXPECT_THAT(reply.error(), StartsWith("Failed to run ffmpeg: "));
    }
}

// The runner throws the error that std::thread raises when no thread can be created. The exception
// must not escape dispatch: the call still counts as handled and gets one error reply holding the
// error code's message.
TEST(Dispatcher, ATaskThatCannotStartStillAnswersItsCall) {
    testing::TempDir temp;
    Dispatcher dispatcher(
        testing::services_over(AppContext{.executable_dir = [dir = temp.path()] { return dir; },
                                          .log_dir = [dir = temp.path()] { return dir; }}),
        [](std::uint64_t) { return MessageSink(); },
        [](std::function<void()>) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        });
    std::vector<Reply> replies;
    EXPECT_TRUE(dispatcher.dispatch(
        CommandCall{"cancel_compress", json::object(), [&](Reply r) { replies.push_back(r); }}));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_FALSE(replies[0].has_value());
    EXPECT_EQ(replies[0].error(),
              std::make_error_code(std::errc::resource_unavailable_try_again).message());
}

TEST(Dispatcher, BindsTheJobsChannelWhenTheCallArrivesNotWhenItsTaskRuns) {
    testing::TempDir temp;
    // Tasks are parked here instead of being run, which lets the test look at the state between a
    // call's arrival and its work.
    std::vector<std::function<void()>> pending;
    std::vector<std::uint64_t> bound;
    Dispatcher dispatcher(
        testing::services_over(AppContext{.executable_dir = [dir = temp.path()] { return dir; },
                                          .log_dir = [dir = temp.path()] { return dir; }}),
        [&](std::uint64_t id) {
            bound.push_back(id);
            return MessageSink();
        },
        [&](std::function<void()> task) { pending.push_back(std::move(task)); });
    std::vector<Reply> replies;
    json args = json::parse(R"({"inputPath": "/in.mp4", "quality": 65, "resolution": "original",
        "preset": "veryfast", "durationSecs": 1, "channel": {"channel": 9}})");
    args["outputPath"] = (temp.path() / "out.mp4").string();
    ASSERT_TRUE(dispatcher.dispatch(
        CommandCall{"compress_video", args, [&](Reply r) { replies.push_back(r); }}));
    // Channel 9 is already bound although the task has not run and no reply exists.
    EXPECT_EQ(bound, std::vector<std::uint64_t>{9});
    EXPECT_TRUE(replies.empty());
    ASSERT_EQ(pending.size(), 1u);
    pending[0]();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_THAT(replies[0].error(), StartsWith("Failed to spawn ffmpeg: "));
    // Still one binding after the task ran, so the task used the sink made on arrival and did not
    // ask for another.
    EXPECT_EQ(bound.size(), 1u);
}

// The job is registered when its call arrives: a cancel that comes before its task runs stops it,
// for either kind of job, and each call gets its answer.
TEST(Dispatcher, ACancelBeforeTheJobsTaskRanStopsThatJob) {
    for (const char* command : {"compress_video", "compress_to_size"}) {
        SCOPED_TRACE(command);
        testing::TempDir temp;
        std::vector<std::function<void()>> pending;
        std::vector<nlohmann::ordered_json> sent;
        Dispatcher dispatcher(
            testing::services_over(AppContext{.executable_dir = [dir = temp.path()] { return dir; },
                                              .log_dir = [dir = temp.path()] { return dir; },
                                              .scratch_dir = temp.path()}),
            [&](std::uint64_t) {
                return [&](nlohmann::ordered_json message) {
                    sent.push_back(std::move(message));
                    return true;
                };
            },
            [&](std::function<void()> task) { pending.push_back(std::move(task)); });
        // Holds both quality and targetBytes so that one set of arguments serves either command.
        json args = json::parse(R"({"quality": 65, "targetBytes": 1000000,
            "resolution": "original", "preset": "veryfast", "durationSecs": 1,
            "channel": {"channel": 9}})");
        args["inputPath"] = (temp.path() / "in.mp4").string();
        args["outputPath"] = (temp.path() / "out.mp4").string();
        std::vector<Reply> replies;
        const auto respond = [&](Reply r) { replies.push_back(r); };
        ASSERT_TRUE(dispatcher.dispatch(CommandCall{command, args, respond}));
        // Dispatch order fixes the queue: pending[0] is the job and pending[1] the cancel.
        ASSERT_TRUE(dispatcher.dispatch(CommandCall{"cancel_compress", json::object(), respond}));
        ASSERT_EQ(pending.size(), 2u);
        pending[1](); // the cancel's task runs first
        ASSERT_EQ(replies.size(), 1u);
        // The cancel succeeds although the job's task has not begun. If registration waited for
        // that task, this would be the "No compression process running" error.
        EXPECT_TRUE(replies[0].has_value()) << replies[0].error();
        pending[0]();
        ASSERT_EQ(replies.size(), 2u);
        // A cancelled job answers its call with a success; the cancellation itself reaches the
        // page as the error field of a single channel message.
        EXPECT_TRUE(replies[1].has_value());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["error"], "Compression cancelled before ffmpeg started");
    }
}

} // namespace
} // namespace clipsqueeze::app
