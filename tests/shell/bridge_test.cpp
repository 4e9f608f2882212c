/*
 * Plays both the web page and the main thread for a Bridge, and checks the JSON that comes back. A
 * test sends message text in; the bridge's main-thread work lands in the fixture's queue, and
 * received() runs that queue and parses the scripts the bridge evaluated. App commands end in a
 * dispatcher that stores the call, so a test answers through its responder whenever it likes, even
 * from another thread. Dialog commands reach a fake service whose answer each test sets. Queued
 * work does not run until drain() or received() is called, so checks on what the page saw must
 * come after one of them.
 */
#include "shell/bridge.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace clipsqueeze::shell {
namespace {

using nlohmann::json;

// The tests expect this address to be let in together with the label "main". Either one alone is
// refused, as PagesFromOtherOriginsGetNothing shows.
constexpr const char* own_page = "app://clipsqueeze/index.html";

// A job message as the engine hands it to a channel.
nlohmann::ordered_json status(const char* value) {
    return {{"status", value}};
}

// Each method records its request before it runs the answer callback, so a test can see what was
// asked even if the callback fails or sends another request. The callbacks run inside the call,
// which lets a test act while the dialog counts as open.
class FakeDialogs : public DialogService {
public:
    // Both defaults return an empty optional, which the page sees as a successful reply with a
    // null value. An unexpected string becomes an error reply instead.
    std::function<DialogResult()> answer = [] { return std::optional<std::string>(); };
    std::function<DialogPaths()> answer_several = [] {
        return std::optional<std::vector<std::string>>();
    };
    // Shared by open_file and open_files; the request's multiple flag tells the two apart.
    std::vector<OpenDialogRequest> opened;
    std::vector<SaveDialogRequest> saved;
    std::vector<FolderDialogRequest> folders;

    DialogResult open_file(const OpenDialogRequest& request) override {
        opened.push_back(request);
        return answer();
    }
    DialogPaths open_files(const OpenDialogRequest& request) override {
        opened.push_back(request);
        return answer_several();
    }
    DialogResult save_file(const SaveDialogRequest& request) override {
        saved.push_back(request);
        return answer();
    }
    DialogResult choose_folder(const FolderDialogRequest& request) override {
        folders.push_back(request);
        return answer();
    }
};

// The main thread's queue and the page, played by the test.
class BridgeTest : public testing::Test {
protected:
    // The hooks and the dispatcher point into this fixture: posts go to its queue, scripts to its
    // list and dialogs to its fake.
    BridgeTest() {
        bridge =
            Bridge::create(app::release_config().grant,
                           Bridge::Hooks{
                               .post = queue.poster(),
                               .evaluate = [this](const std::string& s) { scripts.push_back(s); },
                               .dialogs = &dialogs,
                           });
        bridge->set_dispatcher([this](app::CommandCall call) {
            // Returning false is how a dispatcher says it does not know the name; the bridge
            // answers that with "Command ... not found". A known call is only stored here, so no
            // reply exists until a test uses its responder.
            if (!known_commands.contains(call.name))
                return false;
            calls.push_back(std::move(call));
            return true;
        });
    }

    void send(const std::string& text, const std::string& uri = own_page,
              const std::string& label = "main") {
        // The flag says that the page sent text. With false the bridge does not take the message
        // as a command, as the broken-message test shows.
        bridge->on_message(text, true, PageView{label, uri});
    }

    void invoke(int id, const std::string& cmd, const json& args = json::object(),
                const std::string& uri = own_page, const std::string& label = "main") {
        // The message goes through dump() so that the bridge parses real text, as it would from a
        // page.
        send(json({{"kind", "invoke"}, {"id", id}, {"cmd", cmd}, {"args", args}}).dump(), uri,
             label);
    }

    // Runs what was handed to the main thread, like the event loop does.
    void drain() {
        for (;;) {
            std::function<void()> work;
            {
                // The lock covers only taking one item out. The work may post more work, which
                // locks this same mutex, so running it under the lock would deadlock.
                const std::lock_guard lock(mutex);
                if (pending.empty())
                    return;
                work = std::move(pending.front());
                pending.pop_front();
            }
            // The item has already left the queue, so work may call drain() again without running
            // itself twice. The loop also picks up whatever the work posted.
            work();
        }
    }

    // What the page received, in order.
    std::vector<json> received() {
        // Draining comes first because replies may still be waiting in the queue as unrun work.
        drain();
        std::vector<json> messages;
        const std::string prefix = "window.__clipsqueeze_receive&&window.__clipsqueeze_receive(";
        for (const std::string& script : scripts) {
            // Each script must be one guarded call, which does nothing on a page that has not
            // defined the receiver. Cutting off the prefix and the two characters of ");" leaves
            // the JSON argument.
            EXPECT_TRUE(script.starts_with(prefix) && script.ends_with(");")) << script;
            messages.push_back(
                json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2)));
        }
        // Each call therefore returns only what arrived since the one before.
        scripts.clear();
        return messages;
    }

    static json reply_error(int id, const std::string& error) {
        return {{"kind", "reply"}, {"id", id}, {"ok", false}, {"error", error}};
    }
    static json reply_ok(int id, const json& value) {
        return {{"kind", "reply"}, {"id", id}, {"ok", true}, {"value", value}};
    }

    // Guards pending, which other threads may add to while a test runs.
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    // Stands after mutex and pending because its callback uses both. Once a test closes the queue,
    // nothing more is added to pending.
    MainThreadQueue queue{[this](std::function<void()> work) {
        const std::lock_guard lock(mutex);
        pending.push_back(std::move(work));
    }};
    std::vector<std::string> scripts;
    FakeDialogs dialogs;
    // Declared after the queue, scripts and dialogs that its hooks use, so it is destroyed before
    // them. One test resets it early to play a closed window.
    std::shared_ptr<Bridge> bridge;
    std::set<std::string> known_commands = {"write_log", "probe_video", "compress_video"};
    std::vector<app::CommandCall> calls;
};

// Names are matched exactly: other letter case, a trailing space and an empty name are all
// unknown, and so is a "dialog." name that the bridge does not have. The name is repeated
// unchanged, so "write_log " gives two spaces before "not found".
TEST_F(BridgeTest, UnknownCommandsAreRefusedWithTheNameAsSent) {
    const char* names[] = {"nope", "Write_log", "write_log ", "", "dialog.close"};
    int id = 1;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        invoke(id, name);
        EXPECT_EQ(received(), std::vector<json>{
                                  reply_error(id, std::string("Command ") + name + " not found")});
        ++id;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(BridgeTest, CommandsReachTheDispatcherAndAnswerFromAnyThread) {
    invoke(4, "probe_video", {{"filePath", "/v.mp4"}});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "probe_video");
    EXPECT_EQ(calls[0].args, json({{"filePath", "/v.mp4"}}));
    EXPECT_TRUE(received().empty());

    // The responder is copied into the thread. The join makes sure the answer has been handed over
    // before received() looks for it.
    std::thread task([respond = calls[0].respond] {
        respond(nlohmann::ordered_json({{"duration_secs", 2.5}, {"codec", "h264"}}));
    });
    task.join();
    const auto messages = received();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], reply_ok(4, {{"duration_secs", 2.5}, {"codec", "h264"}}));

    invoke(5, "write_log", {{"message", "x"}});
    // An unexpected string turns into ok false with that text as the error, under the id of the
    // call it belongs to.
    calls[1].respond(std::unexpected(std::string("disk full")));
    EXPECT_EQ(received(), std::vector<json>{reply_error(5, "disk full")});
}

// The other tests cannot see key order, because received() parses into a json type that sorts its
// keys. This one reads the raw script, where "width" must stay ahead of "codec" although sorting
// would swap them.
TEST_F(BridgeTest, RecordKeyOrderReachesThePageUnchanged) {
    invoke(1, "probe_video");
    calls[0].respond(nlohmann::ordered_json({{"width", 1}, {"codec", "h264"}}));
    drain();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_NE(scripts[0].find(R"("value":{"width":1,"codec":"h264"})"), std::string::npos)
        << scripts[0];
}

// Each case breaks one half of the rule: a foreign address with the right label, or the right
// address with another label. The host "clipsqueeze.evil" begins like the app's own, so comparing
// only the start of the address would let it in. The refusal is the same for app commands, dialogs
// and subscriptions.
TEST_F(BridgeTest, PagesFromOtherOriginsGetNothing) {
    struct Case {
        const char* uri;
        const char* label;
        const char* cmd;
    };
    const Case cases[] = {
        {"https://example.com/", "main", "write_log"},
        {"https://example.com/", "main", "dialog.open"},
        {"app://clipsqueeze.evil/", "main", "event.listen"},
        {"about:blank", "main", "probe_video"},
        {own_page, "second", "dialog.save"},
        {own_page, "second", "event.listen"},
    };
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + " " + c.label + " " + c.cmd);
        invoke(id, c.cmd, {{"event", "menu-open"}}, c.uri, c.label);
        EXPECT_EQ(received(),
                  std::vector<json>{reply_error(
                      id, std::string("Permission denied: ") + c.cmd +
                              " is only allowed for the app's own page in the main window")});
        ++id;
    }
    // The error reply alone would not prove much; these show that no command was recorded and no
    // dialog opened behind it.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_TRUE(dialogs.saved.empty());
}

TEST_F(BridgeTest, OpenAndSaveDialogs) {
    dialogs.answer = [] { return std::optional<std::string>("/videos/CLIP.MP4"); };
    invoke(1, "dialog.open",
           json::parse(R"({"multiple":false,"filters":[{"name":"Video","extensions":["mp4"]}]})"));
    EXPECT_EQ(received(), std::vector<json>{reply_ok(1, "/videos/CLIP.MP4")});
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].filters[0].name, "Video");

    // A dialog that ends without a choice is a success with null, not an error.
    dialogs.answer = [] { return std::optional<std::string>(); };
    invoke(2, "dialog.save", {{"defaultPath", "CLIP_compressed.mp4"}});
    EXPECT_EQ(received(), std::vector<json>{reply_ok(2, nullptr)});
    ASSERT_EQ(dialogs.saved.size(), 1u);
    EXPECT_EQ(dialogs.saved[0].default_path, "CLIP_compressed.mp4");

    dialogs.answer = [] { return std::unexpected(std::string(invalid_utf8_path)); };
    invoke(3, "dialog.open");
    EXPECT_EQ(received(),
              std::vector<json>{reply_error(3, "path contains invalid UTF-8 characters")});

    // Requests 1 and 3 opened files; the save in between went to its own list.
    EXPECT_EQ(dialogs.opened.size(), 2u);
}

TEST_F(BridgeTest, SeveralFilesAndAFolder) {
    dialogs.answer_several = [] {
        return std::optional<std::vector<std::string>>({"/v/a.mp4", "/v/B.MOV"});
    };
    // The multiple flag selects open_files, so the reply is an array even though the command name
    // is the same. Without a choice the value is null, not an empty array.
    invoke(1, "dialog.open", {{"multiple", true}});
    EXPECT_EQ(received(), std::vector<json>{reply_ok(1, json::array({"/v/a.mp4", "/v/B.MOV"}))});
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_TRUE(dialogs.opened[0].multiple);

    dialogs.answer_several = [] { return std::optional<std::vector<std::string>>(); };
    invoke(2, "dialog.open", {{"multiple", true}});
    EXPECT_EQ(received(), std::vector<json>{reply_ok(2, nullptr)});

    dialogs.answer = [] { return std::optional<std::string>("/out"); };
    invoke(3, "dialog.folder", {{"title", "Save to folder"}, {"defaultPath", "/v"}});
    EXPECT_EQ(received(), std::vector<json>{reply_ok(3, "/out")});
    ASSERT_EQ(dialogs.folders.size(), 1u);
    EXPECT_EQ(dialogs.folders[0].title, "Save to folder");
    EXPECT_EQ(dialogs.folders[0].default_path, "/v");

    // Arguments are checked before the dialog is shown, so the count of folder requests stays at
    // 1.
    invoke(4, "dialog.folder", {{"defaultPath", 4}});
    EXPECT_EQ(received(),
              std::vector<json>{reply_error(4, "dialog.folder: \"defaultPath\" must be a string")});
    EXPECT_EQ(dialogs.folders.size(), 1u);
}

TEST_F(BridgeTest, OneDialogAtATime) {
    // While the modal dialog runs its own loop, the page asks for another one.
    dialogs.answer = [this] {
        // This runs inside open_file, so request 2 arrives while dialog 1 is open. The drain is
        // needed here: without it, work queued for request 2 would wait until dialog 1 had closed,
        // and nothing would overlap.
        invoke(2, "dialog.save");
        drain();
        return std::optional<std::string>("/a.mp4");
    };
    invoke(1, "dialog.open");
    const auto messages = received();
    ASSERT_EQ(messages.size(), 2u);
    // The refusal of request 2 comes first, because request 1 is answered only after its dialog
    // returns.
    EXPECT_EQ(messages[0], reply_error(2, "dialog.save: another dialog is already open"));
    EXPECT_EQ(messages[1], reply_ok(1, "/a.mp4"));
    EXPECT_TRUE(dialogs.saved.empty());
}

TEST_F(BridgeTest, EventsGoOnlyToListeners) {
    // An event without a listener is dropped and not kept: after the listen below, the page
    // receives just the listen reply.
    bridge->emit("menu-open", nullptr);
    EXPECT_TRUE(received().empty());

    invoke(1, "event.listen", {{"event", "menu-open"}});
    const auto listened = received();
    ASSERT_EQ(listened.size(), 1u);
    // The listen reply carries the id that the page must give back to unlisten.
    ASSERT_TRUE(listened[0]["value"].is_number_unsigned());
    const auto listener = listened[0]["value"].get<std::uint64_t>();
    EXPECT_TRUE(bridge->has_listeners("menu-open"));

    bridge->emit("menu-open", nullptr);
    bridge->emit("other", nullptr);
    EXPECT_EQ(received(), std::vector<json>{json::parse(
                              R"({"kind":"event","event":"menu-open","payload":null})")});

    // An id that was never given out is still answered with success, and the real listener stays.
    invoke(2, "event.unlisten", {{"event", "menu-open"}, {"id", listener + 100}});
    EXPECT_EQ(received(), std::vector<json>{reply_ok(2, nullptr)});
    EXPECT_TRUE(bridge->has_listeners("menu-open"));

    invoke(3, "event.unlisten", {{"event", "menu-open"}, {"id", listener}});
    EXPECT_EQ(received(), std::vector<json>{reply_ok(3, nullptr)});
    bridge->emit("menu-open", nullptr);
    EXPECT_TRUE(received().empty());
}

// A missing, empty or non-string event gives the same text, under the name of the command that was
// sent.
TEST_F(BridgeTest, SubscriptionArgumentsAreChecked) {
    const std::pair<const char*, json> cases[] = {
        {"event.listen", json::object()},
        {"event.listen", {{"event", ""}}},
        {"event.listen", {{"event", 3}}},
        {"event.unlisten", {{"id", 1}}},
    };
    int id = 1;
    for (const auto& [cmd, args] : cases) {
        SCOPED_TRACE(args.dump());
        invoke(id, cmd, args);
        EXPECT_EQ(received(),
                  std::vector<json>{reply_error(id, std::string(cmd) +
                                                        ": \"event\" must be a non-empty string")});
        ++id;
    }
    // The event is valid here, so the id is what fails: the string "1" is not converted to a
    // number.
    invoke(9, "event.unlisten", {{"event", "menu-open"}, {"id", "1"}});
    EXPECT_EQ(received(), std::vector<json>{reply_error(
                              9, "event.unlisten: \"id\" must be a non-negative integer")});
}

// Two threads send at once, so messages of the two channels may mix in any way. Within one channel
// the order is fixed: the message with n equal to 7 must carry index 7 and arrive after 6.
TEST_F(BridgeTest, ChannelsCountPerChannelInSendingOrder) {
    const app::ChannelFactory channels = bridge->channel_factory();
    const app::MessageSink first = channels(3);
    const app::MessageSink second = channels(8);
    std::thread a([&] {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(first(nlohmann::ordered_json({{"n", i}})));
    });
    std::thread b([&] {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(second(nlohmann::ordered_json({{"n", i}})));
    });
    a.join();
    b.join();
    std::map<int, int> next_index;
    for (const json& message : received()) {
        ASSERT_EQ(message["kind"], "channel");
        const int channel = message["channel"];
        const int index = message["index"];
        // A channel seen for the first time starts at 0, since the map creates missing counts as
        // zero.
        EXPECT_EQ(index, next_index[channel]);
        EXPECT_EQ(message["message"]["n"], index);
        ++next_index[channel];
    }
    // The loop would also pass if messages were lost at the end or none came at all; the totals
    // rule that out.
    EXPECT_EQ(next_index[3], 50);
    EXPECT_EQ(next_index[8], 50);
}

TEST_F(BridgeTest, ANewDocumentForgetsListenersChannelsAndPendingCalls) {
    invoke(1, "event.listen", {{"event", "menu-open"}});
    invoke(2, "compress_video");
    const app::MessageSink old_channel = bridge->channel_factory()(1);
    EXPECT_TRUE(old_channel(status("compressing")));
    EXPECT_EQ(received().size(), 2u); // the listen reply and channel message 0

    // This message is still in the queue when the document changes, so it belongs to the old page
    // and must not reach the new one.
    EXPECT_TRUE(old_channel(status("compressing")));
    bridge->on_new_document();
    // The old sink still reports true although its message goes nowhere, so a running job does not
    // see a page reload as a failed send.
    EXPECT_TRUE(old_channel(status("done")));
    calls[0].respond(nlohmann::ordered_json(nullptr));
    bridge->emit("menu-open", nullptr);
    EXPECT_TRUE(received().empty());
    EXPECT_FALSE(bridge->has_listeners("menu-open"));

    // The new page's channel 1 starts again at index 0.
    const app::MessageSink new_channel = bridge->channel_factory()(1);
    EXPECT_TRUE(new_channel(status("compressing")));
    const auto messages = received();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["index"], 0);
}

TEST_F(BridgeTest, LateAnswersAfterTheWindowOrTheLoopAreGoneAreHarmless) {
    invoke(1, "compress_video");
    const app::MessageSink sink = bridge->channel_factory()(2);
    // Copies of the sink, responder and factory are kept, as a job still running would hold them
    // after the window has closed.
    const app::Responder respond = calls[0].respond;
    const app::ChannelFactory channels = bridge->channel_factory();
    calls.clear();

    bridge.reset(); // the window closed
    EXPECT_TRUE(sink(status("compressing")));
    respond(nlohmann::ordered_json(nullptr));
    // Even a channel made after the bridge is gone accepts messages and drops them.
    EXPECT_TRUE(channels(4)(status("done")));
    EXPECT_TRUE(received().empty());

    queue.close(); // the loop ended
    // The result turns false once the queue is closed, not when the bridge goes away. The earlier
    // received() emptied pending, so the last check shows that nothing was added after the close.
    EXPECT_FALSE(sink(status("done")));
    respond(nlohmann::ordered_json(nullptr));
    EXPECT_TRUE(pending.empty());
}

// Six bad messages give three replies. The second is cut off and is not valid JSON, yet its id 5
// can still be read, so the page's waiting call gets an error. "{oops", 2 MiB of spaces and the
// empty message carry no id, so there is no call to answer.
TEST_F(BridgeTest, BrokenMessagesAreAnsweredWhenTheyCarryAnIdAndOtherwiseDropped) {
    send("{oops");
    send(R"({"kind":"invoke","id":5,"cmd":)");
    send(R"({"kind":"ping","id":6})");
    send(std::string(2 * 1024 * 1024, ' '));
    // The text itself is a valid command, but the flag says the page did not send text; only the
    // id is used, for the error reply.
    bridge->on_message(R"({"kind":"invoke","id":8,"cmd":"write_log"})", false,
                       PageView{"main", own_page});
    bridge->on_message("", false, PageView{"main", own_page});
    EXPECT_EQ(received(), (std::vector<json>{
                              reply_error(5, "Malformed message: not valid JSON"),
                              reply_error(6, "Unknown message kind: ping"),
                              reply_error(8, "Malformed message: expected a JSON text"),
                          }));
    // And it keeps serving.
    invoke(9, "nope");
    EXPECT_EQ(received(), std::vector<json>{reply_error(9, "Command nope not found")});
}

// A closed queue takes no work, so there is nothing to drain. The check shows that the bridge does
// not open the dialog straight from on_message instead.
TEST_F(BridgeTest, DialogsAreNotStartedOnceTheLoopHasEnded) {
    queue.close();
    invoke(1, "dialog.open");
    EXPECT_TRUE(dialogs.opened.empty());
}

} // namespace
} // namespace clipsqueeze::shell
