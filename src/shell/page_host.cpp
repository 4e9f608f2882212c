#include "shell/page_host.hpp"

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

PageHost::~PageHost() {
    drop.reset();
    bridge.reset();
    dispatcher.reset();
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
    if (native)
        native->evaluate(script);
}

void PageHost::load_page() {
    m_view.LoadURL(from_utf8(m_config.start_url));
}

void PageHost::on_message(std::string text, bool is_text) {
    if (!bridge)
        return;
    // Nothing may unwind through WebKit's signal handler: that would end the program. A message
    // that fails this way is dropped like a malformed one.
    try {
        bridge->on_message(text, is_text, PageView{m_config.window.label, native->current_uri()});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipsqueeze: page message dropped: %s\n", error.what());
    }
}

void PageHost::on_document_committed() {
    if (bridge)
        bridge->on_new_document();
    if (app::is_same_origin(native->current_uri(), m_config.app_origin))
        m_page_shown = true;
}

void PageHost::on_document_loaded() {
    if (app::is_same_origin(native->current_uri(), m_config.app_origin))
        m_page_loaded = true;
}

void PageHost::on_content_process_ended(const std::string& reason) {
    if (!m_page_loaded) {
        std::fprintf(stderr,
                     "clipsqueeze: cannot start: the web view's content process ended (%s)\n",
                     reason.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::fprintf(stderr, "clipsqueeze: the page's content process ended (%s); reloading the page\n",
                 reason.c_str());
    m_page_loaded = false;
    load_page();
}

} // namespace clipsqueeze::shell
