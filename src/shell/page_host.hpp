// The page in the main window: the web view's native side, the bridge to the page, the backend
// behind it, the drop target, and whether the app's page has been shown and loaded. One factory
// makes and joins the parts; the host owns them and answers the web view.
// Threading: main thread only.
#pragma once

#include "app/app_config.hpp"
#include "app/backend.hpp"
#include "shell/bridge.hpp"
#include "shell/embedded_files.hpp"
#include "shell/file_drop.hpp"
#include "shell/finish_notifier.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/native_web_view.hpp"

#include <chrono>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

class wxFrame;
class wxWebView;
class wxWindow;

namespace clipsqueeze::shell {

// A web view in `parent` on the blank page, so that the bridge is in place before the page's
// first script runs.
std::expected<wxWebView*, std::string> create_web_view(wxWindow& parent,
                                                       const app::WindowConfig& window);

// What the page's side needs from the rest of the program when it is built.
struct PageParts {
    const app::AppConfig& config;
    wxWebView& view;
    EmbeddedFiles page_files;
    MainThreadPoster post;
    DialogService* dialogs;
    wxFrame* frame; // the finish notification's parent
};

class PageHost {
public:
    // Builds every part and joins them: the bridge is in place before the page can load. Nothing
    // is loaded yet; load_page() does that.
    static std::expected<std::unique_ptr<PageHost>, std::string> create(const PageParts& parts);
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;
    // The backend goes first (its queue's threads end, the comparison's pictures go), while the
    // page's parts are all still there.
    ~PageHost();

    wxWebView& view() { return m_view; }
    void load_page();
    // Tells the page an event of the backend (a menu choice, a drop).
    void emit(std::string_view event, const nlohmann::ordered_json& payload);

    // Whether a compression is under way, a single job's or a queue's (also between two files).
    bool jobs_running() const;
    // The program quits: the queue starts no further file, every job is stopped and leaves
    // nothing unfinished behind. Waits, at most `limit`, for them to have done so; false when
    // one had not.
    bool stop_jobs(std::chrono::milliseconds limit);

private:
    PageHost(const app::AppConfig& config, wxWebView& view);

    // What the web view tells the page's side; bound to this host.
    NativeWebView::Hooks web_view_hooks();
    // Runs a script in the page, once the native side is attached.
    void evaluate(const std::string& script);
    void on_message(std::string text, bool is_text);
    void on_document_committed();
    void on_document_loaded();
    void on_content_process_ended(const std::string& reason);

    app::AppConfig m_config;
    wxWebView& m_view;
    bool m_page_shown = false;
    bool m_page_loaded = false;
    // The parts, in the order they may go at the end: members are destroyed from the last up, so
    // the drop target and the bridge go first (nothing may reach the page once the view is on
    // its way out), then the finish notifier the backend tells, and the native side last. The
    // backend itself goes in ~PageHost, before all of them.
    std::unique_ptr<NativeWebView> m_native;
    std::shared_ptr<FinishNotifier> m_finish;
    // Lives as long as the window, across page reloads.
    std::unique_ptr<app::Backend> m_backend;
    std::shared_ptr<Bridge> m_bridge;
    std::unique_ptr<FileDropTarget> m_drop;
};

} // namespace clipsqueeze::shell
