#include "common/glib_ptr.hpp"
#include "shell/native_web_view.hpp"
#include "shell/page_server.hpp"
#include "shell/protocol.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace clipsqueeze::shell {

namespace {

const std::string handler_name(message_handler_name);

using OwnedBytes = GlibPtr<GBytes, g_bytes_unref>;
using OwnedError = GlibPtr<GError, g_error_free>;
using OwnedScript = GlibPtr<WebKitUserScript, webkit_user_script_unref>;
using OwnedText = GlibPtr<char, g_free>;
template <typename T> using OwnedObject = GlibPtr<T, g_object_unref>;

// WebKitGTK 2.50 aborts the whole process on window.open() before any handler of ours could
// refuse it, so the page never gets to call the real one. Runs before the page's own scripts,
// policy or not.
constexpr const char* no_new_windows =
    "Object.defineProperty(window, 'open', {value: function () { return null; }, "
    "writable: false, configurable: false});";

// What the app scheme's handler serves from. The handler belongs to the web context, which lives
// as long as the process: this must too.
struct SchemeSource {
    std::string origin;
    std::string content_security_policy;
    EmbeddedFiles page;
    PictureSource pictures;
};

void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
    const OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* server = static_cast<const SchemeSource*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto path = path_on_origin(uri != nullptr ? uri : "", server->origin);
    if (!path) {
        finish_with_error(request, "Not on the app's origin");
        return;
    }
    auto response =
        serve_page(server->page, *path, server->content_security_policy, server->pictures);
    if (!response) {
        finish_with_error(request, response.error());
        return;
    }
    const OwnedBytes bytes(g_bytes_new(response->body.data(), response->body.size()));
    const OwnedObject<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const OwnedObject<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response->body.size())));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response->status),
                                          response->status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(answer.get(), response->content_type.c_str());
    if (response->content_security_policy) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    response->content_security_policy->c_str());
        webkit_uri_scheme_response_set_http_headers(answer.get(), headers); // takes them
    }
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// "app://clipsqueeze" → "app"; nothing for the web's own schemes (the dev server).
std::string custom_scheme(std::string_view origin) {
    const std::size_t end = origin.find("://");
    if (end == std::string_view::npos)
        return {};
    const std::string scheme(origin.substr(0, end));
    if (scheme == "http" || scheme == "https")
        return {};
    return scheme;
}

// The page's zoom after Ctrl and `key`: a quarter up (plus, or "=", the plus key without Shift)
// or down, from a half to three times, or back to 1; nothing for any other key.
std::optional<double> zoom_after(double level, guint key) {
    switch (key) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
        return std::min(3.0, level + 0.25);
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        return std::max(0.5, level - 0.25);
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
        return 1.0;
    default:
        return std::nullopt;
    }
}

} // namespace

struct NativeWebView::Impl {
    // Held until this object goes, so that disconnecting never touches a freed object.
    OwnedObject<WebKitWebView> view;
    OwnedObject<WebKitUserContentManager> content;
    Hooks hooks;
    gulong message_signal = 0;
    gulong create_signal = 0;
    gulong load_signal = 0;
    gulong crash_signal = 0;
    gulong policy_signal = 0;
    gulong key_signal = 0;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer data) {
        auto* self = static_cast<Impl*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        const bool is_text = jsc_value_is_string(value);
        const OwnedText text(is_text ? jsc_value_to_string(value) : jsc_value_to_json(value, 0));
        self->hooks.on_message(std::string(text != nullptr ? text.get() : ""), is_text);
    }

    // wx 3.2.2 answers "create" with the view itself, which aborts the process: open nothing.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        if (!self->hooks.allow_navigation(uri != nullptr ? uri : "")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }

    // Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page as a browser does (and as the Windows web
    // view does by itself), for as long as the view lives. WebKit's zoom scales the layout
    // viewport as well, so the page reflows as it does in a narrower window. Runs before WebKit
    // hands the key to the page.
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
        const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK)
            return FALSE;
        auto* view = WEBKIT_WEB_VIEW(widget);
        const auto level = zoom_after(webkit_web_view_get_zoom_level(view), event->keyval);
        if (!level)
            return FALSE;
        webkit_web_view_set_zoom_level(view, *level);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) {
            self->hooks.on_document_committed();
        } else if (event == WEBKIT_LOAD_FINISHED) {
            take_window_focus(view);
            self->hooks.on_document_loaded();
        }
    }

    // The page is all the window holds: while nothing else in the window has the keyboard's
    // focus, the page takes it, so that keys (Tab, Ctrl+plus) reach it without a click first.
    static void take_window_focus(WebKitWebView* view) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        if (GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == nullptr)
            gtk_widget_grab_focus(GTK_WIDGET(view));
    }

    static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer data) {
        auto* self = static_cast<Impl*>(data);
        std::string text = "it crashed";
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            text = "it ran out of memory";
        else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            text = "it was ended";
        self->hooks.on_content_process_ended(text);
    }
};

std::expected<std::unique_ptr<NativeWebView>, std::string>
NativeWebView::attach(wxWebView* view, const app::AppConfig& config, EmbeddedFiles page,
                      PictureSource pictures, Hooks hooks) {
    auto impl = std::make_unique<Impl>();
    auto* web_view = static_cast<WebKitWebView*>(view->GetNativeBackend());
    if (web_view == nullptr || !WEBKIT_IS_WEB_VIEW(web_view))
        return std::unexpected(std::string("the web view has no WebKit view"));
    impl->view.reset(WEBKIT_WEB_VIEW(g_object_ref(web_view)));
    impl->hooks = std::move(hooks);

    const std::string scheme = custom_scheme(config.app_origin);
    if (!scheme.empty()) {
        static bool registered = false;
        if (!registered) {
            registered = true;
            auto* source = new SchemeSource{config.app_origin, config.content_security_policy, page,
                                            std::move(pictures)};
            WebKitWebContext* context = webkit_web_view_get_context(impl->view.get());
            webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request, source,
                                                   nullptr);
        }
    }

    impl->content.reset(WEBKIT_USER_CONTENT_MANAGER(
        g_object_ref(webkit_web_view_get_user_content_manager(impl->view.get()))));
    if (!webkit_user_content_manager_register_script_message_handler(impl->content.get(),
                                                                     handler_name.c_str()))
        return std::unexpected(std::string("the page's message handler could not be installed"));
    const OwnedScript guard(
        webkit_user_script_new(no_new_windows, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(impl->content.get(), guard.get());
    impl->message_signal =
        g_signal_connect(impl->content.get(), ("script-message-received::" + handler_name).c_str(),
                         G_CALLBACK(Impl::on_message), impl.get());

    const guint create_id = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(impl->view.get(), G_SIGNAL_MATCH_ID, create_id, 0, nullptr,
                                         nullptr, nullptr);
    impl->create_signal =
        g_signal_connect(impl->view.get(), "create", G_CALLBACK(Impl::on_create), impl.get());
    // wx's policy handler ignores new-window requests, which WebKitGTK 2.50 answers by
    // aborting on window.open(); navigation is decided here instead.
    const guint policy_id = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    g_signal_handlers_disconnect_matched(impl->view.get(), G_SIGNAL_MATCH_ID, policy_id, 0, nullptr,
                                         nullptr, nullptr);
    impl->policy_signal = g_signal_connect(impl->view.get(), "decide-policy",
                                           G_CALLBACK(Impl::on_decide_policy), impl.get());
    impl->load_signal = g_signal_connect(impl->view.get(), "load-changed",
                                         G_CALLBACK(Impl::on_load_changed), impl.get());
    impl->crash_signal = g_signal_connect(impl->view.get(), "web-process-terminated",
                                          G_CALLBACK(Impl::on_process_ended), impl.get());
    impl->key_signal = g_signal_connect(impl->view.get(), "key-press-event",
                                        G_CALLBACK(Impl::on_key_press), nullptr);
    // wx wraps the view in widgets (scrolled windows, its own panels) that take the keyboard's
    // focus themselves and pass no key on: the window's first focus landed there, so keys
    // (Ctrl+plus, the page's own) went nowhere and Tab stopped on them once before reaching the
    // page. The page is all the window holds: only the page takes the focus.
    for (GtkWidget* around = gtk_widget_get_parent(GTK_WIDGET(impl->view.get()));
         around != nullptr && !GTK_IS_WINDOW(around); around = gtk_widget_get_parent(around))
        gtk_widget_set_can_focus(around, FALSE);

    return std::unique_ptr<NativeWebView>(new NativeWebView(std::move(impl)));
}

NativeWebView::NativeWebView(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

NativeWebView::Impl::~Impl() {
    // The references themselves go with the members, after this.
    if (content != nullptr) {
        if (message_signal != 0)
            g_signal_handler_disconnect(content.get(), message_signal);
        webkit_user_content_manager_unregister_script_message_handler(content.get(),
                                                                      handler_name.c_str());
    }
    if (view != nullptr) {
        for (const gulong signal :
             {create_signal, policy_signal, load_signal, crash_signal, key_signal})
            if (signal != 0)
                g_signal_handler_disconnect(view.get(), signal);
    }
}

NativeWebView::~NativeWebView() = default;

void NativeWebView::evaluate(const std::string& script) {
    // Not wxWebView::RunScript: it wraps the code in eval(), which the page's policy forbids.
    webkit_web_view_evaluate_javascript(m_impl->view.get(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

std::string NativeWebView::current_uri() const {
    const char* uri = webkit_web_view_get_uri(m_impl->view.get());
    return uri != nullptr ? uri : "";
}

} // namespace clipsqueeze::shell
