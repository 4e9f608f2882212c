// The backend end of the page bridge: takes the page's invokes, serves the shell's own commands
// (dialogs, event subscriptions) under the window's permissions, hands the rest to the command
// dispatcher, and sends replies, channel messages and events back through one ordered queue.
// Threading: on_message, on_new_document and emit run on the main thread; the responders and
// channel sinks it hands out may be called from any thread, also after the bridge is gone.
#pragma once

#include "app/app_config.hpp"
#include "app/dispatcher.hpp"
#include "shell/dialog_request.hpp"
#include "shell/main_thread_queue.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

namespace clipsqueeze::shell {

// Where a message came from: the window's label and the web view's URI when it arrived.
struct PageView {
    std::string window_label;
    std::string uri;
};

// The native Open, Save and folder dialogs; modal, on the main thread.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual DialogResult open_file(const OpenDialogRequest& request) = 0;
    // The Open dialog allowing several files (`request.multiple`).
    virtual DialogPaths open_files(const OpenDialogRequest& request) = 0;
    virtual DialogResult choose_folder(const FolderDialogRequest& request) = 0;
    virtual DialogResult save_file(const SaveDialogRequest& request) = 0;
    // A video was chosen some other way (dropped on the window): the Save dialog opens beside it
    // as it does after the Open dialog.
    virtual void note_chosen(const std::string& path) { (void)path; }
};

// The shell's own commands, checked against the window's permissions.
bool is_shell_command(std::string_view cmd);

std::string permission_denied(std::string_view cmd);

class Bridge : public std::enable_shared_from_this<Bridge> {
public:
    struct Hooks {
        MainThreadPoster post;
        // Runs a script in the page (main thread).
        std::function<void(const std::string& script)> evaluate;
        DialogService* dialogs = nullptr;
    };

    static std::shared_ptr<Bridge> create(app::PermissionGrant grant, Hooks hooks);

    // The dispatcher is built over this bridge's channel factory, so it comes in afterwards.
    void set_dispatcher(std::function<bool(app::CommandCall)> dispatch);
    app::ChannelFactory channel_factory();

    // One message text as the page posted it; `is_text` is false when it posted something else.
    void on_message(std::string_view text, bool is_text, const PageView& view);
    // A new document replaced the page: its listeners, channels and pending calls are gone.
    void on_new_document();
    // Sent only while the page listens to `event`.
    void emit(std::string_view event, const nlohmann::ordered_json& payload);
    bool has_listeners(std::string_view event) const;

private:
    Bridge(app::PermissionGrant grant, Hooks hooks);

    app::Responder responder(std::uint64_t id) const;
    void reply(std::uint64_t id, app::Reply value) const;
    void serve_shell_command(const std::string& cmd, std::uint64_t id, const nlohmann::json& args);
    void run_dialog(const std::string& cmd, std::uint64_t id, const nlohmann::json& args);
    app::Reply ask_dialog(const std::string& cmd, const nlohmann::json& args);
    void deliver(std::uint64_t generation, const std::string& text) const;
    void deliver_channel(std::uint64_t generation, std::uint64_t channel,
                         const nlohmann::ordered_json& message);

    app::PermissionGrant m_grant;
    Hooks m_hooks;
    std::function<bool(app::CommandCall)> m_dispatch;
    // Bumped by every new document; what was addressed to an older one is dropped.
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation;
    std::map<std::string, std::set<std::uint64_t>, std::less<>> m_listeners;
    std::uint64_t m_next_listener = 1;
    std::map<std::uint64_t, std::uint64_t> m_channel_next_index;
    bool m_dialog_open = false;
};

} // namespace clipsqueeze::shell
