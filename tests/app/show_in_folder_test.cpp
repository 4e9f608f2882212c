/*
 * Sends show_in_folder commands through a Dispatcher and checks which paths reach the file
 * manager. Tests first record finished outputs in m_outputs, then use call(), which turns the
 * reply callback into a return value. The task runner given to the dispatcher runs each task at
 * once on the calling thread, so the reply is in before dispatch returns.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;

// show_in_folder through the dispatcher, with the file manager replaced by a recorder.
class ShowInFolderTest : public ::testing::Test {
protected:
    Reply call(const json& args) {
        std::vector<Reply> replies;
        // The callback holds a reference to the local `replies`, which is sound only while tasks
        // run inside dispatch; a runner that put them off would write to a dead vector.
        EXPECT_TRUE(m_dispatcher.dispatch(
            CommandCall{"show_in_folder", args, [&](Reply reply) { replies.push_back(reply); }}));
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? Reply(std::unexpected(std::string("no reply"))) : replies[0];
    }

    std::vector<std::string> m_shown;
    // Starts as success. The recorder reads it at each call, so a test can change it after the
    // dispatcher is built.
    std::expected<void, std::string> m_outcome;
    engine::WrittenOutputs m_outputs;
    int m_tasks = 0;
    AppContext recording_context() {
        AppContext app;
        app.show_in_folder = [this](const std::string& path) {
            m_shown.push_back(path);
            return m_outcome;
        };
        return app;
    }

    // Declared after the members it is given or whose values its callbacks use, since members are
    // built in declaration order.
    Dispatcher m_dispatcher{CommandServices{.app = recording_context(),
                                            .state = {},
                                            .outputs = m_outputs,
                                            .running = {},
                                            .estimates = {}},
                            [](std::uint64_t) { return MessageSink(); },
                            [this](std::function<void()> task) {
                                ++m_tasks;
                                task();
                            }};
};

TEST_F(ShowInFolderTest, RefusesEveryPathNoJobOfThisRunHasFinished) {
    m_outputs.record("/out/日本 clip_compressed.mp4");
    // Paths are matched as exact text: "/out/./日本 clip_compressed.mp4" names the recorded file on
    // disk and is still refused.
    for (const char* path :
         {"/etc", "/out/clip_compressed.mp4", "/out", "/out/", "/out/日本 clip_compressed.mp4/..",
          "/out/./日本 clip_compressed.mp4", "", "file:///out/日本 clip_compressed.mp4"}) {
        SCOPED_TRACE(path);
        const Reply reply = call(json{{"path", path}});
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), std::string("Not a file this run has written: ") + path);
    }
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(call(json::object()).error(),
              "invalid args `path` for command `show_in_folder`: missing required key");
    EXPECT_EQ(call(json{{"path", 1}}).error(),
              "invalid args `path` for command `show_in_folder`: expected a string");
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ShowInFolderTest, ShowsAFinishedOutputAsATaskAndPassesOnTheDesktopsFailure) {
    m_outputs.record("/out/日本 clip_compressed.mp4");
    const Reply shown = call(json{{"path", "/out/日本 clip_compressed.mp4"}});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    EXPECT_TRUE(shown->is_null());
    EXPECT_EQ(m_shown, std::vector<std::string>{"/out/日本 clip_compressed.mp4"});
    EXPECT_EQ(m_tasks, 1);

    m_outcome = std::unexpected(std::string("no file manager"));
    EXPECT_EQ(call(json{{"path", "/out/日本 clip_compressed.mp4"}}).error(), "no file manager");
}

} // namespace
} // namespace clipsqueeze::app
