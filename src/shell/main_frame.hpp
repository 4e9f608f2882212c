// The main window: its web view with the page, the bridge to the page, the menu and About box.
// Threading: a wx window; everything here runs on the main thread.
#pragma once

#include "app/app_config.hpp"
#include "app/dispatcher.hpp"
#include "app/job_watch.hpp"
#include "engine/written_outputs.hpp"
#include "shell/bridge.hpp"
#include "shell/embedded_files.hpp"
#include "shell/file_dialogs.hpp"
#include "shell/file_drop.hpp"
#include "shell/finish_notifier.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/native_web_view.hpp"

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <wx/frame.h>

class wxWebView;
class wxWebViewEvent;

namespace clipsqueeze::shell {

class MainFrame : public wxFrame {
public:
    MainFrame(const app::AppConfig& config, MainThreadPoster post);
    ~MainFrame() override;

    // The web view on a blank page, the bridge, the dispatcher; nothing is loaded yet.
    std::expected<void, std::string> create_page(EmbeddedFiles page);
    // The setup step: the application menu on this window.
    std::expected<void, std::string> install_menu();
    // Maximized, focused, with its restored and minimum inner sizes.
    void show_window();
    void load_page();

    // File > Open...: tells the page, which runs its own file choice.
    void emit_menu_open();
    void show_about();

private:
    void on_menu(wxCommandEvent& event);
    void on_content_process_ended(const std::string& reason);

    app::AppConfig m_config;
    MainThreadPoster m_post;
    wxWebView* m_web_view = nullptr;
    std::unique_ptr<NativeWebView> m_native;
    FileDialogs m_dialogs;
    std::shared_ptr<Bridge> m_bridge;
    std::unique_ptr<app::Dispatcher> m_dispatcher;
    engine::WrittenOutputs m_outputs;
    std::shared_ptr<FinishNotifier> m_finish;
    std::unique_ptr<app::JobWatch> m_job_watch;
    std::unique_ptr<FileDropTarget> m_drop;
    std::map<int, std::string> m_menu_ids;
    bool m_page_shown = false;
    bool m_page_loaded = false;
};

} // namespace clipsqueeze::shell
