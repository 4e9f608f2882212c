// The page in the main window: the web view's native side, the bridge to the page, the command
// dispatcher behind it with the watch on its jobs, the drop target, and whether the app's page
// has been shown and loaded. The parts
// are made and joined in compose (shell_app.cpp); this holds them and answers the web view.
// Threading: main thread only.
#pragma once

#include "app/app_config.hpp"
#include "app/dispatcher.hpp"
#include "app/job_watch.hpp"
#include "engine/written_outputs.hpp"
#include "shell/bridge.hpp"
#include "shell/file_drop.hpp"
#include "shell/finish_notifier.hpp"
#include "shell/native_web_view.hpp"

#include <expected>
#include <memory>
#include <string>

class wxWebView;
class wxWindow;

namespace clipsqueeze::shell {

// A web view in `parent` on the blank page, so that the bridge is in place before the page's
// first script runs.
std::expected<wxWebView*, std::string> create_web_view(wxWindow& parent,
                                                       const app::WindowConfig& window);

class PageHost {
public:
    PageHost(const app::AppConfig& config, wxWebView& view);
    // The drop target and the bridge go first: nothing may reach the page once the view is on
    // its way out.
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // What the web view tells the page's side; bound to this host.
    NativeWebView::Hooks web_view_hooks();
    // Runs a script in the page, once the native side is attached.
    void evaluate(const std::string& script);

    wxWebView& view() { return m_view; }
    void load_page();

    std::shared_ptr<Bridge> bridge;
    std::unique_ptr<NativeWebView> native;
    engine::WrittenOutputs outputs; // what the jobs finished: what show_in_folder may open
    std::shared_ptr<FinishNotifier> finish;
    std::unique_ptr<app::JobWatch> job_watch; // outlives the dispatcher, which calls it
    std::unique_ptr<app::Dispatcher> dispatcher;
    std::unique_ptr<FileDropTarget> drop;

private:
    void on_message(std::string text, bool is_text);
    void on_document_committed();
    void on_document_loaded();
    void on_content_process_ended(const std::string& reason);

    app::AppConfig m_config;
    wxWebView& m_view;
    bool m_page_shown = false;
    bool m_page_loaded = false;
};

} // namespace clipsqueeze::shell
