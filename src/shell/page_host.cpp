/*
 * Builds the web view and wires the page in it to the app's backend. Page messages enter through
 * the native view's hooks and go to the bridge, whose dispatcher passes commands to the backend;
 * events and scripts travel back through the bridge and `evaluate`. `create` only connects these
 * parts, and `load_page` then brings in the real page. Two flags record how far loading got:
 * `m_page_shown` feeds the navigation check, `m_page_loaded` decides whether a dead content
 * process means exit or reload.
 */
#include "shell/page_host.hpp"

#include "app/production_context.hpp"
#include "shell/wx_text.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>
#include <wx/webview.h>

namespace clipsqueeze::shell {

std::expected<wxWebView*, std::string> create_web_view(wxWindow& parent,
                                                       const app::WindowConfig& window) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        return std::unexpected(std::string("no web view (WebKitGTK) is available"));
    // Starts on about:blank because `NativeWebView::attach` must install its scheme and handlers
    // before the page loads. The parent window owns the view, so the returned pointer must not be
    // deleted.
    wxWebView* view =
        wxWebView::New(&parent, wxID_ANY, "about:blank", wxDefaultPosition, wxDefaultSize,
                       wxWebViewBackendDefault, 0, from_utf8(window.label));
    if (view == nullptr)
        return std::unexpected(std::string("the web view could not be created"));
    view->EnableContextMenu(window.context_menu);
    view->EnableAccessToDevTools(window.dev_tools);
    return view;
}

PageHost::PageHost(const app::AppConfig& config, wxWebView& view)
    : m_config(config), m_view(view) {}

std::expected<std::unique_ptr<PageHost>, std::string> PageHost::create(const PageParts& parts) {
    std::unique_ptr<PageHost> host(new PageHost(parts.config, parts.view));
    // The callbacks below keep this raw pointer; it stays valid when the `unique_ptr` is returned,
    // since only ownership moves.
    PageHost* self = host.get();
    host->m_bridge = Bridge::create(
        parts.config.grant,
        Bridge::Hooks{
            .post = parts.post,
            .evaluate = [self](const std::string& script) { self->evaluate(script); },
            .dialogs = parts.dialogs,
        });
    // The end of a job or of a queue is told to a user who is looking elsewhere.
    host->m_finish = std::make_shared<FinishNotifier>(parts.frame);
    // Posted notices can run after the host is gone. A weak pointer lets them find that out and do
    // nothing, and doesn't keep the notifier, which uses the frame, alive.
    const auto finish = std::weak_ptr(host->m_finish);
    host->m_backend = std::make_unique<app::Backend>(
        app::production_context(),
        app::BackendHooks{
            .channels = host->m_bridge->channel_factory(),
            .spawn = app::thread_per_task(),
            .job_ended =
                [post = parts.post, finish](app::JobEnd end) {
                    post([finish, end = std::move(end)] {
                        if (const auto notifier = finish.lock())
                            notifier->on_job_end(end);
                    });
                },
            .queue_ended =
                [post = parts.post, finish](const engine::QueueSummary& summary) {
                    // `summary` is copied because the reference may no longer be valid when the
                    // main thread runs the task.
                    post([finish, summary] {
                        if (const auto notifier = finish.lock())
                            notifier->on_queue_end(summary);
                    });
                },
        });
    auto native =
        NativeWebView::attach(&parts.view, parts.config, parts.page_files,
                              host->m_backend->compare_pictures(), host->web_view_hooks());
    if (!native)
        return std::unexpected(native.error());
    // The load and message hooks use `m_native` unchecked, so it must be stored before the main
    // loop delivers any signal.
    host->m_native = std::move(*native);
    host->m_bridge->set_dispatcher([backend = host->m_backend.get()](app::CommandCall call) {
        return backend->dispatch(std::move(call));
    });
    host->m_drop = FileDropTarget::attach(
        parts.view.GetNativeBackend(), [self, dialogs = parts.dialogs](auto uris) {
            auto payload = file_drop_payload(uris, is_folder);
            // Only a single path that is not a folder is recorded, and before the event goes out,
            // so the dialog service knows it by the time the page can respond.
            if (dialogs && payload["path"].is_string() && payload["folder"] == false)
                dialogs->note_chosen(payload["path"].template get<std::string>());
            self->emit(file_drop_event, payload);
        });
    return host;
}

PageHost::~PageHost() {
    // Reset here so that the backend goes while the bridge and notifier its hooks use still exist,
    // whatever the member order.
    m_backend.reset();
}

bool PageHost::jobs_running() const {
    return m_backend && m_backend->jobs_running();
}

bool PageHost::stop_jobs(std::chrono::milliseconds limit) {
    // With no backend there is nothing to stop, which counts as success.
    return !m_backend || m_backend->stop_jobs(limit);
}

void PageHost::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    if (m_bridge)
        m_bridge->emit(event, payload);
}

NativeWebView::Hooks PageHost::web_view_hooks() {
    return NativeWebView::Hooks{
        .on_message = [this](std::string text,
                             bool is_text) { on_message(std::move(text), is_text); },
        .allow_navigation =
            [this](const std::string& uri) {
                return app::navigation_allowed(m_config, uri, m_page_shown);
            },
        .on_document_committed = [this] { on_document_committed(); },
        .on_document_loaded = [this] { on_document_loaded(); },
        .on_content_process_ended =
            [this](std::string reason) { on_content_process_ended(reason); },
    };
}

void PageHost::evaluate(const std::string& script) {
    // The bridge exists before the native view does; a script sent in between is dropped.
    if (m_native)
        m_native->evaluate(script);
}

void PageHost::load_page() {
    m_view.LoadURL(from_utf8(m_config.start_url));
}

void PageHost::on_message(std::string text, bool is_text) {
    if (!m_bridge)
        return;
    // Nothing may unwind through WebKit's signal handler: that would end the program. A message
    // that fails this way is dropped like a malformed one.
    try {
        m_bridge->on_message(text, is_text,
                             PageView{m_config.window.label, m_native->current_uri()});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipsqueeze: page message dropped: %s\n", error.what());
    }
}

void PageHost::on_document_committed() {
    if (m_bridge)
        m_bridge->on_new_document();
    // The initial about:blank also commits, so only a document on the app's origin counts.
    if (app::is_same_origin(m_native->current_uri(), m_config.app_origin))
        m_page_shown = true;
}

void PageHost::on_document_loaded() {
    if (app::is_same_origin(m_native->current_uri(), m_config.app_origin))
        m_page_loaded = true;
}

void PageHost::on_content_process_ended(const std::string& reason) {
    if (!m_page_loaded) {
        std::fprintf(stderr,
                     "clipsqueeze: cannot start: the web view's content process ended (%s)\n",
                     reason.c_str());
        std::fflush(stderr);
        // Skips destructors and exit handlers, hence the explicit flush above.
        std::_Exit(1);
    }
    std::fprintf(stderr, "clipsqueeze: the page's content process ended (%s); reloading the page\n",
                 reason.c_str());
    // Cleared before reloading so that crashes cannot loop: one after a finished load reloads, a
    // second before that reload finishes exits with status 1.
    m_page_loaded = false;
    load_page();
}

} // namespace clipsqueeze::shell
