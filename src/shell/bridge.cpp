/*
 * Routes page messages to the shell's own commands or to the dispatcher, and carries the answers
 * back. on_message parses and checks the sender; event commands are served at once, dialogs from
 * the queue, and the rest by the function given to set_dispatcher. Replies, events and channel
 * messages are posted with the generation they belong to, and are dropped on delivery if a new
 * document has raised it since. Posted work holds only a weak pointer, so a queued item does not
 * keep the bridge alive.
 */
#include "shell/bridge.hpp"

#include "shell/protocol.hpp"

#include <utility>

namespace clipsqueeze::shell {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::expected<std::string, std::string> event_name(std::string_view cmd, const json& args) {
    const auto event = args.find("event");
    // The type test must come before get_ref, which throws on a value that is not a string.
    if (event == args.end() || !event->is_string() || event->get_ref<const std::string&>().empty())
        return std::unexpected(std::string(cmd) + ": \"event\" must be a non-empty string");
    return event->get<std::string>();
}

} // namespace

bool is_shell_command(std::string_view cmd) {
    for (const std::string_view known : app::shell_commands)
        if (cmd == known)
            return true;
    return false;
}

std::string permission_denied(std::string_view cmd) {
    return "Permission denied: " + std::string(cmd) +
           " is only allowed for the app's own page in the main window";
}

std::shared_ptr<Bridge> Bridge::create(app::PermissionGrant grant, Hooks hooks) {
    // The constructor is private, so make_shared cannot reach it. A shared_ptr has to own the
    // bridge before weak_from_this gives a usable pointer.
    return std::shared_ptr<Bridge>(new Bridge(std::move(grant), std::move(hooks)));
}

Bridge::Bridge(app::PermissionGrant grant, Hooks hooks)
    : m_grant(std::move(grant)), m_hooks(std::move(hooks)),
      m_generation(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

void Bridge::set_dispatcher(std::function<bool(app::CommandCall)> dispatch) {
    m_dispatch = std::move(dispatch);
}

app::ChannelFactory Bridge::channel_factory() {
    // Called by command tasks, possibly after the bridge is gone: only shared state is touched.
    return [weak = weak_from_this(), post = m_hooks.post,
            generation_source = m_generation](std::uint64_t channel) -> app::MessageSink {
        // The sink keeps the generation of the moment it is made. One made at generation 0 goes on
        // posting after a new document raises the counter to 1, but deliver_channel then drops its
        // messages.
        const std::uint64_t generation = generation_source->load();
        return [weak, post, generation, channel](ordered_json message) {
            return post([weak, generation, channel, message = std::move(message)] {
                if (const auto bridge = weak.lock())
                    bridge->deliver_channel(generation, channel, message);
            });
        };
    };
}

app::Responder Bridge::responder(std::uint64_t id) const {
    // The generation is fixed here, when the responder is made, not when the command finishes. A
    // slow command started by an earlier document therefore cannot answer a call of the current
    // one that happens to use the same id.
    return [weak = weak_from_this(), post = m_hooks.post, generation = m_generation->load(),
            id](app::Reply value) {
        // The text is built on the calling thread; only its delivery waits for the queue.
        std::string text = value ? reply_ok(id, *value) : reply_error(id, value.error());
        post([weak, generation, text = std::move(text)] {
            if (const auto bridge = weak.lock())
                bridge->deliver(generation, text);
        });
    };
}

void Bridge::reply(std::uint64_t id, app::Reply value) const {
    responder(id)(std::move(value));
}

void Bridge::on_message(std::string_view text, bool is_text, const PageView& view) {
    if (!is_text) {
        // Without an id there is no call to answer, so such a message is dropped silently.
        if (const auto id = peek_id(text))
            reply(*id, std::unexpected(std::string("Malformed message: expected a JSON text")));
        return;
    }
    auto parsed = parse_message(text);
    if (!parsed) {
        if (parsed.error().id)
            reply(*parsed.error().id, std::unexpected(parsed.error().error));
        return;
    }
    Invoke& call = *parsed;
    if (is_shell_command(call.cmd)) {
        // Shell commands are judged by window label, URI and command together, before their
        // arguments are looked at.
        if (!app::grant_allows(m_grant, view.window_label, view.uri, call.cmd)) {
            reply(call.id, std::unexpected(permission_denied(call.cmd)));
            return;
        }
        serve_shell_command(call.cmd, call.id, call.args);
        return;
    }
    // The program's commands need no grant, but only our own page reaches them at all.
    if (!app::is_same_origin(view.uri, m_grant.origin)) {
        reply(call.id, std::unexpected(permission_denied(call.cmd)));
        return;
    }
    // The name is copied because call.cmd is moved into the command next, and the error below
    // still needs it.
    const std::string name = call.cmd;
    app::CommandCall command{std::move(call.cmd), std::move(call.args), responder(call.id)};
    // A missing dispatcher and one that returns false get the same answer. The first responder
    // went away with the moved command, so reply makes a new one.
    if (!m_dispatch || !m_dispatch(std::move(command)))
        reply(call.id, std::unexpected(app::command_not_found(name)));
}

void Bridge::serve_shell_command(const std::string& cmd, std::uint64_t id, const json& args) {
    if (cmd == "event.listen") {
        auto event = event_name(cmd, args);
        if (!event) {
            reply(id, std::unexpected(event.error()));
            return;
        }
        // Listener ids start at 1 and are not reset by a new document. If the old page got 1 and
        // 2, the next page starts at 3, so an id left over from the old page does not match a new
        // listener.
        const std::uint64_t listener = m_next_listener++;
        m_listeners[*event].insert(listener);
        reply(id, ordered_json(listener));
        return;
    }
    if (cmd == "event.unlisten") {
        auto event = event_name(cmd, args);
        if (!event) {
            reply(id, std::unexpected(event.error()));
            return;
        }
        const auto listener = args.find("id");
        // Both -1 and 1.0 are refused, as neither is stored as an unsigned integer.
        if (listener == args.end() || !listener->is_number_unsigned()) {
            reply(id, std::unexpected(cmd + ": \"id\" must be a non-negative integer"));
            return;
        }
        const auto found = m_listeners.find(*event);
        // An unknown event or id is no error: the page gets null either way, so unlistening twice
        // works.
        if (found != m_listeners.end()) {
            found->second.erase(listener->get<std::uint64_t>());
            if (found->second.empty())
                m_listeners.erase(found);
        }
        reply(id, ordered_json(nullptr));
        return;
    }
    // A modal dialog runs a nested event loop: start it from the queue, not from inside the
    // web view's message callback.
    const bool posted = m_hooks.post([weak = weak_from_this(), cmd, id, args] {
        if (const auto bridge = weak.lock())
            bridge->run_dialog(cmd, id, args);
    });
    if (!posted)
        reply(id, std::unexpected(std::string("The application is closing")));
}

void Bridge::run_dialog(const std::string& cmd, std::uint64_t id, const json& args) {
    if (m_hooks.dialogs == nullptr) {
        reply(id, std::unexpected(std::string("Native dialogs are not available")));
        return;
    }
    // The nested event loop of an open dialog can run the next queued dialog request, which
    // arrives here while ask_dialog is still on the stack. The flag refuses it instead of stacking
    // a second dialog.
    if (m_dialog_open) {
        reply(id, std::unexpected(cmd + ": another dialog is already open"));
        return;
    }
    m_dialog_open = true;
    app::Reply result = ask_dialog(cmd, args);
    m_dialog_open = false;
    reply(id, std::move(result));
}

namespace {

// A path, a list of paths, or null for a dialog the user cancelled.
template <typename T>
app::Reply dialog_reply(const std::expected<std::optional<T>, std::string>& result) {
    if (!result)
        return std::unexpected(result.error());
    if (!result->has_value())
        return ordered_json(nullptr);
    return ordered_json(**result);
}

} // namespace

// The caller has already ruled out a null dialog service. Any command other than the two tested
// here is treated as a save, so a new dialog command needs its own branch before the end.
app::Reply Bridge::ask_dialog(const std::string& cmd, const json& args) {
    DialogService& dialogs = *m_hooks.dialogs;
    if (cmd == "dialog.open") {
        auto request = parse_open_request(args);
        if (!request)
            return std::unexpected(request.error());
        return request->multiple ? dialog_reply(dialogs.open_files(*request))
                                 : dialog_reply(dialogs.open_file(*request));
    }
    if (cmd == "dialog.folder") {
        auto request = parse_folder_request(args);
        if (!request)
            return std::unexpected(request.error());
        return dialog_reply(dialogs.choose_folder(*request));
    }
    auto request = parse_save_request(args);
    if (!request)
        return std::unexpected(request.error());
    return dialog_reply(dialogs.save_file(*request));
}

void Bridge::on_new_document() {
    // Raising the counter cuts off everything already queued for the old page. Channel numbering
    // restarts with the cleared map.
    m_generation->fetch_add(1);
    m_listeners.clear();
    m_channel_next_index.clear();
}

bool Bridge::has_listeners(std::string_view event) const {
    const auto found = m_listeners.find(event);
    return found != m_listeners.end() && !found->second.empty();
}

void Bridge::emit(std::string_view event, const ordered_json& payload) {
    // The test is made when the event is emitted: a listener added later does not get it, even if
    // the queue has not run yet.
    if (!has_listeners(event))
        return;
    m_hooks.post([weak = weak_from_this(), generation = m_generation->load(),
                  text = event_message(event, payload)] {
        if (const auto bridge = weak.lock())
            bridge->deliver(generation, text);
    });
}

void Bridge::deliver(std::uint64_t generation, const std::string& text) const {
    if (generation != m_generation->load())
        return;
    m_hooks.evaluate(page_script(text));
}

void Bridge::deliver_channel(std::uint64_t generation, std::uint64_t channel,
                             const ordered_json& message) {
    if (generation != m_generation->load())
        return;
    // operator[] starts an unseen channel at 0, so its first three messages carry 0, 1 and 2. The
    // number is taken after the generation test, so dropped messages leave no gap.
    const std::uint64_t index = m_channel_next_index[channel]++;
    m_hooks.evaluate(page_script(channel_message(channel, index, message)));
}

} // namespace clipsqueeze::shell
